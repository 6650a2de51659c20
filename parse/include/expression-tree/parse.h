// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_PARSE_H
#define EXPRESSION_TREE_PARSE_H

#include <expression-tree/expression.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Expressions read from text, built as trees of the node classes.
//
// Grammar: decimal, hexadecimal and binary integer literals; binary + - * /
// with * and / above + and -, each left-associative; unary -, tighter than any
// binary operator and repeatable; parentheses; spaces and tabs between tokens.
//
// A decimal literal is at most 2147483647, or 2147483648 directly after a
// unary minus, so that -2147483648 can be written. It has no leading zero (C
// and the shells read 010 as octal). A hexadecimal literal is 0x or 0X and
// hexadecimal digits of either case, a binary one 0b or 0B and binary digits;
// either may have leading zeros, and gives the int of the bit pattern its
// value has, when that fits in 32 bits: 0xFFFFFFFF is -1, 0x80000000 the
// least value. Each operator becomes the node of its
// operation and each literal a ConstantExp; parentheses make no node, so -5 is
// NegativeExp(ConstantExp(5)).

// Where the compiler can tell, a reference that outlives the object it points
// into is a warning.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define EXPRESSION_TREE_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#if !defined(EXPRESSION_TREE_LIFETIMEBOUND)
#define EXPRESSION_TREE_LIFETIMEBOUND
#endif

namespace expression_tree {

// The tallest tree parse accepts unless told otherwise. Evaluation recurses
// once a level; this is about three quarters of the tallest chain that the
// smallest measured 8 MiB main-thread stack evaluates, ThreadSanitizer's
// (HACKING.md, "Stack depth per build", has the figures of each build).
inline constexpr std::size_t defaultMaxHeight = 50'000;

// No limit on the nodes a parse records.
inline constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

namespace internal {
class NodeArena;
struct Built;
} // namespace internal

class ParseContext;

// What a node of a parsed tree is. The node classes say nothing of themselves,
// so the parser records it for a caller who asks to walk the tree.
enum class NodeKind : std::uint8_t { constant, negative, plus, minus, multiply, divide };

// What a walker needs of each kind, in NodeKind's order.
struct NodeKindFacts {
    std::string_view className; // of the node class
    std::size_t arity;          // its operands
    bool divides;               // its right operand is a divisor, which may be zero
    // Its result from its operands' values taken exactly, without wrapping,
    // for a divisor that is not zero; unused operands are 0.
    std::int64_t (*exact)(std::int64_t left, std::int64_t right);
};

// NOLINTBEGIN(bugprone-easily-swappable-parameters): left and right are each operation's order.
inline constexpr std::array nodeKinds = {
    NodeKindFacts{"ConstantExp", 0, false, [](std::int64_t, std::int64_t) { return std::int64_t{0}; }},
    NodeKindFacts{"NegativeExp", 1, false, [](std::int64_t operand, std::int64_t) { return -operand; }},
    NodeKindFacts{"PlusExp", 2, false, [](std::int64_t left, std::int64_t right) { return left + right; }},
    NodeKindFacts{"MinusExp", 2, false, [](std::int64_t left, std::int64_t right) { return left - right; }},
    NodeKindFacts{"MultiplyExp", 2, false, [](std::int64_t left, std::int64_t right) { return left * right; }},
    NodeKindFacts{"DivideExp", 2, true, [](std::int64_t left, std::int64_t right) { return left / right; }},
};
// NOLINTEND(bugprone-easily-swappable-parameters)

[[nodiscard]] constexpr const NodeKindFacts& factsOf(NodeKind kind)
{
    return nodeKinds[static_cast<std::size_t>(kind)]; // NOLINT(*-constant-array-index): one a kind
}

// One node of a walked tree, as the parser built it.
struct TreeNode {
    NodeKind kind;
    std::int32_t constant; // a constant's value; 0 for the others
    const ValueExp* node;  // the node itself, whose evaluate gives its subtree's value
    // Indices in the walk: a negation's operand is the first, a binary node's
    // left and right operands are both; a constant has none.
    std::array<std::size_t, 2> operands;
    // The bytes [begin, end) of the text the node was built from, its first
    // token to its last: its operands' parentheses are in it, its own are not,
    // so that the span parsed alone gives the same subtree (but for the literal
    // 2147483648, which stands only after a minus).
    std::size_t begin;
    std::size_t end;
};

// Whether a parse records the tree's shape for walking; one that does not pays nothing for it.
enum class Shape : bool { skip, record };

// A tree built from text. It owns its nodes and frees them all, without
// recursion, when it goes.
class ParsedTree {
public:
    // A moved-from tree has no nodes, and no root to evaluate; it may be destroyed or assigned to.
    ParsedTree(ParsedTree&& other) noexcept;
    ParsedTree& operator=(ParsedTree&& other) noexcept;
    ParsedTree(const ParsedTree&) = delete;
    ParsedTree& operator=(const ParsedTree&) = delete;
    ~ParsedTree();

