# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Every cache option of the project, with its default. Built inside another
# project, it adds its libraries and nothing else unless asked.

include(CMakeDependentOption)

option(EXPRESSION_BUILD_PROGRAMS "Build the programs evaluate-sample and evaluate" ${PROJECT_IS_TOP_LEVEL})
option(EXPRESSION_INSTALL "Install the libraries, their headers and packages, and the programs" ${PROJECT_IS_TOP_LEVEL})
option(EXPRESSION_HARDENING "Fortification, stack protection and full RELRO on the project's own targets" ON)

# The choices are the list cmake/program-linkage.cmake checks the value against.
if(BUILD_SHARED_LIBS)
    set(linkage dynamic)
else()
    set(linkage static-pie)
endif()
set(EXPRESSION_PROGRAM_LINKAGE ${linkage} CACHE STRING
    "How the programs link: static-pie, static-runtime (static C++ runtime, shared C library) or dynamic")
set_property(CACHE EXPRESSION_PROGRAM_LINKAGE PROPERTY STRINGS static-pie static-runtime dynamic)
unset(linkage)

# Where the CMake package goes, relative to the install prefix unless absolute.
include(GNUInstallDirs)
set(EXPRESSION_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}" CACHE STRING
    "Where to install the CMake package, relative to the prefix")
mark_as_advanced(EXPRESSION_INSTALL_CMAKEDIR)

option(EXPRESSION_DEVELOPER_MODE "Strict warnings, the fuzzers and the benchmarks, for developing the project" OFF)
option(EXPRESSION_BUILD_TESTING "Build and register the tests (needs GoogleTest)" ${EXPRESSION_DEVELOPER_MODE})
cmake_dependent_option(EXPRESSION_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" ON
    "EXPRESSION_DEVELOPER_MODE;EXPRESSION_BUILD_TESTING" OFF)
# A cross build has no GoogleTest for its target, so it builds the one whose
# sources libgtest-dev ships.
cmake_dependent_option(EXPRESSION_GTEST_FROM_SOURCE "Build GoogleTest from its sources instead of finding it" OFF
    "EXPRESSION_BUILD_TESTING" OFF)
set(EXPRESSION_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for EXPRESSION_GTEST_FROM_SOURCE")
# evaluate's prompt on a terminal, with line editing and history through
# libedit: AUTO has it where libedit can be linked, ON insists, OFF goes without.
set(EXPRESSION_LINE_EDITING AUTO CACHE STRING "Line editing and history at evaluate's prompt, through libedit: AUTO, ON or OFF")
set_property(CACHE EXPRESSION_LINE_EDITING PROPERTY STRINGS AUTO ON OFF)
# The web page needs the emscripten toolchain, and its npm packages in web/node_modules.
option(EXPRESSION_BUILD_WEB "Build the web page that draws an expression's tree, and register its browser test" OFF)

# Fails the configuration when the choice VARIABLE holds none of the values
# its STRINGS property lists, where a target's setup depends on it.
function(expression_check_choice variable)
    get_property(choices CACHE ${variable} PROPERTY STRINGS)
    if(NOT ${variable} IN_LIST choices)
        list(JOIN choices ", " choices)
        message(FATAL_ERROR "${variable} must be one of ${choices}, not \"${${variable}}\"")
    endif()
endfunction()

if(EXPRESSION_DEVELOPER_MODE AND NOT PROJECT_IS_TOP_LEVEL)
    message(AUTHOR_WARNING "EXPRESSION_DEVELOPER_MODE is meant for developing expression-tree itself")
endif()
