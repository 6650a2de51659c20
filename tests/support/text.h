// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_TEXT_H
#define SUPPORT_TEXT_H

// Test support: random trees, written as expression text, and the value of
// expression text computed without the parser.

#include "tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace support {

// Random trees of every kind of node, with constants drawn half the time from
// edgeValues and otherwise from the whole range, a quarter of them written in
// hexadecimal and an eighth in binary.
class TreeGenerator {
public:
    explicit TreeGenerator(std::uint64_t seed) : random(seed) {}

    // A tree of at most MAX_DEPTH operators on any path.
    [[nodiscard]] Postfix tree(int maxDepth);

private:
    void grow(int depth, Postfix& postfix);
    std::int32_t constant();
    Notation notation();
    std::size_t pick(std::size_t low, std::size_t high);

    std::mt19937_64 random;
};

// Fully: every operation in parentheses, `((-5) * (1 + 2))`. Minimally: only
// where the grammar needs them, `-5 * (1 + 2)`: a right operand of equal
// precedence (the operators are left-associative) and an operand of a unary
// minus that is a binary operation.
enum class Parentheses : std::uint8_t { full, minimal };

// The tree as text, with between 0 and 2 spaces or tabs drawn from BLANKS
// between its tokens and around it. A negative decimal constant is written as
// a unary minus of its magnitude (-2147483648 for the least); a hexadecimal or
// binary one as its bits, with 0 to 2 leading zeros and prefix and digits in
// either case, also drawn from BLANKS.
[[nodiscard]] std::string expressionText(const Postfix& postfix, Parentheses parentheses, std::mt19937_64& blanks);

// The tree the parser builds from expressionText(POSTFIX): each negative decimal
// constant becomes a negation of its magnitude, and the least, -2147483648, a
// negation of itself.
[[nodiscard]] Postfix asParsed(const Postfix& postfix);

// The value of TEXT by the grammar the parser reads, without its height limit,
// or nullopt if TEXT is not an expression. Computed by recursive descent in
// 64-bit arithmetic reduced modulo 2^32. Recursion grows with the nesting of
// parentheses: nesting deeper than maxTextNesting throws std::length_error.
inline constexpr std::size_t maxTextNesting = 10'000;
[[nodiscard]] std::optional<std::int32_t> textValue(std::string_view text);

// PIECE, COUNT times over: the long and deep texts the tests build.
[[nodiscard]] std::string repeated(std::string_view piece, std::size_t count);

} // namespace support

#endif
