# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# The strict warning set, on the project's own targets in developer mode only:
# a packager's or an embedding project's compiler may warn of other things.

set(EXPRESSION_STRICT_WARNINGS
    -Wall -Wextra -Wpedantic
    -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
    -Wcast-qual -Wformat=2 -Wundef -Wextra-semi
    -Wimplicit-fallthrough -Wmissing-declarations
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op -Wuseless-cast>)

function(expression_strict_warnings target)
    if(EXPRESSION_DEVELOPER_MODE)
        target_compile_options(${target} PRIVATE ${EXPRESSION_STRICT_WARNINGS})
    endif()
endfunction()
