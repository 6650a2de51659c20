// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Builds (2147483647 + 1) * -(7 / -2) from nodes, and again from text, and
// prints both values: the sum wraps to -2147483648, the quotient truncates to
// -3, and the product wraps to -2147483648 again.

#include <expression-tree/expression.h>
#include <expression-tree/parse.h>

#include <cstdio>

int main()
{
    const ConstantExp largest(2147483647);
    const ConstantExp one(1);
    const ConstantExp seven(7);
    const ConstantExp minusTwo(-2);
    const PlusExp sum(&largest, &one);
    const DivideExp quotient(&seven, &minusTwo);
    const NegativeExp negated(&quotient);
    const MultiplyExp product(&sum, &negated);

    const expression_tree::ParseResult parsed = expression_tree::parse("(2147483647 + 1) * -(7 / -2)");
    if (!parsed) {
        static_cast<void>(std::fprintf(stderr, "consumer: %s\n", parsed.error().message.c_str()));
        return 1;
    }
    return std::printf("%d %d\n", product.evaluate(), parsed.tree().evaluate()) < 0 ? 1 : 0;
}
