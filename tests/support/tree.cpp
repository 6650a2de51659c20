// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "tree.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace support {

namespace {

// Builds test trees as postfix token sequences and works out what they should evaluate to. Tokens
// are read left to right against a stack: a constant pushes, an operator pops its operands and
// pushes its result, and a sequence that runs short or leaves other than one entry throws
// std::invalid_argument. NodeTree keeps node pointers on that stack, referenceValue keeps numbers,
// and modelPreorder keeps token indices before it walks back from the root. Both value
// computations wrap through reduce, without touching the node classes.
void growBalanced(int height, std::mt19937& random, Postfix& postfix)
{
    if (height == 0) {
        postfix.push_back({Kind::constant, std::uniform_int_distribution<std::int32_t>(-1000, 1000)(random)});
        return;
    }
    // Both operands are complete before their operator is appended, so a height of h gives 2^(h+1)
    // - 1 tokens. The height must not be negative, since the recursion stops only at zero.
    growBalanced(height - 1, random, postfix);
    growBalanced(height - 1, random, postfix);
    postfix.push_back(
        {binaryKinds.at(std::uniform_int_distribution<std::size_t>(0, binaryKinds.size() - 1)(random)), 0});
}

template <typename T>
T pop(std::vector<T>& stack)
{
    if (stack.empty()) {
        throw std::invalid_argument("postfix sequence lacks an operand");
    }
    T top = std::move(stack.back());
    stack.pop_back();
    return top;
}

constexpr std::int64_t modulus = std::int64_t{1} << 32;

// Wraps to the signed 32-bit range: 2147483648 becomes -2147483648, and -2147483649 becomes
// 2147483647.
std::int32_t reduce(std::int64_t exact)
{
    std::int64_t residue = exact % modulus;
    // The remainder takes the sign of the dividend, so a negative one is shifted into [0, 2^32)
    // before the upper half is mapped to negative values.
    if (residue < 0) {
        residue += modulus;
    }
    if (residue >= modulus / 2) {
        residue -= modulus;
    }
    return static_cast<std::int32_t>(residue);
}

} // namespace

NodeTree::NodeTree(const Postfix& postfix)
{
    nodes.reserve(postfix.size());
    std::vector<const ValueExp*> operands;
    for (const Token& token : postfix) {
        std::unique_ptr<const ValueExp> node;
        if (token.kind == Kind::constant) {
            node = std::make_unique<ConstantExp>(token.value);
        } else {
            const Operator& row = operatorOf(token.kind);
            // The right operand was pushed last, so it must come off first; swapping the two pops
            // would exchange the operands.
            const ValueExp* right = row.arity == 2 ? pop(operands) : nullptr;
            const ValueExp* left = pop(operands);
            node = row.make(left, right);
        }
        // The stack only borrows the node, and its address has to be taken before the move empties
        // the pointer. Growth of the owning vector moves pointers, not nodes, so borrowed
        // addresses stay valid.
        operands.push_back(node.get());
        nodes.push_back(std::move(node));
    }
    // An empty sequence also fails here, so root() always has a last node, which is the final
    // token's.
    if (operands.size() != 1) {
        throw std::invalid_argument("postfix sequence does not leave exactly one value");
    }
}

std::int32_t referenceValue(const Postfix& postfix)
{
    std::vector<std::int64_t> values;
    for (const Token& token : postfix) {
        std::int64_t exact = token.value;
        if (token.kind != Kind::constant) {
            const Operator& row = operatorOf(token.kind);
            const std::int64_t right = row.arity == 2 ? pop(values) : 0;
            const std::int64_t left = pop(values);
            exact = row.exact(left, right);
        }
        // Reducing after every step keeps later operands within 32 bits, so even a product of two
        // fits in 64.
        values.push_back(reduce(exact));
    }
    if (values.size() != 1) {
        throw std::invalid_argument("postfix sequence does not leave exactly one value");
    }
    return static_cast<std::int32_t>(values.back());
}

