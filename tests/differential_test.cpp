// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Compares the node classes, and the parser's trees of the same expressions
// written as text, with the reference model on random trees.

#include "text.h"
#include "tree.h"

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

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
    std::mt19937_64 blanks(seed);
    std::size_t nodes = 0;
    for (int i = 0; i < 5000; ++i) {
        const Postfix postfix = generator.tree(i % 16);
        const NodeTree tree(postfix);
        nodes += tree.size();
        ASSERT_EQ(tree.root().evaluate(), referenceValue(postfix))
            << "tree " << i << ": " << expressionText(postfix, Parentheses::full, blanks);
    }
    RecordProperty("nodes", std::to_string(nodes));
}

struct Shape {
    std::size_t size;
    std::size_t height;
};

// The parser's tree of the text of POSTFIX: the same, but for each negative
// constant, which it reads as a negation of the magnitude.
Shape parsedShape(const Postfix& postfix)
{
    std::vector<std::size_t> heights;
    std::size_t size = 0;
    for (const Token& token : postfix) {
        std::size_t height = 1;
        if (token.kind == Kind::constant) {
            height = token.value < 0 ? 2 : 1;
        } else {
            height = heights.back() + 1;
            heights.pop_back();
            if (token.kind != Kind::negative) {
                height = std::max(height, heights.back() + 1);
                heights.pop_back();
            }
        }
        size += token.kind == Kind::constant && token.value < 0 ? 2 : 1;
        heights.push_back(height);
    }
    return {size, heights.back()};
}

void expectParsedAsModelled(const Postfix& postfix, const std::string& text)
{
    SCOPED_TRACE(text);
    const expression_tree::ParseResult result = expression_tree::parse(text);
    ASSERT_TRUE(result) << "at " << result.error().offset << ": " << result.error().message;
    EXPECT_EQ(result.tree().evaluate(), referenceValue(postfix));
    const Shape shape = parsedShape(postfix);
    EXPECT_EQ(result.tree().size(), shape.size);
    EXPECT_EQ(result.tree().height(), shape.height);
}

TEST(Differential, ParsedTextAgreesWithTheReferenceModel)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + "; rerun with EXPRESSION_TEST_SEED=" + std::to_string(seed));

    TreeGenerator generator(seed);
    std::mt19937_64 blanks(seed);
    for (int i = 0; i < 5000 && !testing::Test::HasFailure(); ++i) {
        const Postfix postfix = generator.tree(i % 16);
        expectParsedAsModelled(postfix, expressionText(postfix, Parentheses::full, blanks));
        expectParsedAsModelled(postfix, expressionText(postfix, Parentheses::minimal, blanks));
    }
}

} // namespace
