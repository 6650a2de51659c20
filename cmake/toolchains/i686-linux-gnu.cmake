# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Cross-compiles for i686 Linux and runs what it builds under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(qemu qemu-i386)
include("${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake")

# qemu-i386 7.2 hangs when a dynamically linked i386 program starts a thread;
# statically linked ones run, so every program is linked statically here (and
# the program, which cannot then be a static PIE, is a plain static one).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
