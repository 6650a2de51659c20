// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The precedence parser: it reads the scanner's tokens and builds the tree in
// the node arena. Operands and pending operators wait on two explicit stacks,
// so that no depth of nesting recurses. The message of an error is made only
// once the parse has stopped, which keeps strings off the path of a valid text.

#include "node_arena.h"
#include "scanner.h"
#include "uninitialised.h"

#include "expression-tree/parse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace expression_tree {

namespace {

using internal::Expected;
using internal::Token;
using internal::TokenKind;

// How tightly a pending operator holds its operands. It builds its node once
// an operator that binds no tighter follows, which makes the binary operators
// left-associative.
enum class Binding : std::uint8_t {
    none,    // not an operator
    group,   // '(', which binds least, so that only its ')' builds what it holds
    sum,     // + -
    product, // * /
    prefix,  // unary -
};

constexpr Binding binding(TokenKind kind)
{
    switch (kind) {
    case TokenKind::open: return Binding::group;
    case TokenKind::plus:
    case TokenKind::minus: return Binding::sum;
    case TokenKind::multiply:
    case TokenKind::divide: return Binding::product;
    case TokenKind::negate: return Binding::prefix;
    case TokenKind::number:
    case TokenKind::leadingZero:
    case TokenKind::close:
    case TokenKind::end:
    case TokenKind::other: break;
    }
    return Binding::none;
}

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
    TokenKind kind;
    std::size_t offset; // where its node is reported if too high
};

// A stack whose storage is sized for the whole text before the parse starts,
// so that no push checks for room: a text has at most one operator a byte,
// and at most one operand for every two bytes and one.
template <typename Item>
class Stack {
public:
    // Room for COUNT items; what it held is gone.
    Item* room(std::size_t count)
    {
        if (count > capacity) [[unlikely]] {
            capacity = std::max(count, 2 * capacity);
            storage = internal::uninitialised<Item>(capacity); // NOLINT(*-avoid-c-arrays): as the member
        }
        return storage.get();
    }

    // Frees storage a long text needed, which parsing short ones does not.
    void trim()
    {
        if (capacity * sizeof(Item) > keptBytes) [[unlikely]] {
            storage.reset();
            capacity = 0;
        }
    }

private:
    static constexpr std::size_t keptBytes = std::size_t{64} << 10;

    std::unique_ptr<Item[]> storage; // NOLINT(*-avoid-c-arrays): sized at run time, left uninitialised
    std::size_t capacity = 0;
};

struct Stacks {
    Stack<Operand> operands;
    Stack<SpannedOperand> spannedOperands;
    Stack<Pending> operators;
};

enum class Problem : std::uint8_t { empty, misplaced, noClose, unmatched, range, tooHigh };

// Why a parse stopped, and at which token.
struct Stop {
    Problem problem;
    Token token;
    Expected expected; // for a misplaced token
};

// The tree a parse built.
struct Built {
    Operand root;
    std::size_t nodes;
};

template <Shape shape>
class Parser {
    using Item = std::conditional_t<shape == Shape::record, SpannedOperand, Operand>;

public:
    Parser(std::size_t limit, std::size_t recordLimit, NodeArena& nodes, std::vector<TreeNode>& recorded)
        : maxHeight(limit), maxRecorded(recordLimit), arena(nodes), walk(recorded)
    {
    }

