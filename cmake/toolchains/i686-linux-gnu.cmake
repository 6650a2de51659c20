# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Cross-compiles for i686 Linux with Debian's cross compiler, and runs what it
# builds (tests, test discovery) under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(triple i686-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: where a dynamically linked program finds its loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386 -L /usr/${triple})

# qemu-i386 7.2 hangs when a dynamically linked i386 program starts a thread;
# statically linked ones run, so every program is linked statically here (and
# the program, which cannot then be a static PIE, is a plain static one).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
