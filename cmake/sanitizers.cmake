# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# sanitizers.h, the one test of which sanitizer a build runs under, for the
# evaluate command's limits and the tests' allocation counts.
add_library(expression-tree_sanitizers INTERFACE)
target_include_directories(expression-tree_sanitizers INTERFACE "${CMAKE_CURRENT_LIST_DIR}")
