# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Installs the program, its manual page, the library with its header, and the
# CMake and pkg-config packages that find them.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package expression-tree)
set(packageCMakeDir "${CMAKE_INSTALL_LIBDIR}/cmake/${package}")

install(TARGETS evaluate-sample
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES driver/evaluate-sample.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)

install(TARGETS expression-tree_expression EXPORT expression-tree-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT expression-tree-targets
    NAMESPACE expression-tree::
    DESTINATION ${packageCMakeDir}
    COMPONENT development)
# 0.x releases may break compatibility at every minor version.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
    COMPATIBILITY SameMinorVersion)
install(FILES cmake/install-config.cmake
    DESTINATION ${packageCMakeDir} RENAME ${package}-config.cmake COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
    DESTINATION ${packageCMakeDir} COMPONENT development)

# Paths relative to the .pc file itself, so that an install moved with
# --prefix or DESTDIR still finds its own headers and library.
set(pkgconfigDir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH pkgconfigToPrefix "/prefix/${pkgconfigDir}" "/prefix")
cmake_path(IS_ABSOLUTE CMAKE_INSTALL_INCLUDEDIR includedirIsAbsolute)
cmake_path(IS_ABSOLUTE CMAKE_INSTALL_LIBDIR libdirIsAbsolute)
if(includedirIsAbsolute OR libdirIsAbsolute)
    message(FATAL_ERROR "expression-tree's pkg-config file needs relative CMAKE_INSTALL_INCLUDEDIR and LIBDIR")
endif()
configure_file(cmake/expression-tree.pc.in "${PROJECT_BINARY_DIR}/${package}.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${package}.pc" DESTINATION ${pkgconfigDir} COMPONENT development)
