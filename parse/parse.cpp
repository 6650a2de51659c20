// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "expression-tree/parse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// An operator-precedence parser: operands and pending operators wait on two
// explicit stacks, so that no depth of nesting recurses. The message of an
// error is made only once the parse has stopped, which keeps strings off the
// path of a valid text.

namespace expression_tree {

namespace {

enum class Op : std::uint8_t { open, negate, plus, minus, multiply, divide };

// By Op. An operator builds its node once an operator that binds no tighter
// follows; '(' binds least, so that only its ')' removes it.
constexpr std::array<std::uint8_t, 6> precedences = {0, 3, 1, 1, 2, 2};
constexpr std::uint8_t precedence(Op kind) { return precedences.at(static_cast<std::size_t>(kind)); }

struct Operand {
    const ValueExp* node;
    std::size_t height;
};

struct Pending {
    Op op;
    std::uint8_t precedence;
    std::size_t offset; // where its node is reported if too high
};

struct Stacks {
    std::vector<Operand> operands;
    std::vector<Pending> operators;
};

// Without a destructor, it can still be read once the thread's scratch has
// gone, as the thread exits; a parse or a tree's end after that does without.
bool& scratchGone()
{
    thread_local bool gone = false;
    return gone;
}

enum class Problem { none, empty, noOperand, noOperator, noOperatorInside, noClose, unmatched, range, zero, tooHigh };

// The most a node takes in a block. A node takes at least a byte of text, so a
// block of this much a byte always holds a text's tree.
constexpr std::size_t maxNodeBytes = sizeof(PlusExp);
// Longer texts start with a block this many nodes large and grow from there.
constexpr std::size_t firstBlockNodes = 1024;
constexpr std::size_t firstBlockBytes = firstBlockNodes * maxNodeBytes;

// 2^31, the literal allowed only as the operand of a unary minus.
constexpr std::uint64_t minMagnitude = std::uint64_t{1} << 31U;
constexpr std::uint64_t decimal = 10;
constexpr std::size_t maxDigits = 10;

template <typename Node>
constexpr NodeKind kindOf = NodeKind::constant;
template <>
constexpr NodeKind kindOf<NegativeExp> = NodeKind::negative;
template <>
constexpr NodeKind kindOf<PlusExp> = NodeKind::plus;
template <>
constexpr NodeKind kindOf<MinusExp> = NodeKind::minus;
template <>
constexpr NodeKind kindOf<MultiplyExp> = NodeKind::multiply;
template <>
constexpr NodeKind kindOf<DivideExp> = NodeKind::divide;

bool isBlank(char symbol) { return symbol == ' ' || symbol == '\t'; }
bool isDigit(char symbol) { return symbol >= '0' && symbol <= '9'; }

std::string unexpected(char symbol)
{
    constexpr unsigned char firstPrintable = '!';
    constexpr unsigned char lastPrintable = '~';
    const auto byte = static_cast<unsigned char>(symbol);
    if (byte >= firstPrintable && byte <= lastPrintable) {
        return std::string("unexpected character '").append(1, symbol).append("'");
    }
    constexpr std::string_view hex = "0123456789abcdef";
    return std::string("unexpected byte 0x").append(1, hex[byte / hex.size()]).append(1, hex[byte % hex.size()]);
}

} // namespace

// What every parse on a thread reuses, so that a thread parsing line after line
// allocates only for a text longer than any before it: the stacks, and the
// first block of the last tree freed, if no larger than the first a tree gets.
struct ParsedTree::Scratch {
    Scratch() = default;
    ~Scratch() { scratchGone() = true; }

