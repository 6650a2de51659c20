# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# How the programs link, by EXPRESSION_PROGRAM_LINKAGE, whose choices
# cmake/options.cmake gives. A static PIE starts fastest, since a dynamic
# program spends most of its short run loading and, under full RELRO, eagerly
# binding libraries; a distribution links everything dynamically.

include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(BUILD_SHARED_LIBS AND NOT EXPRESSION_PROGRAM_LINKAGE STREQUAL "dynamic")
    # The programs would carry a C++ runtime of their own beside the one our
    # shared libraries use.
    message(FATAL_ERROR "EXPRESSION_PROGRAM_LINKAGE=${EXPRESSION_PROGRAM_LINKAGE} needs static libraries; "
        "with BUILD_SHARED_LIBS=ON use EXPRESSION_PROGRAM_LINKAGE=dynamic")
endif()
expression_check_choice(EXPRESSION_PROGRAM_LINKAGE)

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
if(expressionLinkage STREQUAL "static-pie")
    # A static PIE applies its relative relocations itself at every start;
    # packed (DT_RELR), they take a fraction of the instructions. A linker
    # that cannot pack them for the target says it ignores the option.
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie LINKER:-z,pack-relative-relocs)
    check_cxx_source_compiles("int main() { return 0; }" EXPRESSION_LINKER_PACKS_RELOCATIONS FAIL_REGEX "ignored")
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(expression_link_program target)
    expression_harden(${target})
    if(expressionLinkage STREQUAL "static-pie")
        # Left unset, the PIE property adds no -pie, which would undo -static-pie.
        target_compile_options(${target} PRIVATE -fPIE)
        target_link_options(${target} PRIVATE -static-pie)
        if(EXPRESSION_LINKER_PACKS_RELOCATIONS)
            target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
        endif()
    else()
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    if(expressionLinkage STREQUAL "static-runtime")
        # --as-needed drops the libm clang++ adds, which the programs do not use.
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
    endif()
    expression_install_rpath(${target} "${CMAKE_INSTALL_FULL_BINDIR}")
endfunction()
