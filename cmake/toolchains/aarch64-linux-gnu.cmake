# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Cross-compiles for aarch64 Linux and runs what it builds under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(qemu qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake")
