// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_DRAWINGS_H
#define SUPPORT_DRAWINGS_H

// Test support: the trees of a few expressions exactly as they are drawn, in
// box-drawing characters and in ASCII, for the library's tests and the
// command's alike.

#include <string_view>

namespace support {

// Fixes the exact expected output for three expressions, each paired with its tree in box-drawing
// characters and again in ASCII. One sample is an ordinary nested tree, one has a sum that passes
// the 32-bit range, and one has a divisor that comes to zero. The two drawings of a sample hold
// the same lines in the same order and differ just in their branch characters, so a change to a
// node's label or value has to be made in both.
struct Drawing {
    std::string_view expression;
    // Every line ends in a newline, the last one too. Each level below the root's children adds
    // four columns in front: a bar if the ancestor there has a later sibling, blanks if it was the
    // last child.
    std::string_view unicode;
    std::string_view ascii;
};

// Bottom up: 10 - 8 = 2 and 5 * 2 = 10; 10 / 2 = 5, negated -5; then 10 + -5 = 5 at the root.
// Parentheses leave no node of their own.
inline constexpr Drawing sampleDrawing = {"5 * (10 - 8) + (-(10 / 2))",
                                          "PlusExp = 5\n"
                                          "├── MultiplyExp = 10\n"
                                          "│   ├── ConstantExp 5\n"
                                          "│   └── MinusExp = 2\n"
                                          "│       ├── ConstantExp 10\n"
                                          "│       └── ConstantExp 8\n"
                                          "└── NegativeExp = -5\n"
                                          "    └── DivideExp = 5\n"
                                          "        ├── ConstantExp 10\n"
                                          "        └── ConstantExp 2\n",
                                          "PlusExp = 5\n"
                                          "|-- MultiplyExp = 10\n"
                                          "|   |-- ConstantExp 5\n"
                                          "|   `-- MinusExp = 2\n"
                                          "|       |-- ConstantExp 10\n"
                                          "|       `-- ConstantExp 8\n"
                                          "`-- NegativeExp = -5\n"
                                          "    `-- DivideExp = 5\n"
                                          "        |-- ConstantExp 10\n"
                                          "        `-- ConstantExp 2\n"};

// The exact sum is 2^31, one past the largest 32-bit value, and reduces modulo 2^32 to -2^31.
inline constexpr Drawing wrappedDrawing = {"2147483647 + 1",
                                           "PlusExp = -2147483648 (wrapped)\n"
                                           "├── ConstantExp 2147483647\n"
                                           "└── ConstantExp 1\n",
                                           "PlusExp = -2147483648 (wrapped)\n"
                                           "|-- ConstantExp 2147483647\n"
                                           "`-- ConstantExp 1\n"};

// 3 - 3 = 0 is an ordinary result and carries no mark; the mark belongs to the division that has
// it as divisor.
inline constexpr Drawing zeroDivisorDrawing = {"7 / (3 - 3)",
                                               "DivideExp = 0 (divided by zero)\n"
                                               "├── ConstantExp 7\n"
                                               "└── MinusExp = 0\n"
                                               "    ├── ConstantExp 3\n"
                                               "    └── ConstantExp 3\n",
                                               "DivideExp = 0 (divided by zero)\n"
                                               "|-- ConstantExp 7\n"
                                               "`-- MinusExp = 0\n"
                                               "    |-- ConstantExp 3\n"
                                               "    `-- ConstantExp 3\n"};

} // namespace support

#endif
