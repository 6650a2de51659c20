// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What parse.h declares: the context a parse runs in, the tree and result it
// gives, and the words of its errors.

#include "node_arena.h"
#include "precedence_parser.h"
#include "quick_parser.h"
#include "scanner.h"

#include "expression-tree/parse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// The character of UTF-8 that starts at BYTES: its code point and its length
// in bytes, or a length of 0 where no valid one does (a stray or overlong
// byte, a surrogate, beyond U+10FFFF, cut short).
struct Decoded {
    char32_t point;
    std::size_t length;
};

// What a byte that leads a character of two bytes or more says: the
// character's length, the range its second byte must lie in, and the lead's own bits.
struct Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
    unsigned char bits;
};

// The well-formed sequences, as Unicode tables them: no shorter form
// (0xe0, 0xf0), no surrogate (0xed), nothing past U+10FFFF (0xf4).
struct Leads {
    unsigned char first;
    unsigned char last;
    Lead lead;
};
constexpr std::array<Leads, 8> wellFormed = {{
    {0xc2, 0xdf, {2, 0x80, 0xbf, 0x1f}},
    {0xe0, 0xe0, {3, 0xa0, 0xbf, 0x0f}},
    {0xe1, 0xec, {3, 0x80, 0xbf, 0x0f}},
    {0xed, 0xed, {3, 0x80, 0x9f, 0x0f}},
    {0xee, 0xef, {3, 0x80, 0xbf, 0x0f}},
    {0xf0, 0xf0, {4, 0x90, 0xbf, 0x07}},
    {0xf1, 0xf3, {4, 0x80, 0xbf, 0x07}},
    {0xf4, 0xf4, {4, 0x80, 0x8f, 0x07}},
}};

// Each byte's Lead; a length of 0 for one that leads nothing.
constexpr std::array<Lead, 256> leads = [] {
    std::array<Lead, 256> table{};
    for (const Leads& range : wellFormed) {
        for (std::size_t lead = range.first; lead <= range.last; ++lead) {
            table.at(lead) = range.lead;
        }
    }
    return table;
}();

Decoded decode(std::string_view bytes)
{
    constexpr unsigned char continuationMark = 0x80;
    constexpr unsigned char continuationBits = 0x3f;
    constexpr unsigned shift = 6;
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    if (byte(0) < continuationMark) {
        return {byte(0), 1};
    }
    const Lead& form = leads.at(byte(0));
    if (form.length == 0 || bytes.size() < form.length || byte(1) < form.low || byte(1) > form.high) {
        return {0, 0};
    }
    char32_t point = byte(0) & form.bits;
    for (std::size_t index = 1; index < form.length; ++index) {
        if ((byte(index) & ~continuationBits) != continuationMark) {
            return {0, 0};
        }
        point = (point << shift) | (byte(index) & continuationBits);
    }
    return {point, form.length};
}

// A character that shows nothing in quotes, or changes how the text around it
// is shown: the C1 controls, the marks and isolates of bidirectional text, the
// separators of lines, and the invisible spaces and joiners. It is named by its
// code point alone, so that a message never sends a terminal a control.
bool invisible(char32_t point)
{
    constexpr std::array<std::pair<char32_t, char32_t>, 12> ranges = {{
        {0x80, 0x9f},
        {0xad, 0xad},
        {0x61c, 0x61c},
        {0x180e, 0x180e},
        {0x200b, 0x200f},
        {0x2028, 0x202e},
        {0x2060, 0x2064},
        {0x2066, 0x206f},
        {0xfeff, 0xfeff},
        {0xfff9, 0xfffb},
        {0xe0001, 0xe0001},
        {0xe0020, 0xe007f},
    }};
    return std::any_of(ranges.begin(), ranges.end(),
                       [point](const auto& range) { return point >= range.first && point <= range.second; });
}

// What to type instead of a character that looks like an operator or a blank.
std::string_view lookAlike(char32_t point)
{
    switch (point) {
    case U'\u00a0': return "; type a space";
    case U'\u2212':
    case U'\u2013': return "; type - for minus";
    case U'\u00d7': return "; type * for times";
    case U'\u00f7': return "; type / for division";
    default: return {};
    }
}

// "U+2212": four hexadecimal digits at least, as Unicode writes code points.
std::string codePoint(char32_t point)
{
    constexpr std::string_view hex = "0123456789ABCDEF";
    constexpr std::size_t fewest = 4;
    constexpr unsigned digitBits = 4;
    std::string digits;
    for (char32_t rest = point; rest != 0 || digits.size() < fewest; rest >>= digitBits) {
        digits.insert(digits.begin(), hex[rest % hex.size()]);
    }
    return "U+" + digits;
}

