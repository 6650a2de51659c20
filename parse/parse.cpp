// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What parse.h declares: the context a parse runs in, the tree and result it
// gives, and the words of its errors.

#include "node_arena.h"
#include "precedence_parser.h"
#include "scanner.h"

#include "expression-tree/parse.h"

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace expression_tree {

namespace {

using internal::Expected;
using internal::Problem;
using internal::Stop;
using internal::Token;
using internal::TokenKind;

// Visible ASCII is quoted as it stands; the space, control bytes and everything above '~' are
// given as two hex digits. The parameter is unsigned so that a byte above 127 can't index the
// digits with a negative value. Byte 31 gives 31 / 16 = 1 and 31 % 16 = 15, so "0x1f".
std::string unexpected(unsigned char byte)
{
    constexpr unsigned char firstPrintable = '!';
    constexpr unsigned char lastPrintable = '~';
    if (byte >= firstPrintable && byte <= lastPrintable) {
        return std::string("unexpected character '").append(1, static_cast<char>(byte)).append("'");
    }
    constexpr std::string_view hex = "0123456789abcdef";
    return std::string("unexpected byte 0x").append(1, hex[byte / hex.size()]).append(1, hex[byte % hex.size()]);
}

std::string misplaced(const Token& token, Expected expected)
{
    // Tested first, so a byte that begins no token is named whatever was expected there.
    if (token.kind == TokenKind::other) {
        return unexpected(static_cast<unsigned char>(token.value));
    }
    // Only where an operand could stand is the zero itself at fault; after an operand, the same
    // token falls through to "expected an operator".
    if (token.kind == TokenKind::leadingZero && expected == Expected::operand) {
        return "leading zero in a number";
    }
    switch (expected) {
    case Expected::operand: return "expected an operand";
    case Expected::operatorOrEnd: return "expected an operator";
    case Expected::operatorOrClose: return "expected an operator or ')'";
    }
    return {};
}

// The words of each error, as parse.h lists them.
std::string message(const Stop& stop, std::size_t maxHeight)
{
    switch (stop.problem) {
    case Problem::empty: return "empty expression";
    case Problem::misplaced: return misplaced(stop.token, stop.expected);
    case Problem::noClose: return "expected ')'";
    case Problem::unmatched: return "unmatched ')'";
    case Problem::range: return "number out of range";
    case Problem::tooHigh:
        // The height that failed is exactly one over the limit: both operands had passed the same
        // check, so their parent can exceed it by no more than one.
        return "tree too high: height " + std::to_string(maxHeight + 1) + " exceeds the limit of " +
               std::to_string(maxHeight);
    }
    return {};
}

// Each node was recorded after its operands, so a stack of the nodes not yet
// taken as operands finds them.
void linkOperands(std::vector<TreeNode>& nodes)
{
    // For 1-2*3 the record is 1, 2, 3, *, - at indices 0 to 4. The product takes 2 and 1, leaving
    // 0 and 3 waiting; the difference takes those, and only the root, 4, is left. A record with
    // nodes missing would pop an empty stack, so it must be complete.
    std::vector<std::size_t> waiting;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        TreeNode& node = nodes[index];
        // Counts down because the last operand recorded is on top, so the right one comes off
        // before the left.
        for (std::size_t operand = factsOf(node.kind).arity; operand-- > 0;) {
            node.operands.at(operand) = waiting.back();
            waiting.pop_back();
        }
        waiting.push_back(index);
    }
}

} // namespace

ParsedTree::ParsedTree() = default;
// Moving the arena's pointer leaves its blocks where they are, so the root and the links between
// nodes stay valid. The other members are exchanged so that the source reads as an empty tree, not
// one pointing into an arena it gave away.
ParsedTree::ParsedTree(ParsedTree&& other) noexcept
    : arena(std::move(other.arena)), top(std::exchange(other.top, nullptr)), nodes(std::exchange(other.nodes, 0)),
      treeHeight(std::exchange(other.treeHeight, 0)), shape(std::exchange(other.shape, {}))
{
}

ParsedTree& ParsedTree::operator=(ParsedTree&& other) noexcept
{
    // Self-assignment keeps the tree too: it goes into the local, and the swaps bring it back.
    ParsedTree taken(std::move(other)); // takes what this tree held, and frees it
    std::swap(arena, taken.arena);
    std::swap(top, taken.top);
    std::swap(nodes, taken.nodes);
    std::swap(treeHeight, taken.treeHeight);
    std::swap(shape, taken.shape);
    return *this;
}

// The arena frees the nodes, without recursion and without a call a node.
ParsedTree::~ParsedTree() = default;

inline internal::NodeArena& ParsedTree::start()
{
    // Emptied before anything is allocated, so that running out of memory later can't leave a root
    // whose nodes are gone.
    top = nullptr;
    nodes = 0;
    treeHeight = 0;
    shape.clear();
    if (!arena) [[unlikely]] {
        makeArena();
    }
    return *arena;
}

// New, or the last tree was taken.
void ParsedTree::makeArena() { arena = std::make_unique<internal::NodeArena>(); }

void ParsedTree::hold(const internal::Built& built) noexcept
{
    // The root is borrowed from the arena that start() returned, and lasts until that arena is
    // reset or freed.
    top = built.root;
    nodes = built.nodes;
    treeHeight = built.height;
}