    [[nodiscard]] const ValueExp& root() const EXPRESSION_TREE_LIFETIMEBOUND { return *top; }
    // The root's evaluate: the node classes' own arithmetic.
    [[nodiscard]] std::int32_t evaluate() const { return root().evaluate(); }
    [[nodiscard]] std::size_t size() const { return nodes; }        // nodes
    [[nodiscard]] std::size_t height() const { return treeHeight; } // nodes on the longest path from the root
    // With Shape::record, every node in the order it was built, each after its
    // operands and the root last; empty otherwise, and empty for a tree of more
    // nodes than the parse was asked to record.
    [[nodiscard]] const std::vector<TreeNode>& walk() const EXPRESSION_TREE_LIFETIMEBOUND { return shape; }

private:
    friend class ParseContext;
    friend class ParseResult;

    ParsedTree();

    // For the parse that builds it: the arena to build in, made if the tree
    // has none, and the walk to record in, both emptied of any last tree.
    internal::NodeArena& start();
    void makeArena();
    std::vector<TreeNode>& recording() { return shape; }
    // The parse built this tree.
    void hold(const internal::Built& built) noexcept;
    // The parse stopped: the nodes it built go.
    void drop() noexcept;

    std::unique_ptr<internal::NodeArena> arena; // where the nodes live
    const ValueExp* top = nullptr;
    std::size_t nodes = 0;
    std::size_t treeHeight = 0;
    std::vector<TreeNode> shape;
};

// Where the text stops being an expression, and why. The messages, each at
// the offset of the byte it names unless it says otherwise:
//   unexpected character 'x'      a printable ASCII byte, other than a space, that starts no token
//   unexpected character '−' (U+2212); type - for minus
//                                 a character of UTF-8, at its first byte, with its code point
//                                 (four hex digits or more); for a look-alike, what to type:
//                                 U+2212 and U+2013 "; type - for minus", U+00D7 "; type * for
//                                 times", U+00F7 "; type / for division", U+00A0 "; type a space"
//   unexpected character U+202E   the same for a C1 control, or a character that shows nothing
//                                 or reorders the text around it, named by its code point alone
//   unexpected byte 0x0a          any other byte but space and tab (two lowercase hex digits),
//                                 and a byte that starts no valid character of UTF-8
//   expected an operand           where an operand must start: at the start, after an
//                                 operator or '(', or at the end of the text after one
//   expected an operator          an operand right after an operand
//   expected an operator or ')'   the same inside parentheses
//   expected ')'                  the text ends inside parentheses; at the end of the text
//   unmatched ')'
//   number out of range           at the literal's first digit (the 0 of 0x)
//   leading zero in a number      at the literal's first digit
//   expected a hexadecimal digit  after 0x, at the byte that is none
//   expected a binary digit       after 0b, the same
//   digit '2' in a binary number  at the digit
//   empty expression              nothing but spaces and tabs; at offset 0
//   tree too high: height H exceeds the limit of L
//                                 H is L + 1; at the operator (or literal) of the first node
//                                 built higher than L
// The text is read left to right and the first error met wins. A node is
// built when the token after its last operand is read, once that token has
// been found where it may stand, or at the end of the text.
struct ParseError {
    std::size_t offset; // in bytes from the start of the text
    std::string message;
};

// Either a tree or the error that stopped the parse.
class ParseResult {
public:
    [[nodiscard]] bool hasTree() const { return parsed.size() != 0; }
    explicit operator bool() const { return hasTree(); }
    // tree() only when hasTree() (otherwise it is empty, without a root), error() only when not.
    [[nodiscard]] const ParsedTree& tree() const& EXPRESSION_TREE_LIFETIMEBOUND { return parsed; }
    // By value, so that a tree taken from a temporary result outlives it.
    [[nodiscard]] ParsedTree tree() && { return std::move(parsed); }
    [[nodiscard]] const ParseError& error() const EXPRESSION_TREE_LIFETIMEBOUND { return failure; }

private:
    friend class ParseContext;

