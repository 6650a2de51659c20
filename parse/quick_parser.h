// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_QUICK_PARSER_H
#define EXPRESSION_TREE_QUICK_PARSER_H

// The quick parser: a short text that parses, read in one pass through the
// scanner's tables of what each byte means, with none of the full parser's
// checks and no offsets. Such a text's nodes fit the arena's first block and
// no tree of it can pass the height limit, so nothing needs checking but the
// grammar. Each level of parentheses is a sum of products, so a node is built
// as soon as its operands are whole, with no stack of pending operators. On
// anything unusual (an error, a hexadecimal or binary literal, 2^31, deep
// parentheses) it gives up, and the full parser reads the text from the
// start: every message and every limit is the full parser's.

#include "node_arena.h"
#include "operators.h"
#include "precedence_parser.h"
#include "scanner.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace expression_tree::internal {

class QuickParser {
public:
    // The longest text it takes: one whose every node fits the arena's first block.
    static constexpr std::size_t longestText = NodeArena::firstBlockNodes;

    // Whether a text of SIZE bytes may be tried here under MAXHEIGHT. A node
    // takes at least a byte of text, so no tree of it is taller than SIZE.
    static constexpr bool suits(std::size_t size, std::size_t maxHeight)
    {
        return size <= longestText && size <= maxHeight;
    }

    // Builds the tree of TEXT, which suits() and which textPadding bytes
    // follow, in ARENA: false to give up, leaving what it built for the
    // arena's next reset.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-bounds-constant-array-index):
    // the arena's free bytes hold every node of the text; the levels are checked at each '('.
    // One function, as the full parser's, so that its state stays in registers.
    // NOLINTNEXTLINE(readability-function-cognitive-complexity)
    [[gnu::always_inline]] static bool read(std::string_view text, NodeArena& arena, Built& built)
    {
        const char* cursor = text.data();
        std::byte* free = arena.resetWhole(text.size()).data();
        std::size_t nodes = 0;
        const auto make = [&]<typename Node, typename... Operands>(Operands... operands) {
            const ValueExp* node = NodeArena::build<Node>(free, operands...);
            free += sizeof(Node);
            ++nodes;
            return node;
        };
        // The node of the binary operator in row ROW over LEFT and RIGHT.
        const auto combined = [&](std::uint8_t row, const Operand& left, const Operand& right) {
            const ValueExp* node = buildRow(row, free, left.node, right.node);
            free += binaryNodeBytes;
            ++nodes;
            return Operand{node, std::max(left.height, right.height) + 1};
        };

        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each level is cleared as it is entered
        std::array<Level, deepestNesting> levels;
        Level* const outermost = levels.data();
        Level* const innermost = outermost + deepestNesting - 1;
        Level* level = outermost; // the innermost open
        *level = {};
        std::uint32_t prefixes = 0; // before the operand being read, kept in its level only across a group
        while (true) {
            bytes::Meaning meaning = meaningAt<true>(cursor);
            while (meaning.kind != TokenKind::number) {
                if (meaning.kind == TokenKind::prefix) {
                    ++prefixes;
                } else if (meaning.kind == TokenKind::open && level != innermost) {
                    level->prefixes = std::exchange(prefixes, 0);
                    *++level = {};
                } else {
                    return false;
                }
                ++cursor;
                meaning = meaningAt<true>(cursor);
            }
            const std::optional<std::int32_t> value = literal(cursor);
            if (!value) [[unlikely]] {
                return false;
            }
            Operand whole{make.template operator()<ConstantExp>(*value), 1};
            while (true) {
                // Whole: its prefix operators, then the product it ends.
                for (; prefixes > 0; --prefixes) {
                    whole = {make.template operator()<Negation>(whole.node), whole.height + 1};
                }
                if (level->product.node != nullptr) {
                    whole = combined(level->productRow, level->product, whole);
                }
                // Every token after an operand is a byte: an operator, ')' or the NUL byte after the text.
                meaning = meaningAt<false>(cursor);
                ++cursor;
                if (meaning.kind == TokenKind::product) {
                    level->product = whole;
                    level->productRow = meaning.value;
                    break;
                }
                // Any other token ends the term.
                if (level->sum.node != nullptr) {
                    whole = combined(level->sumRow, level->sum, whole);
                }
                if (meaning.kind == TokenKind::sum) {
                    *level = {whole, {}, meaning.value, 0, 0};
                    break;
                }
                if (meaning.kind == TokenKind::close && level != outermost) {
                    --level; // whose operand WHOLE is
                    prefixes = level->prefixes;
                    continue;
                }
                if (meaning.kind == TokenKind::end && cursor == text.data() + text.size() + 1 && level == outermost) {
                    built = {whole.node, whole.height, nodes};
                    return true;
                }
                return false;
            }
        }
    }
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-bounds-constant-array-index)

private:
    // Deeper parentheses are left to the full parser, which has no such limit.
    static constexpr std::size_t deepestNesting = 64;

    // A count stands for the prefix operators before an operand while there is one kind of them.
    static_assert(std::tuple_size_v<PrefixOperators> == 1);
    using Negation = std::tuple_element_t<0, PrefixOperators>::Node;

    // A level of parentheses, or the text outside them: the terms so far,
    // summed; the factors so far of the term being read, multiplied; and,
    // while a group inside it is open, the prefix operators before that
    // group. No node before the first.
    struct Level {
        Operand sum;
        Operand product;
        std::uint8_t sumRow;     // in binaryOperators
        std::uint8_t productRow; // the same
        std::uint32_t prefixes;
    };

    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): the text's padding bounds every read.

    // The meaning of the byte at CURSOR, moved past the blanks before it: the
    // usual one costs no branch, more are rare.
    template <bool atOperand>
    [[gnu::always_inline]] static bytes::Meaning meaningAt(const char*& cursor)
    {
        const auto meaning = [](char byte) { return atOperand ? bytes::atOperand(byte) : bytes::afterAnOperand(byte); };
        cursor += bytes::skipped(*cursor);
        if (const bytes::Meaning first = meaning(*cursor); first.kind != TokenKind::other || !bytes::isBlank(*cursor))
            [[likely]] {
            return first;
        }
        while (bytes::isBlank(*cursor)) {
            ++cursor;
        }
        return meaning(*cursor);
    }

    // The value of the decimal literal at CURSOR, which it moves past it;
    // nothing where the full parser must judge it: a leading zero, more
    // digits than any value has, 2^31 and above.
    [[gnu::always_inline]] static std::optional<std::int32_t> literal(const char*& cursor)
    {
        constexpr std::uint64_t decimal = 10;
        const char* const start = cursor;
        const digits::Run run = digits::run(start);
        std::uint64_t value = run.value;
        cursor = start + run.count;
        if (run.count == digits::most) [[unlikely]] {
            for (; bytes::isDigit(*cursor); ++cursor) {
                if (cursor - start == digits::mostDecimal) {
                    return std::nullopt;
                }
                value = value * decimal + static_cast<std::uint64_t>(*cursor - '0');
            }
        }
        // Tested at once, not in turn: a literal's first digit is 0 often enough that a test of it mispredicts.
        const unsigned leadingZero = static_cast<unsigned>(*start == '0') & static_cast<unsigned>(run.count > 1);
        if ((leadingZero | static_cast<unsigned>(value >= maxMagnitude)) != 0) [[unlikely]] {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
};

} // namespace expression_tree::internal

#endif