void ParsedTree::drop() noexcept
{
    top = nullptr;
    nodes = 0;
    treeHeight = 0;
    shape.clear();
    // Null once the tree has been moved from. A reset for size 0 allocates nothing: it keeps at
    // most the first block, which suits noexcept.
    if (arena) {
        static_cast<void>(arena->reset(0)); // frees the nodes built so far
    }
}

void ParseResult::fail(std::size_t offset, std::string message)
{
    parsed.drop();
    failure.offset = offset;
    failure.message = std::move(message);
}

void ParseResult::forget() noexcept
{
    parsed.drop();
    failure = {};
}

struct ParseContext::Workspace {
    internal::PaddedText text;
    internal::Stacks stacks;
};

// Defaulted below the definition of Workspace, since destroying the pointer needs the complete
// type. A move leaves the source without a workspace, which the parse methods make anew.
ParseContext::ParseContext() : workspace(std::make_unique<Workspace>()) {}
ParseContext::ParseContext(ParseContext&& other) noexcept = default;
ParseContext& ParseContext::operator=(ParseContext&& other) noexcept = default;
ParseContext::~ParseContext() = default;

// The parse itself, inlined into parsePadded once for each shape.
template <Shape shape>
[[gnu::always_inline]] inline void ParseContext::read(std::string_view text, std::size_t maxHeight,
                                                      std::size_t maxRecorded)
{
    ParsedTree& tree = result.building();
    internal::Parser<shape> parser({maxHeight, maxRecorded}, tree.start(), tree.recording());
    if (parser.read(text, workspace->stacks)) [[likely]] {
        tree.hold(parser.tree());
        if constexpr (shape == Shape::record) {
            // Past maxRecorded the record is incomplete and can't be linked, but the tree itself
            // still stands. With a limit of 3, 1+2 is recorded and -1+2, with four nodes, is not.
            if (parser.overflowed()) {
                tree.recording() = {}; // its storage too
            } else {
                linkOperands(tree.recording());
            }
        }
    } else {
        const Stop stop = parser.stop(); // a copy, so that nothing of the parser escapes
        // The message is built before fail() is entered, so running out of memory for it is
        // handled by the catch in parsePadded.
        result.fail(stop.token.offset, message(stop, maxHeight));
    }
}

// Inlined into both callers, so that a line costs no call more than its parse.
[[gnu::always_inline]] inline ParseResult& ParseContext::parsePadded(std::string_view text, std::size_t maxHeight,
                                                                     Shape shape, std::size_t maxRecorded)
{
    try {
        // Turns the run-time choice into a template argument, so that a parse without a record
        // carries no code for one.
        if (shape == Shape::skip) [[likely]] {
            read<Shape::skip>(text, maxHeight, maxRecorded);
        } else {
            read<Shape::record>(text, maxHeight, maxRecorded);
        }
    } catch (const std::bad_alloc&) {
        forget();
        throw;
    }
    // Only now, since the text read may lie in this storage.
    workspace->text.trim();
    workspace->stacks.trim();
    return result;
}

ParseResult& ParseContext::parse(std::string_view text, std::size_t maxHeight, Shape shape, std::size_t maxRecorded)
{
    if (!workspace) {
        workspace = std::make_unique<Workspace>(); // moved from
    }
    std::string_view copied;
    try {
        // Caught here as well because parsePadded has not been entered yet; otherwise the last
        // parse's result would outlive the failure.
        copied = workspace->text.copy(text);
    } catch (const std::bad_alloc&) {
        forget();
        throw;
    }
    return parsePadded(copied, maxHeight, shape, maxRecorded);
}

ParseResult& ParseContext::parseInPlace(char* buffer, std::size_t bufferSize, std::size_t textSize,
                                        std::size_t maxHeight, Shape shape, std::size_t maxRecorded)
{
    // The first test guards the subtraction, which is unsigned: a buffer of 3 with a text of 5
    // would wrap to a huge amount of room. Without enough padding the text is copied instead, and
    // the buffer is left unwritten.
    if (bufferSize < textSize || bufferSize - textSize < inPlacePadding) [[unlikely]] {
        return parse({buffer, textSize}, maxHeight, shape, maxRecorded);
    }
    if (!workspace) {
        workspace = std::make_unique<Workspace>(); // moved from
    }
    const std::span<char> padded(buffer, textSize + inPlacePadding);
    // Overwrites the caller's byte after the text, and it is not put back.
    padded[textSize] = '\0'; // where the scanner finds the end
    return parsePadded({buffer, textSize}, maxHeight, shape, maxRecorded);
}

void ParseContext::forget() noexcept
{
    // Both callers have made sure of the workspace before they can get here.
    result.forget();
    workspace->text.trim();
    workspace->stacks.trim();
}

ParseResult parse(std::string_view text, std::size_t maxHeight, Shape shape, std::size_t maxRecorded)
{
    ParseContext context;
    // The context's result is a member returned by reference, so it must be moved out before the
    // context is destroyed; the nodes go with it, as the tree owns their arena.
    return std::move(context.parse(text, maxHeight, shape, maxRecorded));
}

bool startsOperand(char byte)
{
    // Classified as at the start of an operand, so '-' counts as a negation. A blank is accepted
    // since it may come before one.
    const TokenKind kind = internal::bytes::atOperand(byte).kind;
    return kind == TokenKind::number || kind == TokenKind::negate || kind == TokenKind::open ||
           internal::bytes::isBlank(byte);
}

} // namespace expression_tree
