#ifndef MODEL_TREE_H
#define MODEL_TREE_H

// Test support: a tree described as a postfix sequence of tokens, a way to
// build it from the node classes, and a reference value computed without them.

#include "expression.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class Kind : std::uint8_t { constant, negative, plus, minus, multiply, divide };

struct Token {
    Kind kind;
    std::int32_t value; // used by constants only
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

// The value of a well-formed postfix sequence, computed in 64-bit arithmetic
// and reduced modulo 2^32, independently of the node classes.
[[nodiscard]] std::int32_t referenceValue(const Postfix& postfix);

#endif
