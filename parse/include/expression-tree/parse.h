// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_PARSE_H
#define EXPRESSION_TREE_PARSE_H

#include <expression-tree/expression.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Expressions read from text, built as trees of the node classes.
//
// Grammar: decimal integer literals; binary + - * / with * and / above + and -,
// each left-associative; unary -, tighter than any binary operator and
// repeatable; parentheses; spaces and tabs between tokens.

namespace expression_tree {

// TODO(parser): the measured default, and how it was measured.
inline constexpr std::size_t defaultMaxHeight = 50'000;

// A tree built from text. It owns its nodes and frees them all, without
// recursion, when it goes.
class ParsedTree {
public:
    ParsedTree(ParsedTree&& other) noexcept;
    ParsedTree& operator=(ParsedTree&& other) noexcept;
    ParsedTree(const ParsedTree&) = delete;
    ParsedTree& operator=(const ParsedTree&) = delete;
    ~ParsedTree();

    [[nodiscard]] const ValueExp& root() const;
    // The root's evaluate: the node classes' own arithmetic.
    [[nodiscard]] std::int32_t evaluate() const { return root().evaluate(); }
    [[nodiscard]] std::size_t size() const;   // nodes
    [[nodiscard]] std::size_t height() const; // nodes on the longest path from the root

private:
    // TODO(parser)
};

// Where the text stops being an expression, and why.
struct ParseError {
    std::size_t offset; // in bytes from the start of the text
    std::string message;
};

// Either a tree or the error that stopped the parse.
class ParseResult {
public:
    [[nodiscard]] bool hasTree() const;
    explicit operator bool() const { return hasTree(); }
    [[nodiscard]] const ParsedTree& tree() const&;
    [[nodiscard]] ParsedTree&& tree() &&;
    [[nodiscard]] const ParseError& error() const;

private:
    // TODO(parser)
};

// Parses the whole of TEXT. Any sequence of bytes gives a tree or an error;
// the only exception is std::bad_alloc. A tree higher than MAX_HEIGHT is an error.
[[nodiscard]] ParseResult parse(std::string_view text, std::size_t maxHeight = defaultMaxHeight);

} // namespace expression_tree

#endif
