// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_OPERATORS_H
#define EXPRESSION_TREE_OPERATORS_H

// The operators, one row each: what the scanner reads, how tightly the parser
// binds it and which node it builds all come from here, so that a new binary
// operator is a row below and its node class.

#include "node_arena.h"

#include "expression-tree/parse.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

// Builds a binary node in storage the arena gave for it. Called through the
// operator's row, where a switch on the operator would jump through a table.
using BuildBinary = const ValueExp* (*)(void* storage, const ValueExp* left, const ValueExp* right);

template <typename Node>
const ValueExp* buildBinary(void* storage, const ValueExp* left, const ValueExp* right)
{
    static_assert(sizeof(Node) == binaryNodeBytes, "the parser takes the storage before it knows the node");
    return NodeArena::build<Node>(storage, left, right);
}

struct BinaryOperator {
    char symbol;
    Binding binding;
    NodeKind kind;
    BuildBinary build;
};

inline constexpr std::array binaryOperators = {
    BinaryOperator{'+', Binding::sum, NodeKind::plus, &buildBinary<PlusExp>},
    BinaryOperator{'-', Binding::sum, NodeKind::minus, &buildBinary<MinusExp>},
    BinaryOperator{'*', Binding::product, NodeKind::multiply, &buildBinary<MultiplyExp>},
    BinaryOperator{'/', Binding::product, NodeKind::divide, &buildBinary<DivideExp>},
};

// The node of the operator in row ROW, each row's builder called directly,
// so that the compiler can inline it.
template <std::size_t... rows>
[[gnu::always_inline]] inline const ValueExp* buildRow(std::size_t row, void* storage, const ValueExp* left,
                                                       const ValueExp* right, std::index_sequence<rows...> /*all*/)
{
    const ValueExp* node = nullptr;
    static_cast<void>(((row == rows && (node = std::get<rows>(binaryOperators).build(storage, left, right))) || ...));
    return node;
}

[[gnu::always_inline]] inline const ValueExp* buildRow(std::size_t row, void* storage, const ValueExp* left,
                                                       const ValueExp* right)
{
    return buildRow(row, storage, left, right, std::make_index_sequence<binaryOperators.size()>());
}

// The unary minus, the one prefix operator, and the parenthesis that groups.
inline constexpr char negateSymbol = '-';
inline constexpr char openSymbol = '(';
inline constexpr char closeSymbol = ')';

} // namespace expression_tree::internal

#endif
