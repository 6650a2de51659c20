// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// A parse context that ran out of memory parses on as if it never had: each
// allocation of a parse is made to fail in turn, the first, the second, and
// so on until the parse completes, with one context kept throughout; after
// each failure the context parses texts that need more than it holds, which
// AddressSanitizer watches for writes past what it really has.

#include "allocations.h"
#include "text.h"

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

using expression_tree::defaultMaxHeight;
using expression_tree::ParseContext;
using expression_tree::ParseResult;
using expression_tree::Shape;
using support::repeated;

// Texts that grow every buffer: the copy of the text, both stacks, several
// blocks of nodes, and the walk.
std::vector<std::string> growingTexts()
{
    return {
        "5 * (10 - 8) + (-(10 / 2))",
        repeated("1+", 20'000).append("1"),                                // a long copy, many blocks
        repeated("(", 3000).append("-7").append(repeated(")", 3000)),      // the operator stack
        repeated("2*(", 3000).append("1").append(repeated(")", 3000)),     // both stacks
        repeated("-", 5000).append("1"),                                   // a tall chain of negations
        repeated("1+(", 4000).append("2 * x").append(repeated(")", 4000)), // an error deep in
    };
}

// What a fresh parse of TEXT gives, taken before any allocation fails.
struct Expected {
    bool tree;
    std::int32_t value;
    std::size_t size;
    std::size_t walked;
    std::size_t offset;
    std::string message;
};

Expected fresh(const std::string& text, Shape shape)
{
    const ParseResult result = expression_tree::parse(text, defaultMaxHeight, shape);
    if (!result) {
        return {false, 0, 0, 0, result.error().offset, result.error().message};
    }
    return {true, result.tree().evaluate(), result.tree().size(), result.tree().walk().size(), 0, {}};
}

void expectAsFresh(const ParseResult& result, const Expected& expected)
{
    ASSERT_EQ(result.hasTree(), expected.tree);
    if (!expected.tree) {
        EXPECT_EQ(result.error().offset, expected.offset);
        EXPECT_EQ(result.error().message, expected.message);
        return;
    }
    EXPECT_EQ(result.tree().evaluate(), expected.value);
    EXPECT_EQ(result.tree().size(), expected.size);
    ASSERT_EQ(result.tree().walk().size(), expected.walked);
    if (!result.tree().walk().empty()) {
        EXPECT_EQ(result.tree().walk().back().node, &result.tree().root());
    }
}

// Parses every text in both shapes and checks each result against a fresh parse's.
void expectEveryTextAsFresh(ParseContext& context, const std::vector<std::string>& texts,
                            const std::vector<Expected>& expected)
{
    std::size_t index = 0;
    for (const Shape shape : {Shape::skip, Shape::record}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE("then " + text.substr(0, 30) + (shape == Shape::record ? ", recorded" : ""));
            expectAsFresh(context.parse(text, defaultMaxHeight, shape), expected.at(index++));
        }
    }
}

// Fails allocation AFTER of parsing TEXT in CONTEXT; false if the parse needed fewer.
bool parseFailing(ParseContext& context, const std::string& text, Shape shape, std::size_t after)
{
    support::allocations::failAfter(after);
    bool threw = false;
    try {
        static_cast<void>(context.parse(text, defaultMaxHeight, shape));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    const bool failed = support::allocations::failedAndDisarm();
    EXPECT_EQ(threw, failed) << "a failed allocation must reach the caller, and nothing else be thrown";
    return failed;
}

TEST(OutOfMemory, EachFailedAllocationLeavesTheContextSound)
{
    if (!support::allocations::counted()) {
        GTEST_SKIP() << "the allocation operators cannot be replaced in this build";
    }
    const std::vector<std::string> texts = growingTexts();
    std::vector<Expected> expected;
    for (const Shape shape : {Shape::skip, Shape::record}) {
        for (const std::string& text : texts) {
            expected.push_back(fresh(text, shape));
        }
    }
    std::size_t failures = 0;
    ParseContext kept;
    for (const Shape shape : {Shape::skip, Shape::record}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 30) + (shape == Shape::record ? ", recorded" : ""));
            // From a new context, whose first parse makes every buffer; and from
            // the kept one, which holds what the texts before left in it.
            for (std::size_t after = 0;; ++after) {
                ParseContext context;
                if (!parseFailing(context, text, shape, after)) {
                    break;
                }
                ++failures;
                SCOPED_TRACE("new context, allocation " + std::to_string(after) + " failed");
                expectEveryTextAsFresh(context, texts, expected);
            }
            for (std::size_t after = 0;; ++after) {
                expectEveryTextAsFresh(kept, texts, expected); // the same state before each failure
                if (!parseFailing(kept, text, shape, after)) {
                    break;
                }
                ++failures;
                SCOPED_TRACE("kept context, allocation " + std::to_string(after) + " failed");
                const ParseResult& empty = kept.parse("", defaultMaxHeight, shape);
                EXPECT_FALSE(empty);
            }
        }
    }
    EXPECT_GE(failures, texts.size());
    RecordProperty("failedAllocations", static_cast<int>(failures));
    std::printf("allocations failed in turn: %zu\n", failures);
}

} // namespace
