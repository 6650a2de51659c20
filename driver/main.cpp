// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include <expression-tree/expression.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// The line is written with "%d", which takes an int.
static_assert(std::is_same_v<std::int32_t, int>);

int main()
{
    // Never destroyed: the tree lives until the process ends. Holding the root
    // in a static keeps it reachable, so leak checkers do not call it lost.
    static const ValueExp* const root =
        new PlusExp(new MultiplyExp(new ConstantExp(5), new MinusExp(new ConstantExp(10), new ConstantExp(8))),
                    new NegativeExp(new DivideExp(new ConstantExp(10), new ConstantExp(2))));

    const std::int32_t value = root->evaluate();

    // A full or closed stdout shows only when the buffer is flushed, so the
    // run succeeds only once the flush has. On a terminal, stdout is line
    // buffered: the line is written, and may fail, inside printf itself,
    // leaving fflush an empty buffer and nothing to report.
    if (std::printf("5 * (10 - 8) + (-(10 / 2)) = %d.\n", value) < 0 || std::fflush(stdout) != 0) {
        const int error = errno;
        static_cast<void>(
            std::fprintf(stderr, "evaluate-sample: cannot write to standard output: %s\n", std::strerror(error)));
        return 1;
    }
    return 0;
}
