// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Builds (2147483647 + 1) * -(7 / -2) and prints its value: the sum wraps to
// -2147483648, the quotient truncates to -3, and the product wraps to
// -2147483648 again.

#include <expression-tree/expression.h>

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

    return std::printf("%d\n", product.evaluate()) < 0 ? 1 : 0;
}
