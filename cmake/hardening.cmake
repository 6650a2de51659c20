# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# The protections a Debian package is built with, on by default. They are added
# to our own targets only, after the packager's flags, which still apply.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(EXPRESSION_HARDENING "Build with fortification, stack protection, PIE and full RELRO" ON)

check_pie_supported(LANGUAGES CXX)

set(EXPRESSION_HARDENING_COMPILE_OPTIONS "")
# -fcf-protection exists on x86 only; each flag is kept where the compiler takes it.
foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "EXPRESSION_CXX_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
        list(APPEND EXPRESSION_HARDENING_COMPILE_OPTIONS ${flag})
    endif()
endforeach()

set(EXPRESSION_HARDENING_LINK_OPTIONS "")
foreach(flag IN ITEMS LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
    string(MAKE_C_IDENTIFIER "EXPRESSION_LINKER_HAS${flag}" supported)
    check_linker_flag(CXX ${flag} ${supported})
    if(${supported})
        list(APPEND EXPRESSION_HARDENING_LINK_OPTIONS ${flag})
    endif()
endforeach()

# Not every C library ships the start file a static PIE needs.
set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("int main() { return 0; }" EXPRESSION_STATIC_PIE_SUPPORTED)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(expression_harden target)
    if(NOT EXPRESSION_HARDENING)
        return()
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # Fortification needs the optimiser, so an unoptimised build goes without.
    set(optimised "$<AND:$<BOOL:$<CONFIG>>,$<NOT:$<CONFIG:Debug>>>")
    target_compile_options(${target} PRIVATE
        ${EXPRESSION_HARDENING_COMPILE_OPTIONS}
        "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
    target_link_options(${target} PRIVATE ${EXPRESSION_HARDENING_LINK_OPTIONS})
endfunction()
