// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SHOW_SHOW_H
#define SHOW_SHOW_H

// A parsed tree as its reader sees it: each node with its class, a constant's
// value, the value its own evaluate gives, and a mark where the result wrapped
// or the divisor was zero; drawn as text, a line a node in pre-order, or as
// Graphviz DOT. Standard C++ alone, no input or output, so that the programs
// and the web page draw the same trees.

#include <expression-tree/parse.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show {

// The most nodes a tree may have to be shown. Each node's evaluate walks its
// whole subtree, and a line is indented by its depth, so a chain of n nodes
// costs about n * n / 2 evaluate calls and as many levels of indentation.
// bench/tree-limit.sh measured the worst, a chain of negations: at this limit
// 0.47 s, 0.45 s of it evaluation (and 800 MB of text); 28,000 nodes took
// 0.92 s. The rest of a second is left for slower machines and WebAssembly.
inline constexpr std::size_t nodeLimit = 20'000;

[[nodiscard]] constexpr bool fits(std::size_t nodes) { return nodes <= nodeLimit; }
// "tree too large to show: N nodes exceed the limit of L"
[[nodiscard]] std::string tooLargeMessage(std::size_t nodes);

// What the node's result did beyond the ordinary: its operands' values, taken
// exactly, give a result outside 32 bits (+ - * negation, and -2147483648 / -1),
// or its divisor is zero (the result is 0).
enum class Mark : std::uint8_t { none, wrapped, dividedByZero };

// What a node is to its parent.
enum class Role : std::uint8_t { root, operand, left, right };

struct ShownNode {
    expression_tree::NodeKind kind;
    std::int32_t constant; // a constant's value; 0 for the others
    std::int32_t value;    // from the node's own evaluate
    Mark mark;
    Role role;
    std::size_t depth;  // 0 for the root
    std::size_t parent; // its parent's index in the list; the root's is 0
    // The bytes [begin, end) of the parsed text the node was built from, as the parser recorded them.
    std::size_t begin;
    std::size_t end;
};

// The nodes of TREE in pre-order, the root first and a left operand before the
// right. TREE was parsed with Shape::record; without it the list is empty.
// Calls every node's evaluate once, which recurses as deep as the node's
// subtree is high; the caller keeps the tree within nodeLimit.
[[nodiscard]] std::vector<ShownNode> shownNodes(const expression_tree::ParsedTree& tree);

[[nodiscard]] std::string_view className(expression_tree::NodeKind kind); // "PlusExp", ...
[[nodiscard]] std::string_view markWords(Mark mark);                      // "wrapped", ...; "" for none
// "ConstantExp 5", "PlusExp = 5", "DivideExp = 0 (divided by zero)"
[[nodiscard]] std::string label(const ShownNode& node);

// Box-drawing characters (UTF-8) or plain ASCII for the lines between nodes.
enum class Charset : std::uint8_t { ascii, unicode };

// Draws a tree a line at a time, so that a caller can pass a large one on as it goes.
class TextDrawing {
public:
    explicit TextDrawing(Charset characters) : charset(characters) {}
    // Appends the line of NODE, the next of a shownNodes list, with its newline.
    void appendLine(std::string& out, const ShownNode& node);

private:
    Charset charset;
    // What the lines below the last one start with, a piece a level, and where each piece ends:
    // kept whole, so that a deep line costs one copy, not a piece a level.
    std::string prefix;
    std::vector<std::size_t> ends;
};

// The whole tree, a line a node.
[[nodiscard]] std::string text(std::span<const ShownNode> nodes, Charset charset);

// The tree as one Graphviz digraph named NAME, its nodes labelled as in text.
[[nodiscard]] std::string dot(std::span<const ShownNode> nodes, std::string_view name);

} // namespace show

#endif
