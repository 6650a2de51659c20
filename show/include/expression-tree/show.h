// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_SHOW_H
#define EXPRESSION_TREE_SHOW_H

// A parsed tree as its reader sees it: each node with its class, a constant's
// value, the value its own evaluate gives, and a mark where the result wrapped
// or the divisor was zero; drawn into a sink as text, a line a node in
// pre-order, or as Graphviz DOT. Standard C++ alone, no input or output, so
// that the programs and the web page show the same trees and refuse the same.

#include <expression-tree/parse.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show {

// The most nodes a tree may have to be shown. Each node's evaluate walks its
// whole subtree, and a line is indented by its depth, so a chain of n nodes
// costs about n * n / 2 evaluate calls and as many levels of indentation;
// HACKING.md, "Showing a tree", has the times at this limit. A parse for
// showing records no more (its maxRecorded), so that a tree refused costs no
// more memory than its nodes.
inline constexpr std::size_t nodeLimit = 20'000;

// Why TREE is not shown, "tree too large to show: N nodes exceed the limit
// of L", or nothing when it is.
[[nodiscard]] std::optional<std::string> refusal(const expression_tree::ParsedTree& tree);

// What the node's result did beyond the ordinary: its operands' values, taken
// exactly, give a result outside 32 bits (+ - * negation, and -2147483648 / -1),
// or its divisor is zero (the result is 0).
enum class Mark : std::uint8_t { none, wrapped, dividedByZero };

// Each mark's words for people, as the text and DOT drawings say it, and its
// name for programs, as the JSON says it: indexed by Mark, the one home of both.
struct MarkFacts {
    std::string_view words; // "divided by zero"
    std::string_view name;  // "zero-divisor"
};
inline constexpr std::array marks = {
    MarkFacts{"", ""},
    MarkFacts{"wrapped", "wrapped"},
    MarkFacts{"divided by zero", "zero-divisor"},
};

[[nodiscard]] constexpr const MarkFacts& factsOf(Mark mark)
{
    return marks[static_cast<std::size_t>(mark)]; // NOLINT(*-constant-array-index): one a mark
}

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
    // Its operands' indices in the list, left first; as many as its kind's arity, the rest 0.
    std::array<std::size_t, 2> operands;
};

// The nodes of TREE in pre-order, the root first and a left operand before the
// right. TREE was parsed with Shape::record; without it, and for a tree that
// is refused, the list is empty. Calls every node's evaluate once, which
// recurses as deep as the node's subtree is high.
[[nodiscard]] std::vector<ShownNode> shownNodes(const expression_tree::ParsedTree& tree);

[[nodiscard]] std::string_view className(expression_tree::NodeKind kind); // "PlusExp", ...
[[nodiscard]] std::string_view markWords(Mark mark);                      // "wrapped", ...; "" for none
[[nodiscard]] std::string_view markName(Mark mark);                       // "zero-divisor", ...; "" for none

// How a number is written: in decimal, as 0x and 8 lowercase hexadecimal
// digits or 0b and 32 binary ones of its two's complement bits, or as the
// unsigned decimal of those bits.
enum class NumberFormat : std::uint8_t { decimal, hexadecimal, binary, unsignedDecimal };

[[nodiscard]] std::string numberText(std::int32_t value, NumberFormat format);

// The first node of TREE, in the order evaluation returns from them (the
// innermost first, a left operand before the right), whose result wrapped or
// whose divisor was zero, as marked in the drawings; TEXT is what TREE was
// parsed from. A negation of the literal 2147483648, which writes the least
// value, did not wrap here, though drawn as it evaluates. Each value is
// computed once from its operands', without recursion and without the
// nodes' evaluate. TREE was parsed with Shape::record; without a walk there
// is none.
struct Marked {
    std::size_t index; // in TREE's walk
    Mark mark;
};
[[nodiscard]] std::optional<Marked> firstMarked(const expression_tree::ParsedTree& tree, std::string_view text);

// Where a drawing goes, a piece at a time, so that a large one can leave as it is drawn.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    Sink(Sink&&) = delete;
    Sink& operator=(Sink&&) = delete;
    virtual ~Sink() = default;

    // Takes the next piece; false stops the drawing.
    virtual bool put(std::string_view piece) = 0;
};

// A sink that keeps the whole drawing.
class TextSink final : public Sink {
public:
    bool put(std::string_view piece) override
    {
        text.append(piece);
        return true;
    }

    std::string text;
};

// Box-drawing characters (UTF-8) or plain ASCII for the lines between nodes.
enum class Charset : std::uint8_t { ascii, unicode };

// Draws a tree a line at a time; one drawing may draw one tree after another.
class TextDrawing {
public:
    explicit TextDrawing(Charset characters, NumberFormat numbers = NumberFormat::decimal)
        : charset(characters), format(numbers)
    {
    }
    // Puts the line of NODE, the next of a shownNodes list, with its newline;
    // false when the sink stopped it.
    bool line(const ShownNode& node, Sink& sink);

private:
    Charset charset;
    NumberFormat format;
    // What the lines below the last one start with, a piece a level, and where each piece ends:
    // kept whole, so that a deep line costs one copy, not a piece a level.
    std::string prefix;
    std::vector<std::size_t> ends;
};

// The whole tree, a line a node; false when the sink stopped it.
bool text(std::span<const ShownNode> nodes, Charset charset, Sink& sink, NumberFormat format = NumberFormat::decimal);

// The tree as one Graphviz digraph named NAME, its nodes labelled as in text;
// false when the sink stopped it.
bool dot(std::span<const ShownNode> nodes, std::string_view name, Sink& sink,
         NumberFormat format = NumberFormat::decimal);

} // namespace show

#endif