    Stacks stacks;
    Block spare;
};

ParsedTree::Scratch* ParsedTree::scratch()
{
    if (scratchGone()) {
        return nullptr;
    }
    thread_local Scratch held;
    return &held;
}

class Parser {
public:
    static ParseResult parse(std::string_view text, std::size_t maxHeight, Shape shape)
    {
        ParseResult result;
        Parser parser(text, maxHeight, result.parsed, shape);
        if (!parser.read()) {
            result.failure = {parser.problemAt, parser.message()};
            result.parsed = ParsedTree(); // frees the nodes built so far
        } else if (shape == Shape::record) {
            linkOperands(result.parsed.shape);
        }
        return result;
    }

private:
    Parser(std::string_view input, std::size_t limit, ParsedTree& built, Shape shape)
        : text(input), maxHeight(limit), scratch(ParsedTree::scratch()),
          operands(scratch != nullptr ? scratch->stacks.operands : ownStacks.operands),
          operators(scratch != nullptr ? scratch->stacks.operators : ownStacks.operators), tree(built),
          walk(shape == Shape::record ? &built.shape : nullptr)
    {
        operands.clear();
        operators.clear();
        operators.push_back({Op::open, 0, 0}); // under them all, so that the stack is never empty
    }

    // Reads the whole text into the tree. Its shape:
    //   expression = operand {("+" | "-" | "*" | "/") operand}
    //   operand    = {"-" | "("} literal {")"}
    bool read()
    {
        std::size_t position = skipBlanks(0);
        if (position == text.size()) {
            return stop(Problem::empty, 0);
        }
        while (operand(position) && closeParentheses(position)) {
            if (position == text.size()) {
                return finish();
            }
            const Op kind = binary(text[position]);
            if (kind == Op::open) {
                return stop(open == 0 ? Problem::noOperator : Problem::noOperatorInside, position);
            }
            if (!reduce(precedence(kind))) {
                return false;
            }
            operators.push_back({kind, precedence(kind), position});
            position = skipBlanks(position + 1);
        }
        return false;
    }

    // Any unary minuses and opening parentheses, and the literal after them.
    bool operand(std::size_t& position)
    {
        for (; position < text.size() && (text[position] == '-' || text[position] == '(');
             position = skipBlanks(position + 1)) {
            const Op kind = text[position] == '-' ? Op::negate : Op::open;
            operators.push_back({kind, precedence(kind), position});
            open += kind == Op::open ? 1 : 0;
        }
        const std::size_t start = position;
        std::uint64_t magnitude = 0; // wraps, harmlessly, only far beyond the digits allowed
        for (; position < text.size() && isDigit(text[position]); ++position) {
            magnitude = magnitude * decimal + static_cast<std::uint64_t>(text[position] - '0');
        }
        return literal(start, position, magnitude);
    }

    // Any closing parentheses, and the blanks after each.
    bool closeParentheses(std::size_t& position)
    {
        for (position = skipBlanks(position); position < text.size() && text[position] == ')';
             position = skipBlanks(position + 1)) {
            if (open == 0) {
                return stop(Problem::unmatched, position);
            }
            --open;
            if (!reduce(1)) {
                return false;
            }
            operators.pop_back();
        }
        return true;
    }

    bool finish()
    {
        if (open != 0) {
            return stop(Problem::noClose, text.size());
        }
        if (!reduce(1)) {
            return false;
        }
        tree.top = operands.back().node;
        tree.treeHeight = operands.back().height;
        return true;
    }

    [[nodiscard]] std::size_t skipBlanks(std::size_t position) const
    {
        while (position < text.size() && isBlank(text[position])) {
            ++position;
        }
        return position;
    }

    // The digits from START to END, none if there is no literal, whose value is MAGNITUDE.
    bool literal(std::size_t start, std::size_t end, std::uint64_t magnitude)
    {
        if (start == end) {
            return stop(Problem::noOperand, start);
        }
        if (text[start] == '0' && end - start > 1) {
            return stop(Problem::zero, start);
        }
        const bool negated = operators.back().op == Op::negate;
        if (end - start > maxDigits || magnitude > (negated ? minMagnitude : minMagnitude - 1)) {
            return stop(Problem::range, start);
        }
        if (maxHeight == 0) {
            return stop(Problem::tooHigh, start);
        }
        const std::int32_t value =
            magnitude == minMagnitude ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(magnitude);
        operands.push_back({make<ConstantExp>(value), 1});
        return true;
    }

