# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Cross-compiles for s390x Linux and runs what it builds under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(qemu qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake")
