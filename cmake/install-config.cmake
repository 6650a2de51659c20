# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

include("${CMAKE_CURRENT_LIST_DIR}/expression-tree-targets.cmake")
