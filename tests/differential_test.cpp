// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Compares the node classes with the reference model on random trees.

#include "tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();

class TreeGenerator {
public:
    explicit TreeGenerator(std::uint64_t seed) : random(seed) {}

    Postfix tree(int maxDepth)
    {
        Postfix postfix;
        grow(maxDepth, postfix);
        return postfix;
    }

private:
    void grow(int depth, Postfix& postfix)
    {
        if (depth == 0 || pick(0, 3) == 0) {
            postfix.push_back({Kind::constant, constant()});
            return;
        }
        const auto kind = static_cast<Kind>(pick(1, 5));
        grow(depth - 1, postfix);
        if (kind != Kind::negative) {
            grow(depth - 1, postfix);
        }
        postfix.push_back({kind, 0});
    }

    std::int32_t constant()
    {
        if (pick(0, 1) == 0) {
            return edgeValues.at(pick(0, edgeValues.size() - 1));
        }
        return std::uniform_int_distribution<std::int32_t>(min, max)(random);
    }

    std::size_t pick(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    }

    std::mt19937_64 random;
};

const char* symbol(Kind kind)
{
    switch (kind) {
    case Kind::plus: return " + ";
    case Kind::minus: return " - ";
    case Kind::multiply: return " * ";
    case Kind::divide: return " / ";
    case Kind::constant:
    case Kind::negative: break;
    }
    return "?";
}

std::string infix(const Postfix& postfix)
{
    std::vector<std::string> operands;
    auto pop = [&operands] {
        std::string top = operands.back();
        operands.pop_back();
        return top;
    };
    for (const Token& token : postfix) {
        if (token.kind == Kind::constant) {
            operands.push_back(std::to_string(token.value));
        } else if (token.kind == Kind::negative) {
            operands.push_back("-(" + pop() + ")");
        } else {
            const std::string right = pop();
            const std::string left = pop();
            operands.push_back(std::string("(").append(left).append(symbol(token.kind)).append(right).append(")"));
        }
    }
    return operands.back();
}

std::uint64_t testSeed()
{
    const char* const text = std::getenv("EXPRESSION_TEST_SEED");
    return text != nullptr ? std::stoull(text) : 20261220;
}

TEST(Differential, NodeTreesAgreeWithTheReferenceModel)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + "; rerun with EXPRESSION_TEST_SEED=" + std::to_string(seed));

    TreeGenerator generator(seed);
    std::size_t nodes = 0;
    for (int i = 0; i < 5000; ++i) {
        const Postfix postfix = generator.tree(i % 16);
        const NodeTree tree(postfix);
        nodes += tree.size();
        ASSERT_EQ(tree.root().evaluate(), referenceValue(postfix)) << "tree " << i << ": " << infix(postfix);
    }
    RecordProperty("nodes", std::to_string(nodes));
}

} // namespace