    // The binary operator SYMBOL stands for, or Op::open if none.
    static Op binary(char symbol)
    {
        switch (symbol) {
        case '+': return Op::plus;
        case '-': return Op::minus;
        case '*': return Op::multiply;
        case '/': return Op::divide;
        default: return Op::open;
        }
    }

    // Builds the nodes of the pending operators that bind at least as tightly as LEAST.
    bool reduce(std::uint8_t least)
    {
        for (; operators.back().precedence >= least; operators.pop_back()) {
            if (!build(operators.back())) {
                return false;
            }
        }
        return true;
    }

    // The node of PENDING, over the operands on top of the stack.
    bool build(Pending pending)
    {
        const Operand right = operands.back();
        if (pending.op == Op::negate) {
            if (right.height >= maxHeight) {
                return stop(Problem::tooHigh, pending.offset);
            }
            operands.back() = {make<NegativeExp>(right.node), right.height + 1};
            return true;
        }
        operands.pop_back();
        const Operand left = operands.back();
        const std::size_t height = std::max(left.height, right.height) + 1;
        if (height > maxHeight) {
            return stop(Problem::tooHigh, pending.offset);
        }
        switch (pending.op) {
        case Op::plus: operands.back() = {make<PlusExp>(left.node, right.node), height}; break;
        case Op::minus: operands.back() = {make<MinusExp>(left.node, right.node), height}; break;
        case Op::multiply: operands.back() = {make<MultiplyExp>(left.node, right.node), height}; break;
        case Op::divide: operands.back() = {make<DivideExp>(left.node, right.node), height}; break;
        case Op::open:
        case Op::negate: break;
        }
        return true;
    }

    // Places a node at the front of the tree's current block.
    template <typename Node, typename... Arguments>
    const ValueExp* make(Arguments... arguments)
    {
        static_assert(sizeof(Node) <= maxNodeBytes && sizeof(Node) % alignof(ValueExp) == 0 &&
                          alignof(Node) == alignof(ValueExp),
                      "nodes are packed one after another");
        ParsedTree::Block& block = tree.block;
        if (block.size - block.used < sizeof(Node)) {
            grow();
        }
        void* const storage = &block.bytes[block.used];
        const ValueExp* node = std::construct_at(static_cast<Node*>(storage), arguments...);
        block.used += sizeof(Node);
        ++tree.nodes;
        if (walk != nullptr) {
            record<Node>(node, arguments...);
        }
        return node;
    }

    template <typename Node, typename... Arguments>
    void record(const ValueExp* node, Arguments... arguments)
    {
        if constexpr (std::is_same_v<Node, ConstantExp>) {
            walk->push_back({NodeKind::constant, arguments..., node, {}});
        } else {
            walk->push_back({kindOf<Node>, 0, node, {}});
        }
    }

    // Each node was recorded after its operands, so a stack of the nodes not
    // yet taken as operands finds them.
    static void linkOperands(std::vector<TreeNode>& nodes)
    {
        std::vector<std::size_t> waiting;
        for (std::size_t index = 0; index < nodes.size(); ++index) {
            TreeNode& node = nodes[index];
            switch (node.kind) {
            case NodeKind::constant: break;
            case NodeKind::negative:
                node.operands[0] = waiting.back();
                waiting.pop_back();
                break;
            case NodeKind::plus:
            case NodeKind::minus:
            case NodeKind::multiply:
            case NodeKind::divide:
                node.operands[1] = waiting.back();
                waiting.pop_back();
                node.operands[0] = waiting.back();
                waiting.pop_back();
                break;
            }
            waiting.push_back(index);
        }
    }

