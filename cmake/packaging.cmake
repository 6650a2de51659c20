# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Debian packages of what is installed, through `cpack -G DEB` (the `deb`
# preset), one for each install component, split as Debian splits a library:
#   expression-tree          the programs and their manual pages
#   libexpression-tree-dev   the headers, the static libraries or the shared
#                            ones' links, and the CMake and pkg-config files
#   libexpression-tree0.2    the shared libraries, when built, named after
#                            their SONAME, which both libraries share
# Dependencies on the C and C++ libraries are what dpkg-shlibdeps finds in the
# binaries, so the default static programs depend on nothing; those on the
# shared libraries name the exact version, as they are built together.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The expression-tree developers")
set(CPACK_PACKAGE_CONTACT "The expression-tree developers <developers@expression-tree.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
# Installed under DESTDIR, so that what is written at install time, the
# pkg-config files, names /usr and not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENTS_ALL development)
if(BUILD_SHARED_LIBS)
    list(APPEND CPACK_COMPONENTS_ALL runtime)
    set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
    # Where dpkg-shlibdeps finds the libraries that the programs link, which
    # are in a package of their own.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/expression" "${PROJECT_BINARY_DIR}/parse")
endif()
if(EXPRESSION_BUILD_PROGRAMS)
    list(APPEND CPACK_COMPONENTS_ALL program)
    if(BUILD_SHARED_LIBS)
        set(CPACK_COMPONENT_PROGRAM_DEPENDS runtime)
    endif()
endif()

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME lib${PROJECT_NAME}-dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lib${PROJECT_NAME}${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Each package's summary is the first line of its description: CPack puts its
# own summary before every one of them unless that is its default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(librariesDescription "The C++ libraries of the node classes, the abstract ValueExp and its six
kinds, which evaluate with exact 32-bit arithmetic, and of the parser
that reads text into trees of them.")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "evaluate integer expressions with exact 32-bit arithmetic
The evaluate command reads integer expressions, from its arguments, from
standard input or typed at a prompt with line editing and history, and
prints their values or the trees they become, as text, Graphviz DOT or JSON.
Every value is a 32-bit two's-complement integer and the arithmetic has no
undefined cases: sums wrap, division truncates, and a zero divisor gives 0.
.
The package also holds evaluate-sample, which evaluates one tree built in
code. The libraries to build against are in lib${PROJECT_NAME}-dev.")
set(libraryKind "the static libraries")
if(BUILD_SHARED_LIBS)
    set(libraryKind "the links to the shared libraries")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "integer expression trees and their parser: development files
${librariesDescription}
.
This package holds what is needed to build against them: the headers,
${libraryKind}, and the CMake package and pkg-config files.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "integer expression trees and their parser: shared libraries
${librariesDescription}
.
This package holds the shared libraries.")

# What a Debian package carries besides the files: the copyright and a
# changelog in /usr/share/doc, the manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake")
set(CPACK_EXPRESSION_DOCDIR "${CMAKE_INSTALL_PREFIX}/share/doc")
set(CPACK_EXPRESSION_MANDIR "${CMAKE_INSTALL_FULL_MANDIR}")
set(CPACK_EXPRESSION_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_EXPRESSION_RELEASE_DATE "${EXPRESSION_RELEASE_DATE}")
set(CPACK_EXPRESSION_VERSION "${PROJECT_VERSION}")
set(CPACK_EXPRESSION_NAME "${PROJECT_NAME}")
set(CPACK_EXPRESSION_PACKAGES program=${CPACK_DEBIAN_PROGRAM_PACKAGE_NAME} development=${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}
    runtime=${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME})
set(CPACK_EXPRESSION_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_EXPRESSION_STATIC_PIE OFF)
set(CPACK_EXPRESSION_STATIC_TINFO OFF)
if(EXPRESSION_BUILD_PROGRAMS AND expressionLinkage STREQUAL "static-pie")
    set(CPACK_EXPRESSION_STATIC_PIE ON)
    set(CPACK_EXPRESSION_STATIC_TINFO ${EXPRESSION_HAVE_LINE_EDITING})
endif()

include(CPack)
