// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_OPERATORS_H
#define SUPPORT_OPERATORS_H

// Test support: the grammar's operators, in the one table that the tests, the
// fuzzers and the benchmarks take them from. A new operator is a new Kind and
// a new row.

#include <expression-tree/expression.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace support {

// What a token of a tree is: a constant, or the node of an operator below.
enum class Kind : std::uint8_t { constant, negative, plus, minus, multiply, divide };

struct Operator {
    Kind kind;
    std::string_view symbol; // as written in text
    std::string_view node;   // the node class's name
    std::string_view chain;  // a chain of it, as bench/depth.sh names one (after left- or right- if binary)
    std::size_t arity;       // its operands: 1 for the unary minus, 2 for the others
    int binding;             // how tightly it holds them: 1 sums, 2 products, 3 the unary minus
    bool divides;            // its right operand is a divisor: zero gives 0, and marks it
    // Its node over LEFT and RIGHT; a node of one operand takes LEFT.
    std::unique_ptr<ValueExp> (*make)(const ValueExp* left, const ValueExp* right);
    // Its value, exact in 64 bits before it is reduced to 32; a zero divisor gives 0.
    std::int64_t (*exact)(std::int64_t left, std::int64_t right);
    // The same in 32 bits, wrapping as the nodes do, for a flat evaluator to race them.
    std::int32_t (*wrapped)(std::int32_t left, std::int32_t right);
};

namespace operator_arithmetic {

constexpr std::uint32_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }
constexpr std::int32_t value(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

} // namespace operator_arithmetic

// NOLINTBEGIN(bugprone-easily-swappable-parameters): left and right are each operation's order.
// clang-format off
using operator_arithmetic::bits;
using operator_arithmetic::value;
inline constexpr std::array operators = {
    Operator{Kind::negative, "-", "NegativeExp", "negation", 1, 3, false,
             [](const ValueExp* operand, const ValueExp*) -> std::unique_ptr<ValueExp> {
                 return std::make_unique<NegativeExp>(operand);
             },
             [](std::int64_t operand, std::int64_t) { return -operand; },
             [](std::int32_t operand, std::int32_t) { return value(0U - bits(operand)); }},
    Operator{Kind::plus, "+", "PlusExp", "additions", 2, 1, false,
             [](const ValueExp* left, const ValueExp* right) -> std::unique_ptr<ValueExp> {
                 return std::make_unique<PlusExp>(left, right);
             },
             [](std::int64_t left, std::int64_t right) { return left + right; },
             [](std::int32_t left, std::int32_t right) { return value(bits(left) + bits(right)); }},
    Operator{Kind::minus, "-", "MinusExp", "subtractions", 2, 1, false,
             [](const ValueExp* left, const ValueExp* right) -> std::unique_ptr<ValueExp> {
                 return std::make_unique<MinusExp>(left, right);
             },
             [](std::int64_t left, std::int64_t right) { return left - right; },
             [](std::int32_t left, std::int32_t right) { return value(bits(left) - bits(right)); }},
    Operator{Kind::multiply, "*", "MultiplyExp", "multiplications", 2, 2, false,
             [](const ValueExp* left, const ValueExp* right) -> std::unique_ptr<ValueExp> {
                 return std::make_unique<MultiplyExp>(left, right);
             },
             [](std::int64_t left, std::int64_t right) { return left * right; },
             [](std::int32_t left, std::int32_t right) { return value(bits(left) * bits(right)); }},
    // The other quotient C++ leaves undefined, -2^31 / -1, is exact here (2^31)
    // and reduces to -2^31.
    Operator{Kind::divide, "/", "DivideExp", "divisions", 2, 2, true,
             [](const ValueExp* left, const ValueExp* right) -> std::unique_ptr<ValueExp> {
                 return std::make_unique<DivideExp>(left, right);
             },
             [](std::int64_t left, std::int64_t right) { return right == 0 ? 0 : left / right; },
             [](std::int32_t left, std::int32_t right) {
                 return right == 0 ? 0 : right == -1 ? value(0U - bits(left)) : left / right;
             }},
};
// clang-format on
// NOLINTEND(bugprone-easily-swappable-parameters)

// The row of each Kind but constant, in the order of the enumeration.
constexpr const Operator& operatorOf(Kind kind) { return operators.at(static_cast<std::size_t>(kind) - 1); }

// The operands of a node of KIND, a constant's none.
constexpr std::size_t arityOf(Kind kind) { return kind == Kind::constant ? 0 : operatorOf(kind).arity; }

// The class of a node of KIND, a constant's too.
constexpr std::string_view nodeName(Kind kind)
{
    return kind == Kind::constant ? "ConstantExp" : operatorOf(kind).node;
}

static_assert(
    [] {
        for (std::size_t index = 0; index < operators.size(); ++index) {
            if (static_cast<std::size_t>(operators.at(index).kind) != index + 1) {
                return false;
            }
        }
        return true;
    }(),
    "a row for each Kind but constant, in its order");

// The kinds of the operators of ARITY operands, in the table's order.
template <std::size_t arity>
constexpr auto kindsOfArity()
{
    constexpr std::size_t count = [] {
        std::size_t found = 0;
        for (const Operator& row : operators) {
            found += row.arity == arity ? 1 : 0;
        }
        return found;
    }();
    std::array<Kind, count> kinds{};
    std::size_t next = 0;
    for (const Operator& row : operators) {
        if (row.arity == arity) {
            kinds.at(next++) = row.kind;
        }
    }
    return kinds;
}

inline constexpr auto binaryKinds = kindsOfArity<2>();

} // namespace support

#endif