    void grow()
    {
        ParsedTree::Block& current = tree.block;
        const std::size_t size =
            current.size == 0 ? std::min(text.size(), firstBlockNodes) * maxNodeBytes : 2 * current.size;
        ParsedTree::Block next{};
        if (current.size == 0 && scratch != nullptr && scratch->spare.size >= size) {
            next = std::exchange(scratch->spare, {});
            next.used = 0;
        } else {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
            next.bytes = std::make_unique_for_overwrite<std::byte[]>(size); // NOLINT(*-avoid-c-arrays): as Block::bytes
#else
            // The same uninitialised storage, where the library predates the function (emscripten's libc++ 13).
            next.bytes.reset(new std::byte[size]); // NOLINT(*-avoid-c-arrays,*-owning-memory): as Block::bytes
#endif
            next.size = size;
        }
        if (current.size != 0) {
            tree.full.push_back(std::move(current));
        }
        current = std::move(next);
    }

    bool stop(Problem found, std::size_t offset)
    {
        problem = found;
        problemAt = offset;
        return false;
    }

    [[nodiscard]] std::string message() const
    {
        const char found = problemAt < text.size() ? text[problemAt] : ' ';
        const bool operand = isDigit(found) || found == '(';
        switch (problem) {
        case Problem::empty: return "empty expression";
        case Problem::noOperand:
            return problemAt == text.size() || std::string_view("+*/)").find(found) != std::string_view::npos
                       ? "expected an operand"
                       : unexpected(found);
        case Problem::noOperator: return operand ? "expected an operator" : unexpected(found);
        case Problem::noOperatorInside: return operand ? "expected an operator or ')'" : unexpected(found);
        case Problem::noClose: return "expected ')'";
        case Problem::unmatched: return "unmatched ')'";
        case Problem::range: return "number out of range";
        case Problem::zero: return "leading zero in a number";
        case Problem::tooHigh:
            return "tree too high: height " + std::to_string(maxHeight + 1) + " exceeds the limit of " +
                   std::to_string(maxHeight);
        case Problem::none: break;
        }
        return {};
    }

    std::string_view text;
    std::size_t maxHeight;
    ParsedTree::Scratch* scratch;
    Stacks ownStacks; // when the thread's are gone
    std::vector<Operand>& operands;
    std::vector<Pending>& operators;
    ParsedTree& tree;
    std::vector<TreeNode>* walk; // the shape being recorded, if asked for
    std::size_t open = 0;        // parentheses not yet closed
    Problem problem = Problem::none;
    std::size_t problemAt = 0;
};

ParsedTree::ParsedTree(ParsedTree&& other) noexcept
    : block(std::exchange(other.block, {})), full(std::exchange(other.full, {})),
      top(std::exchange(other.top, nullptr)), nodes(std::exchange(other.nodes, 0)),
      treeHeight(std::exchange(other.treeHeight, 0)), shape(std::exchange(other.shape, {}))
{
}

ParsedTree& ParsedTree::operator=(ParsedTree&& other) noexcept
{
    ParsedTree taken(std::move(other)); // takes what this tree held, and frees it
    std::swap(block, taken.block);
    std::swap(full, taken.full);
    std::swap(top, taken.top);
    std::swap(nodes, taken.nodes);
    std::swap(treeHeight, taken.treeHeight);
    std::swap(shape, taken.shape);
    return *this;
}

// The nodes' destructors do nothing: a node owns no operand and holds nothing
// else. The language lets storage be released without running a destructor
// whose effects nothing depends on, so the tree frees its blocks, without
// recursion and without a call a node.
ParsedTree::~ParsedTree()
{
    Scratch* const held = scratch();
    if (held != nullptr && block.size <= firstBlockBytes && block.size > held->spare.size) {
        held->spare = std::move(block);
    }
}

ParseResult parse(std::string_view text, std::size_t maxHeight, Shape shape)
{
    return Parser::parse(text, maxHeight, shape);
}

} // namespace expression_tree
