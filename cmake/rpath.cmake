# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Where an installed binary of ours finds a shared library of ours: relative
# to itself, unless the library lands where the loader looks anyway or the
# packager set CMAKE_INSTALL_RPATH. A RUNPATH serves only its own object's
# dependencies, so the parser library carries one as well as the programs.

include(GNUInstallDirs)

function(expression_install_rpath target installedIn)
    if(NOT BUILD_SHARED_LIBS OR DEFINED CMAKE_INSTALL_RPATH)
        return()
    endif()
    set(systemDirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
    if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST systemDirs)
        return()
    endif()
    file(RELATIVE_PATH libraries "${installedIn}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    if(libraries)
        set(libraries "/${libraries}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN${libraries}")
endfunction()