std::vector<ModelNode> modelPreorder(const Postfix& postfix)
{
    // Each token heads the part of the sequence from start[i] to itself.
    std::vector<std::size_t> start(postfix.size());
    std::vector<std::size_t> heads;
    for (std::size_t i = 0; i < postfix.size(); ++i) {
        start[i] = i;
        if (arityOf(postfix[i].kind) == 1) {
            start[i] = start[pop(heads)];
        } else if (arityOf(postfix[i].kind) == 2) {
            pop(heads);
            // The right operand's head is discarded and the left one's start is inherited. For 1 2
            // + 3 + the starts are 0, 1, 0, 3, 0.
            start[i] = start[pop(heads)];
        }
        heads.push_back(i);
    }
    // This must precede the walk below, which begins at size() - 1 and would underflow on an empty
    // sequence.
    if (heads.size() != 1) {
        throw std::invalid_argument("postfix sequence does not leave exactly one value");
    }
    std::vector<std::int32_t> values;
    values.reserve(postfix.size());
    for (std::size_t i = 0; i < postfix.size(); ++i) {
        const auto first = postfix.begin() + static_cast<std::ptrdiff_t>(start[i]);
        // Each subtree is evaluated afresh from its own slice, so a long chain costs quadratic
        // time.
        values.push_back(referenceValue(Postfix(first, postfix.begin() + static_cast<std::ptrdiff_t>(i) + 1)));
    }

    struct Pending {
        std::size_t index;
        std::size_t depth;
        std::size_t parent;
        std::size_t operand;
    };
    std::vector<ModelNode> nodes;
    std::vector<Pending> pending{{postfix.size() - 1, 0, 0, 0}};
    while (!pending.empty()) {
        const Pending next = pop(pending);
        const Token& token = postfix[next.index];
        // A negation's operand ends just before it, as does a binary node's
        // right operand, whose own part the left one ends just before.
        std::size_t left = 0;
        std::size_t right = 0;
        const std::size_t arity = arityOf(token.kind);
        if (arity == 1) {
            left = next.index - 1;
        } else if (arity == 2) {
            right = next.index - 1;
            // In 1 2 + 3 +, the last token has its right operand at 3 and its left at start[3] - 1
            // = 2.
            left = start[right] - 1;
        }
        const std::int64_t first = arity == 0 ? 0 : values[left];
        const std::int64_t second = arity < 2 ? 0 : values[right];
        // Kept unreduced so that comparing it with its reduction reveals wrapping: 2147483647 + 1
        // differs from its reduced value.
        const std::int64_t exact =
            token.kind == Kind::constant ? token.value : operatorOf(token.kind).exact(first, second);
        const std::size_t here = nodes.size();
        nodes.push_back({token.kind, token.kind == Kind::constant ? token.value : 0, values[next.index],
                         reduce(exact) != exact,
                         token.kind != Kind::constant && operatorOf(token.kind).divides && second == 0, next.depth,
                         next.parent, next.operand});
        if (arity == 1) {
            pending.push_back({left, next.depth + 1, here, 0});
        } else if (arity == 2) {
            // The right operand is pushed first so that the left one, with its whole subtree, is
            // popped and listed before it.
            pending.push_back({right, next.depth + 1, here, 1});
            pending.push_back({left, next.depth + 1, here, 0});
        }
    }
    return nodes;
}

Postfix chain(Chain kind, std::size_t length)
{
    Postfix postfix{{Kind::constant, 1}};
    switch (kind) {
    case Chain::negations: postfix.insert(postfix.end(), length, {Kind::negative, 0}); break;
    // Length 2 gives 1 1 + 1 + here and 1 1 1 + + for rightAdditions; length 0 leaves the lone
    // constant.
    case Chain::leftAdditions:
        for (std::size_t i = 0; i < length; ++i) {
            postfix.push_back({Kind::constant, 1});
            postfix.push_back({Kind::plus, 0});
        }
        break;
    case Chain::rightAdditions:
        postfix.insert(postfix.end(), length, {Kind::constant, 1});
        postfix.insert(postfix.end(), length, {Kind::plus, 0});
        break;
    }
    return postfix;
}

Postfix balancedTree(int height)
{
    // The tree depends on the order of draws as well as the seed, so an added or moved draw
    // changes it.
    std::mt19937 random(20261220);
    Postfix postfix;
    growBalanced(height, random, postfix);
    return postfix;
}

} // namespace support
