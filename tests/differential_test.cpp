// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Compares the node classes, and the parser's trees of the same expressions
// written as text, with the reference model on random trees.

#include "same_parse.h"
#include "text.h"
#include "tree.h"

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace support;

namespace {

// The fixed default makes ordinary runs repeatable. A variable that does not begin with a number,
// or holds one too large, makes stoull throw and so fails the test.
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
        // The message is built only on failure, so blanks stays untouched while the trees agree.
        ASSERT_EQ(tree.root().evaluate(), referenceValue(postfix))
            << "tree " << i << ": " << expressionText(postfix, Parentheses::full, blanks);
    }
    RecordProperty("nodes", std::to_string(nodes));
}

// The expected node count and height of a parsed tree, a lone constant having height 1. It is
// distinct from expression_tree::Shape, which selects whether the parser records a walk.
struct Shape {
    std::size_t size;
    std::size_t height;
};

// The parser's tree of the text of POSTFIX: the same, but for each negative
// decimal constant, which it reads as a negation of the magnitude.
Shape parsedShape(const Postfix& postfix)
{
    std::vector<std::size_t> heights;
    std::size_t size = 0;
    for (const Token& token : postfix) {
        std::size_t height = 1;
        const bool negated = token.kind == Kind::constant && token.value < 0 && token.notation == Notation::decimal;
        if (token.kind == Kind::constant) {
            height = negated ? 2 : 1;
        } else {
            height = heights.back() + 1;
            heights.pop_back();
            if (operatorOf(token.kind).arity == 2) {
                height = std::max(height, heights.back() + 1);
                heights.pop_back();
            }
        }
        size += negated ? 2 : 1;
        heights.push_back(height);
    }
    return {size, heights.back()};
}

// The walk lists the nodes as built, operands first: each node's kind and
// constant, its value from its own evaluate, and the indices of its operands.
void expectWalkAsModelled(const Postfix& postfix, std::string_view text,
                          const std::vector<expression_tree::TreeNode>& walk)
{
    const Postfix expected = asParsed(postfix);
    ASSERT_EQ(walk.size(), expected.size());
    std::vector<std::size_t> sizes; // of each node's subtree
    for (std::size_t index = 0; index < walk.size(); ++index) {
        const Token& token = expected[index];
        const expression_tree::TreeNode& node = walk[index];
        ASSERT_EQ(static_cast<int>(node.kind), static_cast<int>(token.kind)) << "node " << index;
        EXPECT_EQ(node.constant, token.kind == Kind::constant ? token.value : 0) << "node " << index;
        std::size_t size = 1;
        if (token.kind != Kind::constant) {
            const std::size_t right = index - 1;
            size += sizes[right];
            const bool binary = operatorOf(token.kind).arity == 2;
            EXPECT_EQ(node.operands.at(binary ? 1 : 0), right) << "node " << index;
            if (binary) {
                const std::size_t left = right - sizes[right];
                EXPECT_EQ(node.operands[0], left) << "node " << index;
                size += sizes[left];
            }
        }
        sizes.push_back(size);
        const Postfix subtree(expected.begin() + static_cast<std::ptrdiff_t>(index + 1 - size),
                              expected.begin() + static_cast<std::ptrdiff_t>(index + 1));
        ASSERT_EQ(node.node->evaluate(), referenceValue(subtree)) << "node " << index;
        // The text a node was built from makes the same subtree alone.
        ASSERT_TRUE(node.begin < node.end && node.end <= text.size()) << "node " << index;
        const expression_tree::ParseResult alone =
            expression_tree::parse(text.substr(node.begin, node.end - node.begin));
        if (node.kind == expression_tree::NodeKind::constant && token.notation == Notation::decimal &&
            node.constant == std::numeric_limits<std::int32_t>::min()) {
            // 2147483648, which stands only under its minus.
            EXPECT_FALSE(alone) << "node " << index;
            continue;
        }
        ASSERT_TRUE(alone) << "node " << index << ": " << alone.error().message;
        EXPECT_EQ(alone.tree().evaluate(), node.node->evaluate()) << "node " << index;
        EXPECT_EQ(alone.tree().size(), size) << "node " << index;
    }
}

