# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# The protections a Debian package is built with, on by default. They are added
# to the project's own targets only, after the packager's flags, which still
# apply. Whether code is position-independent is each target's own decision.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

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

# Whether FLAGS optimise, judged by their last -O option as the compiler does.
function(expression_flags_optimise flags result)
    string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${flags}")
    set(optimise FALSE)
    if(levels)
        list(GET levels -1 last)
        string(STRIP "${last}" last)
        if(NOT last STREQUAL "-O0")
            set(optimise TRUE)
        endif()
    endif()
    set(${result} ${optimise} PARENT_SCOPE)
endfunction()

# Fortification needs the optimiser, so it is added only to configurations
# whose flags optimise; a level the packager chose stays.
set(EXPRESSION_FORTIFY "")
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    if(CMAKE_CONFIGURATION_TYPES)
        set(optimised "")
        foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
            string(TOUPPER "${config}" upper)
            expression_flags_optimise("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" optimise)
            if(optimise)
                list(APPEND optimised ${config})
            endif()
        endforeach()
        list(JOIN optimised "," optimised)
        set(EXPRESSION_FORTIFY "$<$<CONFIG:${optimised}>:-D_FORTIFY_SOURCE=3>")
    else()
        string(TOUPPER "${CMAKE_BUILD_TYPE}" upper)
        expression_flags_optimise("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" optimise)
        if(optimise)
            set(EXPRESSION_FORTIFY -D_FORTIFY_SOURCE=3)
        endif()
    endif()
endif()

function(expression_harden target)
    if(EXPRESSION_HARDENING)
        target_compile_options(${target} PRIVATE ${EXPRESSION_HARDENING_COMPILE_OPTIONS} ${EXPRESSION_FORTIFY})
        target_link_options(${target} PRIVATE ${EXPRESSION_HARDENING_LINK_OPTIONS})
    endif()
endfunction()