    ParseResult() = default;

    // For the parse that gives it: the tree to build, and the error to record
    // when it stops; forget() leaves neither.
    ParsedTree& building() { return parsed; }
    void fail(std::size_t offset, std::string message);
    void forget() noexcept;

    ParsedTree parsed;
    ParseError failure{};
};

// The bytes a text parsed in place must have after it, in the same buffer:
// the scanner's read past a text's end, and what a caller leaves for it.
inline constexpr std::size_t inPlacePadding = 16;

// A text parsed where it lies, and how: the first textSize bytes of the
// bufferSize bytes at buffer, which hold inPlacePadding initialised bytes
// after the text; the limits as parse() below takes them.
struct InPlace {
    char* buffer = nullptr;
    std::size_t bufferSize = 0;
    std::size_t textSize = 0;
    std::size_t maxHeight = defaultMaxHeight;
    Shape shape = Shape::skip;
    std::size_t maxRecorded = unlimited;
};

// What a caller that parses text after text keeps from one parse to the
// next, so that a parse allocates only for a text longer or more deeply
// nested than any before it: the parser's stacks and copy of the text, and
// the result with its tree's first block of nodes. A parse that throws
// std::bad_alloc leaves the context sound, its result empty, with nothing of
// the failed parse: the next parse starts as if none had failed. Each context
// serves one thread at a time.
class ParseContext {
public:
    ParseContext();
    ParseContext(ParseContext&& other) noexcept;
    ParseContext& operator=(ParseContext&& other) noexcept;
    ParseContext(const ParseContext&) = delete;
    ParseContext& operator=(const ParseContext&) = delete;
    ~ParseContext();

    // Parses TEXT as parse() below does, into the context's own result, which
    // the next parse replaces. A tree taken from it by std::move(result).tree()
    // is the caller's to keep.
    [[nodiscard]] ParseResult& parse(std::string_view text, std::size_t maxHeight = defaultMaxHeight,
                                     Shape shape = Shape::skip,
                                     std::size_t maxRecorded = unlimited) EXPRESSION_TREE_LIFETIMEBOUND;

    // The same for TEXT, read where it is, without a copy: the parse reads
    // the padding after it, and overwrites its first byte, the one right after
    // the text. A text with less padding is copied first.
    [[nodiscard]] ParseResult& parseInPlace(const InPlace& text) EXPRESSION_TREE_LIFETIMEBOUND;

private:
    ParseResult& parsePadded(std::string_view text, std::size_t maxHeight, Shape shape, std::size_t maxRecorded);
    // A short text that parses, without the workspace: false to leave it to read().
    bool readQuickly(std::string_view text, std::size_t maxHeight);
    template <Shape shape>
    void read(std::string_view text, std::size_t maxHeight, std::size_t maxRecorded);
    // After running out of memory: no tree, no error, and no long text's storage.
    void forget() noexcept;

    struct Workspace;
    std::unique_ptr<Workspace> workspace;
    ParseResult result;
};

// Parses the whole of TEXT. Any sequence of bytes gives a tree or an error;
// the only exception is std::bad_alloc. A tree higher than MAX_HEIGHT is an error.
// With Shape::record, a tree of more than MAX_RECORDED nodes is built but not
// walked: recording stops there, so that a caller who would refuse to show it
// pays for no more than its nodes. Each call sets up what a ParseContext keeps.
[[nodiscard]] ParseResult parse(std::string_view text, std::size_t maxHeight = defaultMaxHeight,
                                Shape shape = Shape::skip, std::size_t maxRecorded = unlimited);

// Whether TEXT is valid UTF-8 with no control but the tab and no character
// that the messages name by code point alone: text a terminal shows as it
// stands, each character where a count of characters puts it, so that a caret
// can be drawn under an error's offset.
[[nodiscard]] bool isPlainText(std::string_view text);

// Whether an operand may start at BYTE: a digit, '(' or '-' starts one, and a
// space or a tab may stand before one.
[[nodiscard]] bool startsOperand(char byte);

} // namespace expression_tree

#endif