// The byte at the start of REST, which starts no token.
std::string unexpected(std::string_view rest)
{
    constexpr unsigned char firstPrintable = '!';
    constexpr unsigned char lastPrintable = '~';
    const auto byte = static_cast<unsigned char>(rest.front());
    if (byte >= firstPrintable && byte <= lastPrintable) {
        return std::string("unexpected character '").append(1, static_cast<char>(byte)).append("'");
    }
    if (const Decoded character = decode(rest); character.length > 1) {
        if (invisible(character.point)) {
            return "unexpected character " + codePoint(character.point);
        }
        return std::string("unexpected character '")
            .append(rest.substr(0, character.length))
            .append("' (")
            .append(codePoint(character.point))
            .append(")")
            .append(lookAlike(character.point));
    }
    constexpr std::string_view hex = "0123456789abcdef";
    return std::string("unexpected byte 0x").append(1, hex[byte / hex.size()]).append(1, hex[byte % hex.size()]);
}

std::string misplaced(std::string_view text, const Token& token, Expected expected)
{
    if (token.kind == TokenKind::other) {
        return unexpected(text.substr(token.offset));
    }
    if (token.kind == TokenKind::leadingZero && expected == Expected::operand) {
        return "leading zero in a number";
    }
    if (token.kind == TokenKind::badDigit && expected == Expected::operand) {
        constexpr std::uint64_t lowByte = 0xFF;
        switch (static_cast<internal::Fault>(token.value & lowByte)) {
        case internal::Fault::noHexadecimalDigit: return "expected a hexadecimal digit";
        case internal::Fault::noBinaryDigit: return "expected a binary digit";
        case internal::Fault::notBinary:
            return std::string("digit '")
                .append(1, static_cast<char>(token.value >> internal::faultByteShift))
                .append("' in a binary number");
        }
    }
    switch (expected) {
    case Expected::operand: return "expected an operand";
    case Expected::operatorOrEnd: return "expected an operator";
    case Expected::operatorOrClose: return "expected an operator or ')'";
    }
    return {};
}

// The words of each error, as parse.h lists them.
std::string message(std::string_view text, const Stop& stop, std::size_t maxHeight)
{
    switch (stop.problem) {
    case Problem::empty: return "empty expression";
    case Problem::misplaced: return misplaced(text, stop.token, stop.expected);
    case Problem::noClose: return "expected ')'";
    case Problem::unmatched: return "unmatched ')'";
    case Problem::range: return "number out of range";
    case Problem::tooHigh:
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

// Inlined into the parse, whose last step it is.
[[gnu::always_inline]] inline void ParsedTree::hold(const internal::Built& built) noexcept
{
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

[[gnu::always_inline]] inline bool ParseContext::readQuickly(std::string_view text, std::size_t maxHeight)
{
    internal::Built built{};
    if (!internal::QuickParser::suits(text.size(), maxHeight) ||
        !internal::QuickParser::read(text, result.building().start(), built)) [[unlikely]] {
        return false;
    }
    result.building().hold(built);
    return true;
}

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
            if (parser.overflowed()) {
                tree.recording() = {}; // its storage too
            } else {
                linkOperands(tree.recording());
            }
        }
    } else {
        const Stop stop = parser.stop(); // a copy, so that nothing of the parser escapes
        result.fail(stop.token.offset, message(text, stop, maxHeight));
    }
}

// Inlined into both callers, so that a line costs no call more than its parse.
[[gnu::always_inline]] inline ParseResult& ParseContext::parsePadded(std::string_view text, std::size_t maxHeight,
                                                                     Shape shape, std::size_t maxRecorded)
{
    try {
        if (shape == Shape::skip) [[likely]] {
            if (readQuickly(text, maxHeight)) [[likely]] {
                return result; // its text is too short for a storage to trim
            }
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

ParseResult& ParseContext::parseInPlace(const InPlace& text)
{
    if (text.bufferSize < text.textSize || text.bufferSize - text.textSize < inPlacePadding) [[unlikely]] {
        return parse({text.buffer, text.textSize}, text.maxHeight, text.shape, text.maxRecorded);
    }
    if (!workspace) {
        workspace = std::make_unique<Workspace>(); // moved from
    }
    const std::span<char> padded(text.buffer, text.textSize + inPlacePadding);
    padded[text.textSize] = '\0'; // where the scanner finds the end
    return parsePadded({text.buffer, text.textSize}, text.maxHeight, text.shape, text.maxRecorded);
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

bool isPlainText(std::string_view text)
{
    constexpr char32_t space = 0x20;
    constexpr char32_t del = 0x7f;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded character = decode(text.substr(at));
        if (character.length == 0 || (character.point < space && character.point != '\t') || character.point == del ||
            invisible(character.point)) {
            return false;
        }
        at += character.length;
    }
    return true;
}

bool startsOperand(char byte)
{
    const TokenKind kind = internal::bytes::atOperand(byte).kind;
    return kind == TokenKind::number || kind == TokenKind::prefix || kind == TokenKind::open ||
           internal::bytes::isBlank(byte);
}

} // namespace expression_tree
