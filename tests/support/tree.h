// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_TREE_H
#define SUPPORT_TREE_H

// Test support: a tree described as a postfix sequence of tokens, a way to
// build it from the node classes, and a reference value computed without them.

#include "operators.h"

#include <expression-tree/expression.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace support {

// Constants where wrapping, truncation and the defined quotients happen. The
// fuzzer's inputs name them by index, so new ones go at the end; the first
// three lines are the fuzzer's original nine, and the layout keeps that visible.
// clang-format off
inline constexpr std::array edgeValues = {
    0, 1, -1, 2, -2, 46341, 65536,
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max(),
    3, -3, 7, -7, 10, 46340, -46341, 65535, -65536, 1 << 30, -(1 << 30),
    std::numeric_limits<std::int32_t>::min() + 1,
    std::numeric_limits<std::int32_t>::max() - 1,
};
// clang-format on

// How a constant is written as text: in decimal (a negative one as a minus
// and its magnitude), or as its 32 bits in hexadecimal or binary.
enum class Notation : std::uint8_t { decimal, hexadecimal, binary };

struct Token {
    Kind kind{};
    std::int32_t value{}; // used by constants only
    Notation notation = Notation::decimal;
};

// Operands come before the operator that takes them; a well-formed sequence
// leaves exactly one value.
using Postfix = std::vector<Token>;

// The node tree a well-formed postfix sequence describes. Owns every node.
class NodeTree {
public:
    explicit NodeTree(const Postfix& postfix);

    [[nodiscard]] const ValueExp& root() const { return *nodes.back(); }
    [[nodiscard]] std::size_t size() const { return nodes.size(); }

private:
    std::vector<std::unique_ptr<const ValueExp>> nodes;
};

// A balanced tree of the given height: random operators over constants in
// [-1000, 1000], from a fixed seed, so that every run builds the same tree.
// Operands come before operators, as the program builds its tree, so NodeTree
// allocates the nodes in the order evaluation visits them.
[[nodiscard]] Postfix balancedTree(int height);

// A chain LENGTH operators tall over constants of 1: -(-(-(...))), ((1 + 1) + 1) + ...
// with the chain the left operand, or 1 + (1 + (1 + ...)) with it the right.
enum class Chain : std::uint8_t { negations, leftAdditions, rightAdditions };
[[nodiscard]] Postfix chain(Chain kind, std::size_t length);

// The value of a well-formed postfix sequence, computed in 64-bit arithmetic
// and reduced modulo 2^32, independently of the node classes.
[[nodiscard]] std::int32_t referenceValue(const Postfix& postfix);

// A node of a well-formed postfix sequence, with its subtree's referenceValue
// and what its own result did: computed exactly in 64-bit arithmetic from its
// operands' values, it lies outside 32 bits, or its divisor is zero.
struct ModelNode {
    Kind kind;
    std::int32_t constant; // constants only
    std::int32_t value;
    bool wrapped;
    bool zeroDivisor;
    std::size_t depth;   // 0 for the root
    std::size_t parent;  // its parent's index in the list; the root's is 0
    std::size_t operand; // which of its parent's operands it is: 0 (the left or only one) or 1
};

// The nodes in pre-order, the root first and a left operand before the right.
[[nodiscard]] std::vector<ModelNode> modelPreorder(const Postfix& postfix);

} // namespace support

#endif