    // Reads the whole text into the arena; false if it stops at an error,
    // which stop() then gives. Its shape:
    //   expression = operand {binary operand}
    //   operand    = {"-" | "("} literal {")"}
    // What a token changes is all local here, where the compiler can keep it
    // in registers: nothing else can see it. So it is one function, longer
    // than the complexity check allows.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): the tops of
    // stacks whose room was made for the whole text, as Stack says.
    // NOLINTNEXTLINE(readability-function-cognitive-complexity)
    bool read(std::string_view padded, std::size_t size, Stacks& stacks)
    {
        internal::Scanner scanner(padded, size);
        NodeArena::Space space = arena.reset(size);
        Item* const bottom = operandStack(stacks).room(size / 2 + 1);
        Item* operands = bottom; // one past the top
        Pending* pending = stacks.operators.room(size + 1);
        *pending = {TokenKind::open, 0}; // under them all, so that the stack is never empty
        std::size_t open = 0;            // parentheses not yet closed
        std::size_t nodes = 0;

        // Builds the nodes of the pending operators that bind at least as tightly as LEAST.
        const auto reduce = [&](Binding least) {
            for (; bindingOf(pending->kind) >= least; --pending) {
                Item& right = operands[-1];
                if (pending->kind == TokenKind::negate) {
                    if (right.height >= maxHeight) [[unlikely]] {
                        return fail(Problem::tooHigh, {pending->kind, pending->offset, 0});
                    }
                    if constexpr (shape == Shape::record) {
                        right.begin = pending->offset;
                        spanned = {right.begin, right.end};
                    }
                    right.node = make<NegativeExp>(space, NodeKind::negative, right.node);
                    ++right.height;
                } else {
                    Item& left = operands[-2];
                    const std::size_t height = std::max(left.height, right.height) + 1;
                    if (height > maxHeight) [[unlikely]] {
                        return fail(Problem::tooHigh, {pending->kind, pending->offset, 0});
                    }
                    if constexpr (shape == Shape::record) {
                        left.end = right.end;
                        spanned = {left.begin, left.end};
                    }
                    left.node = binary(space, pending->kind, left.node, right.node);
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
            // Unary minuses and opening parentheses wait for their operands.
            while (token.kind == TokenKind::negate || token.kind == TokenKind::open) {
                *++pending = {token.kind, token.offset};
                open += token.kind == TokenKind::open ? 1 : 0;
                token = scanner.operand();
            }
            if (token.kind != TokenKind::number) [[unlikely]] {
                return fail(Problem::misplaced, token, Expected::operand);
            }
            // 2^31 only as the operand of a unary minus.
            if (token.value >= internal::maxMagnitude) [[unlikely]] {
                if (token.value > internal::maxMagnitude || pending->kind != TokenKind::negate) {
                    return fail(Problem::range, token);
                }
            }
            if (maxHeight == 0) [[unlikely]] {
                return fail(Problem::tooHigh, token);
            }
            // 2^31 wraps to the least value, which its negation keeps.
            const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(token.value));
            if constexpr (shape == Shape::record) {
                spanned = {token.offset, scanner.position()};
                operands->begin = spanned.begin;
                operands->end = spanned.end;
            }
            operands->node = make<ConstantExp>(space, NodeKind::constant, value);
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
            const Binding tightness = bindingOf(token.kind);
            if (tightness <= Binding::group) {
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
                built = {static_cast<const Operand&>(*bottom), nodes};
                return true;
            }
            if (!reduce(tightness)) {
                return false;
            }
            *++pending = {token.kind, token.offset};
            token = scanner.operand();
        }
    }
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)

    [[nodiscard]] const Built& tree() const { return built; }
    [[nodiscard]] const Stop& stop() const { return stopped; }
    // Whether the tree had more nodes than were to be recorded.
    [[nodiscard]] bool overflowed() const { return recordFull; }

private:
    static constexpr std::size_t index(TokenKind kind) { return static_cast<std::size_t>(kind); }

    // binding() of each token kind, looked up rather than switched on.
    static constexpr std::array<Binding, index(TokenKind::other) + 1> bindings = [] {
        std::array<Binding, index(TokenKind::other) + 1> table{};
        for (std::size_t kind = 0; kind < table.size(); ++kind) {
            table.at(kind) = binding(static_cast<TokenKind>(kind));
        }
        return table;
    }();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): the table has every kind.
    static constexpr Binding bindingOf(TokenKind kind) { return bindings[index(kind)]; }

    // The node of a binary operator.
    const ValueExp* binary(NodeArena::Space& space, TokenKind kind, const ValueExp* left, const ValueExp* right)
    {
        switch (kind) {
        case TokenKind::plus: return make<PlusExp>(space, NodeKind::plus, left, right);
        case TokenKind::minus: return make<MinusExp>(space, NodeKind::minus, left, right);
        case TokenKind::multiply: return make<MultiplyExp>(space, NodeKind::multiply, left, right);
        case TokenKind::divide: return make<DivideExp>(space, NodeKind::divide, left, right);
        case TokenKind::number:
        case TokenKind::leadingZero:
        case TokenKind::negate:
        case TokenKind::open:
        case TokenKind::close:
        case TokenKind::end:
        case TokenKind::other: break;
        }
        return nullptr;
    }

    static auto& operandStack(Stacks& stacks)
    {
        if constexpr (shape == Shape::record) {
            return stacks.spannedOperands;
        } else {
            return stacks.operands;
        }
    }

    template <typename Node, typename... Arguments>
    const ValueExp* make(NodeArena::Space& space, NodeKind kind, Arguments... arguments)
    {
        const ValueExp* const node = arena.make<Node>(space, arguments...);
        if constexpr (shape == Shape::record) {
            if (walk.size() == maxRecorded) [[unlikely]] {
                recordFull = true;
                walk.clear(); // and recording stops with it
            }
            if (!recordFull) {
                if constexpr (std::is_same_v<Node, ConstantExp>) {
                    walk.push_back({kind, arguments..., node, {}, spanned.begin, spanned.end});
                } else {
                    walk.push_back({kind, 0, node, {}, spanned.begin, spanned.end});
                }
            }
        }
        return node;
    }

    bool fail(Problem problem, const Token& token, Expected expected = Expected::operand)
    {
        stopped = {problem, token, expected};
        return false;
    }

    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    std::size_t maxHeight;
    std::size_t maxRecorded;
    NodeArena& arena;
    std::vector<TreeNode>& walk; // the shape being recorded, if asked for
    Span spanned{};              // of the node being made
    bool recordFull = false;
    Built built{};
    Stop stopped{};
};

