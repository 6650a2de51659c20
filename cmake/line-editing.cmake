# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# libedit for the line editing and history at evaluate's prompt, by
# EXPRESSION_LINE_EDITING. A static PIE links it and what it needs statically,
# as Debian ships them (libtinfo for the terminal, libbsd and libmd for BSD's
# string functions); the other linkages take the shared library. Where that
# cannot be linked, AUTO goes without, and the program reads a terminal as any
# other input. Defines expression-tree_line-editing when it is used.

include(CheckCXXSourceCompiles)

expression_check_choice(EXPRESSION_LINE_EDITING)

set(EXPRESSION_HAVE_LINE_EDITING OFF)
if(NOT EXPRESSION_LINE_EDITING STREQUAL "OFF")
    find_path(EXPRESSION_LIBEDIT_INCLUDE_DIR histedit.h)
    if(expressionLinkage STREQUAL "static-pie")
        set(names edit tinfo bsd md)
        set(suffix ${CMAKE_STATIC_LIBRARY_SUFFIX})
        set(kind STATIC)
    else()
        set(names edit)
        set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
        set(kind SHARED)
    endif()
    set(libraries "")
    set(found ${EXPRESSION_LIBEDIT_INCLUDE_DIR})
    foreach(name IN LISTS names)
        string(TOUPPER "${name}" upper)
        find_library(EXPRESSION_LIB${upper}_${kind} NAMES ${CMAKE_STATIC_LIBRARY_PREFIX}${name}${suffix})
        mark_as_advanced(EXPRESSION_LIB${upper}_${kind})
        list(APPEND libraries ${EXPRESSION_LIB${upper}_${kind}})
        if(NOT EXPRESSION_LIB${upper}_${kind})
            set(found FALSE)
        endif()
    endforeach()
    mark_as_advanced(EXPRESSION_LIBEDIT_INCLUDE_DIR)
    if(found)
        # Found is not enough: the static set must be complete for this toolchain.
        set(CMAKE_REQUIRED_INCLUDES ${EXPRESSION_LIBEDIT_INCLUDE_DIR})
        set(CMAKE_REQUIRED_LIBRARIES ${libraries})
        if(expressionLinkage STREQUAL "static-pie")
            set(CMAKE_REQUIRED_FLAGS -fPIE)
            set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
        endif()
        check_cxx_source_compiles([[
            #include <cstdio>
            #include <histedit.h>
            int main() { EditLine* e = el_init("t", stdin, stdout, stderr); el_end(e); return 0; }
            ]] EXPRESSION_LIBEDIT_LINKS)
        unset(CMAKE_REQUIRED_INCLUDES)
        unset(CMAKE_REQUIRED_LIBRARIES)
        unset(CMAKE_REQUIRED_FLAGS)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        set(found ${EXPRESSION_LIBEDIT_LINKS})
    endif()
    if(found)
        set(EXPRESSION_HAVE_LINE_EDITING ON)
        add_library(expression-tree_line-editing INTERFACE)
        target_include_directories(expression-tree_line-editing SYSTEM INTERFACE ${EXPRESSION_LIBEDIT_INCLUDE_DIR})
        target_link_libraries(expression-tree_line-editing INTERFACE ${libraries})
    elseif(EXPRESSION_LINE_EDITING STREQUAL "ON")
        message(FATAL_ERROR "EXPRESSION_LINE_EDITING=ON, but libedit cannot be linked (${expressionLinkage}): "
            "install libedit-dev, or set EXPRESSION_LINE_EDITING to AUTO or OFF")
    else()
        message(STATUS "expression-tree: libedit not found; evaluate has no prompt with line editing")
    endif()
endif()
