# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# How the programs link, by EXPRESSION_PROGRAM_LINKAGE:
#   static-pie      everything static, still position-independent: the fastest
#                   start-up, since a dynamic program spends most of its short
#                   run loading and, under full RELRO, eagerly binding libraries
#   static-runtime  the C++ runtime static, the C library shared
#   dynamic         everything shared, as a distribution links its programs

include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(BUILD_SHARED_LIBS AND NOT EXPRESSION_PROGRAM_LINKAGE STREQUAL "dynamic")
    # The programs would carry a C++ runtime of their own beside the one our
    # shared libraries use.
    message(FATAL_ERROR "EXPRESSION_PROGRAM_LINKAGE=${EXPRESSION_PROGRAM_LINKAGE} needs static libraries; "
        "with BUILD_SHARED_LIBS=ON use EXPRESSION_PROGRAM_LINKAGE=dynamic")
endif()
if(NOT EXPRESSION_PROGRAM_LINKAGE MATCHES "^(static-pie|static-runtime|dynamic)$")
    message(FATAL_ERROR "EXPRESSION_PROGRAM_LINKAGE must be static-pie, static-runtime or dynamic, "
        "not \"${EXPRESSION_PROGRAM_LINKAGE}\"")
endif()

set(expressionLinkage ${EXPRESSION_PROGRAM_LINKAGE})
if(expressionLinkage STREQUAL "static-pie")
    # Not every C library ships the start file a static PIE needs (s390x has none).
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" EXPRESSION_STATIC_PIE_SUPPORTED)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT EXPRESSION_STATIC_PIE_SUPPORTED)
        message(STATUS "expression-tree: this toolchain cannot link a static PIE; the programs link static-runtime")
        set(expressionLinkage static-runtime)
    endif()
endif()
check_pie_supported(LANGUAGES CXX)

function(expression_link_program target)
    expression_harden(${target})
    if(expressionLinkage STREQUAL "static-pie")
        # Left unset, the PIE property adds no -pie, which would undo -static-pie.
        target_compile_options(${target} PRIVATE -fPIE)
        target_link_options(${target} PRIVATE -static-pie)
    else()
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    if(expressionLinkage STREQUAL "static-runtime")
        # --as-needed drops the libm clang++ adds, which the programs do not use.
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
    endif()
    expression_install_rpath(${target} "${CMAKE_INSTALL_FULL_BINDIR}")
endfunction()
