// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_PRECEDENCE_PARSER_H
#define EXPRESSION_TREE_PRECEDENCE_PARSER_H

// The precedence parser: it reads the scanner's tokens and builds the tree in
// the node arena. Operands and pending operators wait on two explicit stacks,
// so that no depth of nesting recurses; they grow with the nesting they hold.
// An error is only recorded where it stops the parse: its words are made by
// the caller, which keeps strings off the path of a valid text.

#include "growable.h"
#include "node_arena.h"
#include "operators.h"
#include "scanner.h"

#include "expression-tree/parse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace expression_tree::internal {

struct Operand {
    const ValueExp* node;
    std::size_t height;
};

// The same, with the bytes it spans, parentheses around it included, for a
// parse that records the shape.
struct SpannedOperand : Operand {
    std::size_t begin;
    std::size_t end;
};

struct Pending {
    Binding binding;
    std::uint8_t row;   // an operator's, in binaryOperators or prefixOperators by its binding
    std::size_t offset; // of its token: where its node is reported if too high
};

// The parser's stacks, kept from parse to parse.
struct Stacks {
    Growable<Operand> operands;
    Growable<SpannedOperand> spannedOperands;
    Growable<Pending> operators;

    void trim()
    {
        operands.trim();
        spannedOperands.trim();
        operators.trim();
    }
};

// What the parser expects where it found a token that cannot stand there.
enum class Expected : std::uint8_t { operand, operatorOrEnd, operatorOrClose };

enum class Problem : std::uint8_t { empty, misplaced, noClose, unmatched, range, tooHigh };

// Why a parse stopped, and at which token.
struct Stop {
    Problem problem;
    Token token;
    Expected expected; // for a misplaced token
};

// The tree a parse built.
struct Built {
    const ValueExp* root;
    std::size_t height;
    std::size_t nodes;
};

// The tallest tree a parse accepts, and the most nodes it records.
struct Limits {
    std::size_t maxHeight;
    std::size_t maxRecorded;
};

template <Shape shape>
class Parser {
    using Item = std::conditional_t<shape == Shape::record, SpannedOperand, Operand>;

public:
    Parser(Limits limits, NodeArena& nodes, std::vector<TreeNode>& recorded)
        : maxHeight(limits.maxHeight), maxRecorded(limits.maxRecorded), arena(nodes), walk(recorded)
    {
    }

