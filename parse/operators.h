// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_OPERATORS_H
#define EXPRESSION_TREE_OPERATORS_H

// The operators, one row each: what the scanner reads, how tightly the parser
// binds it and which node it builds all come from here, so that a new binary
// operator is a row of BinaryOperators and its node class.

#include "node_arena.h"

#include "expression-tree/parse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace expression_tree::internal {

// How tightly a pending operator holds its operands. It builds its node once
// an operator that binds no tighter follows, which makes the binary operators
// left-associative.
enum class Binding : std::uint8_t {
    none,    // not an operator
    group,   // '(', which binds least, so that only its ')' builds what it holds
    sum,     // + -
    product, // * /
    prefix,  // unary -
};

// Every binary node takes this much of the arena.
inline constexpr std::size_t binaryNodeBytes = sizeof(PlusExp);

// A binary operator: its symbol, how tightly it binds, and its node.
template <char symbolOf, Binding bindingOf, NodeKind kindOf, typename NodeOf>
struct Binary {
    static constexpr char symbol = symbolOf;
    static constexpr Binding binding = bindingOf;
    static constexpr NodeKind kind = kindOf;
    using Node = NodeOf;
    static_assert(sizeof(Node) == binaryNodeBytes, "the parser takes the storage before it knows the node");
};

// clang-format off
using BinaryOperators = std::tuple<
    Binary<'+', Binding::sum,     NodeKind::plus,     PlusExp>,
    Binary<'-', Binding::sum,     NodeKind::minus,    MinusExp>,
    Binary<'*', Binding::product, NodeKind::multiply, MultiplyExp>,
    Binary<'/', Binding::product, NodeKind::divide,   DivideExp>>;
// clang-format on

// The same rows as values, for the scanner's table.
struct BinaryOperator {
    char symbol;
    Binding binding;
    NodeKind kind;
};

inline constexpr auto binaryOperators = []<typename... Rows>(std::tuple<Rows...>*) {
    return std::array{BinaryOperator{Rows::symbol, Rows::binding, Rows::kind}...};
}(static_cast<BinaryOperators*>(nullptr));

// The node of the operator in row ROW, built in STORAGE: a test a row, each
// building its node directly, where a switch would jump through a table.
template <std::size_t... rows>
[[gnu::always_inline]] inline const ValueExp* buildRow(std::size_t row, void* storage, const ValueExp* left,
                                                       const ValueExp* right, std::index_sequence<rows...> /*all*/)
{
    const ValueExp* node = nullptr;
    static_cast<void>((
        (row == rows &&
         (node = NodeArena::build<typename std::tuple_element_t<rows, BinaryOperators>::Node>(storage, left, right))) ||
        ...));
    return node;
}

[[gnu::always_inline]] inline const ValueExp* buildRow(std::size_t row, void* storage, const ValueExp* left,
                                                       const ValueExp* right)
{
    return buildRow(row, storage, left, right, std::make_index_sequence<std::tuple_size_v<BinaryOperators>>());
}

// A prefix operator: its symbol and its node, of one operand; every one binds as Binding::prefix.
template <char symbolOf, NodeKind kindOf, typename NodeOf>
struct Prefix {
    static constexpr char symbol = symbolOf;
    static constexpr NodeKind kind = kindOf;
    using Node = NodeOf;
};

using PrefixOperators = std::tuple<Prefix<'-', NodeKind::negative, NegativeExp>>;

// The same rows as values, for the scanner's table and the parser's rules.
struct PrefixOperator {
    char symbol;
    NodeKind kind;
};

inline constexpr auto prefixOperators = []<typename... Rows>(std::tuple<Rows...>*) {
    return std::array{PrefixOperator{Rows::symbol, Rows::kind}...};
}(static_cast<PrefixOperators*>(nullptr));

// The node of the prefix operator in row ROW over OPERAND, placed in SPACE.
template <std::size_t... rows>
[[gnu::always_inline]] inline const ValueExp* buildPrefixRow(std::size_t row, NodeArena& arena, NodeArena::Space& space,
                                                             const ValueExp* operand,
                                                             std::index_sequence<rows...> /*all*/)
{
    const ValueExp* node = nullptr;
    static_cast<void>(((row == rows && (node = arena.make<typename std::tuple_element_t<rows, PrefixOperators>::Node>(
                                            space, operand))) ||
                       ...));
    return node;
}

[[gnu::always_inline]] inline const ValueExp* buildPrefixRow(std::size_t row, NodeArena& arena, NodeArena::Space& space,
                                                             const ValueExp* operand)
{
    return buildPrefixRow(row, arena, space, operand, std::make_index_sequence<std::tuple_size_v<PrefixOperators>>());
}

// The parenthesis that groups.
inline constexpr char openSymbol = '(';
inline constexpr char closeSymbol = ')';

} // namespace expression_tree::internal

#endif
