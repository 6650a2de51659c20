# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# Run by CPack on the staged files before it builds the Debian package: what
# such a package carries besides the installed files, the copyright and a
# changelog in its documentation directory, and manual pages compressed.

# Each component is staged in a directory of its own, named after it.
set(components "")
foreach(entry IN LISTS CPACK_EXPRESSION_PACKAGES)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 package)
    if(IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
        list(APPEND components ${component})
        set(packageOf_${component} ${package})
    endif()
endforeach()

file(READ "${CPACK_EXPRESSION_LICENSE}" license)
# The licence text as a paragraph of the machine-readable format: each line
# indented, a blank one written as a dot.
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " license "${license}")
# The release date, as a changelog entry's trailer gives it.
execute_process(COMMAND env LC_ALL=C date -u -R -d "${CPACK_EXPRESSION_RELEASE_DATE}"
    OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

foreach(component IN LISTS components)
    set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
    set(package ${packageOf_${component}})
    set(doc "${staged}${CPACK_EXPRESSION_DOCDIR}/${package}")
    file(WRITE "${doc}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_EXPRESSION_NAME}

Files: *
Copyright: 2026 The expression-tree developers
License: MIT
 ${license}
")
    file(WRITE "${doc}/changelog" "\
${CPACK_EXPRESSION_NAME} (${CPACK_EXPRESSION_VERSION}) unstable; urgency=medium

  * Release ${CPACK_EXPRESSION_VERSION}.

 -- ${CPACK_EXPRESSION_MAINTAINER}  ${released}
")
    # gzip -n leaves out the name and time, so that the package is reproducible.
    file(GLOB_RECURSE pages "${staged}${CPACK_EXPRESSION_MANDIR}/*")
    foreach(file IN LISTS pages ITEMS "${doc}/changelog")
        execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endforeach()

# The programs are static PIEs by design, for their start-up: of type ET_DYN
# without NEEDED entries, which lintian takes for shared libraries lacking
# them, and with the libraries they link inside, libtinfo of ncurses among
# them for the prompt's libedit. An update of one of those, as of the C
# library, needs a rebuild of the package.
if(CPACK_EXPRESSION_STATIC_PIE AND DEFINED packageOf_program)
    set(package ${packageOf_program})
    set(overrides "\
# static PIEs, not shared libraries
${package}: shared-library-lacks-prerequisites [usr/bin/evaluate]
${package}: shared-library-lacks-prerequisites [usr/bin/evaluate-sample]
")
    if(CPACK_EXPRESSION_STATIC_TINFO)
        string(APPEND overrides "\
# linked statically into the static PIE, for libedit
${package}: embedded-library ncurses [usr/bin/evaluate]
")
    endif()
    file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/program/usr/share/lintian/overrides/${package}" "${overrides}")
endif()
