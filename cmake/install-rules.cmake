# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Installs, by component, so that a distribution can split them into packages:
#   runtime      the shared libraries
#   program      the programs and their manual pages
#   development  the headers, the static libraries or the shared ones' links,
#                and the CMake and pkg-config packages

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package expression-tree)
set(packageCMakeDir "${EXPRESSION_INSTALL_CMAKEDIR}")

if(EXPRESSION_BUILD_PROGRAMS)
    install(TARGETS expression-tree_evaluate-sample expression-tree_evaluate
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    install(FILES "${PROJECT_BINARY_DIR}/driver/evaluate-sample.1" "${PROJECT_BINARY_DIR}/evaluate/evaluate.1"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()

# Static and shared installs may share a prefix, each with its own targets file.
if(BUILD_SHARED_LIBS)
    set(linkage shared)
else()
    set(linkage static)
endif()
install(TARGETS expression-tree_expression expression-tree_parse EXPORT expression-tree-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT expression-tree-targets
    NAMESPACE expression-tree::
    FILE ${package}-${linkage}-targets.cmake
    DESTINATION ${packageCMakeDir}
    COMPONENT development)

configure_package_config_file(cmake/package-config.cmake.in "${PROJECT_BINARY_DIR}/${package}-config.cmake"
    INSTALL_DESTINATION ${packageCMakeDir}
    NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
    COMPATIBILITY ${EXPRESSION_COMPATIBILITY})
install(FILES "${PROJECT_BINARY_DIR}/${package}-config.cmake" "${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
    DESTINATION ${packageCMakeDir} COMPONENT development)

# pkg-config files with absolute paths, so that pkg-config recognises the
# system directories and leaves them off consumers' command lines. The prefix
# is the one installed to, which `cmake --install --prefix` may change, so the
# files are written at install time.
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(pkgconfig${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(pkgconfig${dir} "@INSTALL_PREFIX@/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
set(INSTALL_PREFIX "@INSTALL_PREFIX@")
set(pkgconfigDir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(pkgconfigNames expression-tree expression-tree-parse)
set(pkgconfigDescriptions
    "Integer expressions as trees of nodes, with exact 32-bit arithmetic"
    "Integer expressions read from text into trees of nodes")
set(pkgconfigRequirements "" "expression-tree = ${PROJECT_VERSION}")
set(pkgconfigFiles "")
foreach(pkgconfigName pkgconfigDescription pkgconfigRequires IN ZIP_LISTS
        pkgconfigNames pkgconfigDescriptions pkgconfigRequirements)
    set(template "${PROJECT_BINARY_DIR}/pkgconfig/${pkgconfigName}.pc.in")
    set(file "${PROJECT_BINARY_DIR}/pkgconfig/${pkgconfigName}.pc")
    configure_file(cmake/pkgconfig.pc.in "${template}" @ONLY)
    install(CODE "
        file(READ \"${template}\" content)
        string(REPLACE @INSTALL_PREFIX@ \"\${CMAKE_INSTALL_PREFIX}\" content \"\${content}\")
        file(WRITE \"${file}\" \"\${content}\")
        " COMPONENT development)
    list(APPEND pkgconfigFiles "${file}")
endforeach()
if(IS_ABSOLUTE "${pkgconfigDir}")
    set(pkgconfigDestination "${pkgconfigDir}")
else()
    set(pkgconfigDestination "\${CMAKE_INSTALL_PREFIX}/${pkgconfigDir}")
endif()
install(CODE "file(INSTALL DESTINATION \"${pkgconfigDestination}\" TYPE FILE FILES ${pkgconfigFiles})"
    COMPONENT development)