void expectParsedAsModelled(const Postfix& postfix, const std::string& text, expression_tree::Shape record)
{
    SCOPED_TRACE(text);
    const expression_tree::ParseResult result = expression_tree::parse(text, expression_tree::defaultMaxHeight, record);
    // A refused parse has no tree to read, so the checks below must not run. The assertion leaves
    // only this function, not the test that called it.
    ASSERT_TRUE(result) << "at " << result.error().offset << ": " << result.error().message;
    EXPECT_EQ(result.tree().evaluate(), referenceValue(postfix));
    const Shape shape = parsedShape(postfix);
    EXPECT_EQ(result.tree().size(), shape.size);
    EXPECT_EQ(result.tree().height(), shape.height);
    if (record == expression_tree::Shape::record) {
        expectWalkAsModelled(postfix, text, result.tree().walk());
        // Operands come before their operator, so the root is last; comparing addresses shows that
        // the walk points into the tree itself.
        EXPECT_EQ(result.tree().walk().back().node, &result.tree().root());
    } else {
        EXPECT_TRUE(result.tree().walk().empty()) << "a shape nobody asked for";
    }
}

TEST(Differential, ParsedTextAgreesWithTheReferenceModel)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + "; rerun with EXPRESSION_TEST_SEED=" + std::to_string(seed));

    // Seeded and asked in the same order as in the test above, so both tests check the same trees.
    TreeGenerator generator(seed);
    std::mt19937_64 blanks(seed);
    // Fatal assertions in the helpers return only to this loop, so it checks for failure itself
    // and stops after the first bad tree.
    for (int i = 0; i < 5000 && !testing::Test::HasFailure(); ++i) {
        const Postfix postfix = generator.tree(i % 16);
        expectParsedAsModelled(postfix, expressionText(postfix, Parentheses::full, blanks),
                               expression_tree::Shape::skip);
        // Each tree is parsed twice, and only this minimally parenthesised text is recorded, so
        // the checks of operand indices and spans run on it alone.
        expectParsedAsModelled(postfix, expressionText(postfix, Parentheses::minimal, blanks),
                               expression_tree::Shape::record);
    }
}

// A short text parsed for its value alone takes the quick path, and for its
// walk the full parser: both must give the same tree, or the same error at the
// same offset, on every text. A tree's shape shows in its value on random
// operators, and in its size and height.
void expectQuickAsFull(const std::string& text)
{
    SCOPED_TRACE(testing::PrintToString(text));
    const expression_tree::ParseResult quick =
        expression_tree::parse(text, expression_tree::defaultMaxHeight, expression_tree::Shape::skip);
    const expression_tree::ParseResult full =
        expression_tree::parse(text, expression_tree::defaultMaxHeight, expression_tree::Shape::record);
    static_cast<void>(expectSameParse(quick, full));
}

TEST(Differential, QuickParseAgreesWithTheFullParser)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + "; rerun with EXPRESSION_TEST_SEED=" + std::to_string(seed));

    // Where the quick path gives up, and the texts around it.
    const std::string nested = repeated("(", 63) + "1" + repeated(")", 63);
    for (const std::string& text : {std::string("-2147483648"),
                                    std::string("-(2147483648)"),
                                    std::string("2147483648"),
                                    std::string("- -0x80000000"),
                                    std::string("0b2"),
                                    std::string("0x"),
                                    std::string("012"),
                                    std::string("1 2"),
                                    std::string("(1"),
                                    std::string("1)"),
                                    std::string(""),
                                    std::string(" \t "),
                                    std::string("1+\0"
                                                "2",
                                                4),
                                    std::string("3 *"),
                                    std::string("4\n"),
                                    nested,
                                    "(" + nested + ")",
                                    std::string("((").append(nested).append("))*-").append(nested),
                                    repeated("-", 1000) + "7",
                                    repeated("1+", 511) + "1",
                                    repeated("1+", 512) + "1"}) {
        expectQuickAsFull(text);
    }

    TreeGenerator generator(seed);
    std::mt19937_64 random(seed);
    // A distribution, not %, since size_t is narrower than the engine's result on 32 bits.
    const auto below = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    constexpr std::string_view strays("()+-*/ 0x9b\0\t\xc3", 14);
    for (int i = 0; i < 5000 && !testing::Test::HasFailure(); ++i) {
        std::string text =
            expressionText(generator.tree(i % 16), i % 2 == 0 ? Parentheses::full : Parentheses::minimal, random);
        expectQuickAsFull(text);
        // Broken by a byte put in, taken out or changed.
        const std::size_t place = below(text.size() + 1);
        const char stray = strays.at(below(strays.size()));
        switch (below(3)) {
        case 0: text.insert(place, 1, stray); break;
        case 1: text.erase(std::min(place, text.size() - 1), 1); break;
        default: text.at(std::min(place, text.size() - 1)) = stray; break;
        }
        expectQuickAsFull(text);
    }
}

} // namespace
