# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT

# What developing the project adds: strict warnings on our own code, the tests,
# the fuzzer and the benchmarks.

set(CMAKE_CXX_EXTENSIONS OFF)

set(EXPRESSION_STRICT_WARNINGS
    -Wall -Wextra -Wpedantic
    -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
    -Wcast-qual -Wformat=2 -Wundef -Wextra-semi
    -Wimplicit-fallthrough -Wmissing-declarations
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op -Wuseless-cast>)

function(expression_strict_warnings target)
    target_compile_options(${target} PRIVATE ${EXPRESSION_STRICT_WARNINGS})
endfunction()

expression_strict_warnings(expression-tree_expression)
expression_strict_warnings(evaluate-sample)

enable_testing()
add_subdirectory(tests)

option(EXPRESSION_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" ON)
if(EXPRESSION_BUILD_BENCHMARKS)
    add_subdirectory(bench)
endif()