std::string message(const Stop& stop, std::size_t maxHeight)
{
    switch (stop.problem) {
    case Problem::empty: return "empty expression";
    case Problem::misplaced: return internal::misplaced(stop.token, stop.expected);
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
// taken as operands finds them: a constant takes none, a negation one, and
// every other node two.
void linkOperands(std::vector<TreeNode>& nodes)
{
    std::vector<std::size_t> waiting;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        TreeNode& node = nodes[index];
        const std::size_t arity = node.kind == NodeKind::constant ? 0 : node.kind == NodeKind::negative ? 1 : 2;
        if (arity == 2) {
            node.operands[1] = waiting.back();
            waiting.pop_back();
        }
        if (arity != 0) {
            node.operands[0] = waiting.back();
            waiting.pop_back();
        }
        waiting.push_back(index);
    }
}

} // namespace

struct ParseContext::Workspace {
    internal::PaddedText text;
    Stacks stacks;
};

ParseContext::ParseContext() : workspace(std::make_unique<Workspace>()) {}
ParseContext::ParseContext(ParseContext&& other) noexcept = default;
ParseContext& ParseContext::operator=(ParseContext&& other) noexcept = default;
ParseContext::~ParseContext() = default;

ParseResult& ParseContext::parse(std::string_view text, std::size_t maxHeight, Shape shape, std::size_t maxRecorded)
{
    if (!workspace) {
        workspace = std::make_unique<Workspace>(); // moved from
    }
    // Nothing of the last tree stays, even if this parse runs out of memory.
    ParsedTree& tree = result.parsed;
    tree.top = nullptr;
    tree.nodes = 0;
    tree.treeHeight = 0;
    tree.shape.clear();
    if (!tree.arena) {
        tree.arena = std::make_unique<NodeArena>(); // new, or the last tree was taken
    }
    const auto read = [&]<Shape recording>() {
        Parser<recording> parser(maxHeight, maxRecorded, *tree.arena, tree.shape);
        if (parser.read(workspace->text.copy(text), text.size(), workspace->stacks)) {
            tree.top = parser.tree().root.node;
            tree.treeHeight = parser.tree().root.height;
            tree.nodes = parser.tree().nodes;
            if constexpr (recording == Shape::record) {
                if (parser.overflowed()) {
                    tree.shape = {}; // its storage too
                } else {
                    linkOperands(tree.shape);
                }
            }
        } else {
            const Stop stop = parser.stop(); // a copy, so that nothing of the parser escapes
            result.failure.offset = stop.token.offset;
            result.failure.message = message(stop, maxHeight);
            static_cast<void>(tree.arena->reset(0)); // frees the nodes built so far
            tree.shape.clear();
        }
    };
    if (shape == Shape::record) {
        read.template operator()<Shape::record>();
    } else {
        read.template operator()<Shape::skip>();
    }
    workspace->text.trim();
    workspace->stacks.operands.trim();
    workspace->stacks.spannedOperands.trim();
    workspace->stacks.operators.trim();
    return result;
}

ParseResult parse(std::string_view text, std::size_t maxHeight, Shape shape, std::size_t maxRecorded)
{
    ParseContext context;
    return std::move(context.parse(text, maxHeight, shape, maxRecorded));
}

} // namespace expression_tree
