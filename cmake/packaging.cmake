# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# A Debian package of everything installed, through `cpack -G DEB` (the `deb`
# preset). Its dependencies are what dpkg-shlibdeps finds in the binaries, so
# the default static build depends on nothing and a dynamic one on what it links.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The expression-tree developers")
set(CPACK_PACKAGE_CONTACT "The expression-tree developers <developers@expression-tree.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "evaluate integer expressions with exact 32-bit arithmetic")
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
# The extended description, below the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The evaluate command reads integer expressions, from its arguments, from
standard input or typed at a prompt with line editing and history, and
prints their values or the trees they become, as text or Graphviz DOT.
Every value is a 32-bit two's-complement integer and the arithmetic has no
undefined cases: sums wrap, division truncates, and a zero divisor gives 0.
.
The package also holds evaluate-sample, the C++ libraries of node classes
and of the parser, their headers, CMake package and pkg-config files.")

# What a Debian package carries besides the files: the copyright and a
# changelog in /usr/share/doc, the manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake")
set(CPACK_EXPRESSION_DOCDIR "${CMAKE_INSTALL_PREFIX}/share/doc/${PROJECT_NAME}")
set(CPACK_EXPRESSION_MANDIR "${CMAKE_INSTALL_FULL_MANDIR}")
set(CPACK_EXPRESSION_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_EXPRESSION_RELEASE_DATE "${EXPRESSION_RELEASE_DATE}")
set(CPACK_EXPRESSION_VERSION "${PROJECT_VERSION}")
set(CPACK_EXPRESSION_NAME "${PROJECT_NAME}")
set(CPACK_EXPRESSION_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_EXPRESSION_STATIC_PIE OFF)
set(CPACK_EXPRESSION_STATIC_TINFO OFF)
if(EXPRESSION_BUILD_PROGRAMS AND expressionLinkage STREQUAL "static-pie")
    set(CPACK_EXPRESSION_STATIC_PIE ON)
    set(CPACK_EXPRESSION_STATIC_TINFO ${EXPRESSION_HAVE_LINE_EDITING})
endif()

include(CPack)