    // Reads the whole of TEXT, which textPadding bytes follow, into the arena;
    // false if it stops at an error, which stop() then gives. Its shape:
    //   expression = operand {binary operand}
    //   operand    = {"-" | "("} literal {")"}
    // What a token changes is all local here, where the compiler can keep it
    // in registers: nothing else can see it. So it is one function, longer
    // than the complexity check allows.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): the tops of
    // the stacks, each checked against its end before a push.
    // Inlined into its one caller, where a call would save and restore every register it uses.
    // NOLINTNEXTLINE(readability-function-cognitive-complexity)
    [[gnu::always_inline]] bool read(std::string_view text, Stacks& stacks)
    {
        Scanner scanner(text);
        NodeArena::Space space = arena.reset(text.size());
        Growable<Item>& operandStack = operandsOf(stacks);
        Item* bottom = operandStack.room(firstRoom);
        Item* operands = bottom; // one past the top
        Item* operandsEnd = bottom + operandStack.size();
        Pending* base = stacks.operators.room(firstRoom);
        Pending* pending = base; // the top
        Pending* pendingEnd = base + stacks.operators.size();
        *pending = {Binding::group, 0, 0}; // under them all, so that the stack is never empty
        std::size_t open = 0;              // parentheses not yet closed
        std::size_t nodes = 0;

        const auto push = [&](Binding binding, const Token& token) {
            if (pending + 1 == pendingEnd) [[unlikely]] {
                const auto used = static_cast<std::size_t>(pending - base) + 1;
                base = stacks.operators.room(used + 1, used);
                pending = base + used - 1;
                pendingEnd = base + stacks.operators.size();
            }
            *++pending = {binding, static_cast<std::uint8_t>(token.value), token.offset};
        };

        // Builds the nodes of the pending operators that bind at least as tightly as LEAST.
        const auto reduce = [&](Binding least) {
            for (; pending->binding >= least; --pending) {
                Item& right = operands[-1];
                if (pending->binding == Binding::prefix) {
                    if (right.height >= maxHeight) [[unlikely]] {
                        return fail(Problem::tooHigh, {TokenKind::prefix, pending->offset, 0});
                    }
                    if constexpr (shape == Shape::record) {
                        right.begin = pending->offset;
                        spanned = {right.begin, right.end};
                    }
                    right.node = buildPrefixRow(pending->row, arena, space, right.node);
                    record(prefixOperators[pending->row].kind, right.node, 0); // NOLINT(*-constant-array-index)
                    ++right.height;
                } else {
                    Item& left = operands[-2];
                    const std::size_t height = std::max(left.height, right.height) + 1;
                    if (height > maxHeight) [[unlikely]] {
                        return fail(Problem::tooHigh, {TokenKind::sum, pending->offset, 0});
                    }
                    if constexpr (shape == Shape::record) {
                        left.end = right.end;
                        spanned = {left.begin, left.end};
                    }
                    const BinaryOperator& binary = binaryOperators[pending->row]; // NOLINT(*-constant-array-index)
                    left.node = buildRow(pending->row, arena.take(space, binaryNodeBytes), left.node, right.node);
                    record(binary.kind, left.node, 0);
                    left.height = height;
                    --operands;
                }
                ++nodes;
            }
            return true;
        };

        Token token = scanner.operand();
        if (token.kind == TokenKind::end) {
            return fail(Problem::empty, {TokenKind::end, 0, 0});
        }
        while (true) {
            // Prefix operators and opening parentheses wait for their operands.
            while (token.kind == TokenKind::prefix || token.kind == TokenKind::open) {
                const bool opens = token.kind == TokenKind::open;
                push(opens ? Binding::group : Binding::prefix, token);
                open += opens ? 1 : 0;
                token = scanner.operand();
            }
            if (token.kind != TokenKind::number) [[unlikely]] {
                return fail(Problem::misplaced, token, Expected::operand);
            }
            // 2^31 only as the operand of a negation; any bit pattern of 32.
            if (token.value >= maxMagnitude) [[unlikely]] {
                if (token.value > maxMagnitude || pending->binding != Binding::prefix ||
                    prefixOperators[pending->row].kind != NodeKind::negative) { // NOLINT(*-constant-array-index)
                    if (token.value < bitPattern) {
                        return fail(Problem::range, token);
                    }
                }
            }
            if (maxHeight == 0) [[unlikely]] {
                return fail(Problem::tooHigh, token);
            }
            if (operands == operandsEnd) [[unlikely]] {
                const auto used = static_cast<std::size_t>(operands - bottom);
                bottom = operandStack.room(used + 1, used);
                operands = bottom + used;
                operandsEnd = bottom + operandStack.size();
            }
            // 2^31 wraps to the least value, which its negation keeps; a bit pattern loses its mark.
            const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(token.value));
            if constexpr (shape == Shape::record) {
                spanned = {token.offset, scanner.position()};
                operands->begin = spanned.begin;
                operands->end = spanned.end;
            }
            operands->node = arena.make<ConstantExp>(space, value);
            record(NodeKind::constant, operands->node, value);
            operands->height = 1;
            ++operands;
            ++nodes;

            token = scanner.afterOperand();
            while (token.kind == TokenKind::close) {
                if (open == 0) [[unlikely]] {
                    return fail(Problem::unmatched, token);
                }
                --open;
                if (!reduce(Binding::sum)) {
                    return false;
                }
                if constexpr (shape == Shape::record) {
                    operands[-1].begin = pending->offset;
                    operands[-1].end = token.offset + 1;
                }
                --pending; // the '('
                token = scanner.afterOperand();
            }
            // After an operand, only a binary operator binds tighter than a group.
            const Binding binding = tableBinding(token.kind);
            if (binding <= Binding::group) {
                if (token.kind != TokenKind::end) [[unlikely]] {
                    return fail(Problem::misplaced, token,
                                open == 0 ? Expected::operatorOrEnd : Expected::operatorOrClose);
                }
                if (open != 0) [[unlikely]] {
                    return fail(Problem::noClose, token);
                }
                if (!reduce(Binding::sum)) {
                    return false;
                }
                built = {bottom->node, bottom->height, nodes};
                return true;
            }
            if (!reduce(binding)) {
                return false;
            }
            push(binding, token);
            token = scanner.operand();
        }
    }
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)

    [[nodiscard]] const Built& tree() const { return built; }
    [[nodiscard]] const Stop& stop() const { return stopped; }
    // Whether the tree had more nodes than were to be recorded, and so none were.
    [[nodiscard]] bool overflowed() const { return recordFull; }

private:
    static constexpr std::size_t index(TokenKind kind) { return static_cast<std::size_t>(kind); }

    // bindingOf each token kind, looked up rather than switched on.
    static constexpr std::array<Binding, index(TokenKind::other) + 1> bindings = [] {
        std::array<Binding, index(TokenKind::other) + 1> table{};
        for (std::size_t kind = 0; kind < table.size(); ++kind) {
            table.at(kind) = bindingOf(static_cast<TokenKind>(kind));
        }
        return table;
    }();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): the table has every kind.
    static constexpr Binding tableBinding(TokenKind kind) { return bindings[index(kind)]; }

    // Each stack's first room, grown from there as the nesting needs it.
    static constexpr std::size_t firstRoom = 64;

    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    static Growable<Item>& operandsOf(Stacks& stacks)
    {
        if constexpr (shape == Shape::record) {
            return stacks.spannedOperands;
        } else {
            return stacks.operands;
        }
    }

    // Adds NODE to the walk, when recording and within the limit.
    void record(NodeKind kind, const ValueExp* node, std::int32_t constant)
    {
        if constexpr (shape == Shape::record) {
            if (walk.size() == maxRecorded) [[unlikely]] {
                recordFull = true;
                walk.clear(); // and recording stops with it
            }
            if (!recordFull) {
                walk.push_back({kind, constant, node, {}, spanned.begin, spanned.end});
            }
        } else {
            static_cast<void>(kind);
            static_cast<void>(node);
            static_cast<void>(constant);
        }
    }

    bool fail(Problem problem, const Token& token, Expected expected = Expected::operand)
    {
        stopped = {problem, token, expected};
        return false;
    }

    std::size_t maxHeight;
    std::size_t maxRecorded;
    NodeArena& arena;
    std::vector<TreeNode>& walk; // the shape being recorded, if asked for
    Span spanned{};              // of the node being made
    bool recordFull = false;
    Built built{};
    Stop stopped{};
};

} // namespace expression_tree::internal

#endif
