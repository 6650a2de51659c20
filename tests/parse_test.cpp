// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "same_parse.h"
#include "text.h"

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace support;

namespace {

using expression_tree::defaultMaxHeight;
using expression_tree::parse;
using expression_tree::ParsedTree;
using expression_tree::ParseResult;

constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();

std::string describe(const ParseResult& result)
{
    if (result) {
        return "a tree of " + std::to_string(result.tree().size()) + " nodes";
    }
    return "error at " + std::to_string(result.error().offset) + ": " + result.error().message;
}

struct Valid {
    std::string_view text;
    std::int32_t value;
    std::size_t size;
    std::size_t height;
};

void expectValid(const Valid& valid)
{
    SCOPED_TRACE(valid.text);
    const ParseResult result = parse(valid.text);
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result.tree().evaluate(), valid.value);
    EXPECT_EQ(result.tree().size(), valid.size);
    EXPECT_EQ(result.tree().height(), valid.height);
    EXPECT_EQ(textValue(valid.text), valid.value) << "the fuzzer's independent evaluator disagrees";
}

TEST(Parse, BuildsTreesOfTheRightShapeAndValue)
{
    // The first is PlusExp(MultiplyExp(5, MinusExp(10, 8)), NegativeExp(DivideExp(10, 2))).
    constexpr auto cases = std::to_array<Valid>({
        {"5 * (10 - 8) + (-(10 / 2))", 5, 10, 4},
        {"1 + 2 * 3", 7, 5, 3},
        {"2 * 3 + 4", 10, 5, 3},
        {"(1 + 2) * 3", 9, 5, 3},
        {"10 - 4 - 3", 3, 5, 3},
        {"10 - (4 - 3)", 9, 5, 3},
        {"100 / 10 / 5", 2, 5, 3},
        {"7 - 2 + 1", 6, 5, 3},
        {"8 / 2 * 4", 16, 5, 3},
        {"-5", -5, 2, 2},
        {"--5", 5, 3, 3},
        {"- - -5", -5, 4, 4},
        {"2*-3", -6, 4, 3},
        {"2--3", 5, 4, 3},
        {"-2 * 3", -6, 4, 3},
        {"-(2 + 3) * 2", -10, 6, 4},
        {"((((7))))", 7, 1, 1},
        {"0", 0, 1, 1},
        {"-0", 0, 2, 2},
        {"2147483647", max, 1, 1},
        {"-2147483648", min, 2, 2},
        {"- 2147483648", min, 2, 2},
        {"--2147483648", min, 3, 3},
        {"1 - -2147483648", min + 1, 4, 3},
        {"2147483647 + 1", min, 3, 2},
        {"-2147483648 - 1", max, 4, 3},
        {"65536 * 65536", 0, 3, 2},
        {"7 / 0", 0, 3, 2},
        {"-2147483648 / -1", min, 5, 3},
        {"7 / -2", -3, 4, 3},
        {"-7 / 2", -3, 4, 3},
        {"\t1\t+  2 ", 3, 3, 2},
        {"(\t4 )*( 5)", 20, 3, 2},
    });
    for (const Valid& valid : cases) {
        expectValid(valid);
    }
}

TEST(Parse, MakesTheNodeOfEachOperation)
{
    struct Root {
        std::string_view text;
        const std::type_info* type;
    };
    const auto cases = std::to_array<Root>({
        {"1", &typeid(ConstantExp)},
        {"-1", &typeid(NegativeExp)},
        {"1 + 2", &typeid(PlusExp)},
        {"1 - 2", &typeid(MinusExp)},
        {"1 * 2", &typeid(MultiplyExp)},
        {"1 / 2", &typeid(DivideExp)},
        {"(-1 * 2)", &typeid(MultiplyExp)},
    });
    for (const Root& root : cases) {
        const ParseResult result = parse(root.text);
        ASSERT_TRUE(result) << root.text << ": " << describe(result);
        const ValueExp& node = result.tree().root();
        EXPECT_EQ(typeid(node), *root.type) << root.text;
    }
}

struct Invalid {
    std::string_view text;
    std::size_t offset;
    std::string_view message;
};

void expectInvalid(const Invalid& invalid)
{
    SCOPED_TRACE(testing::PrintToString(std::string(invalid.text)));
    const ParseResult result = parse(invalid.text);
    ASSERT_FALSE(result) << describe(result);
    EXPECT_EQ(result.error().offset, invalid.offset);
    EXPECT_EQ(result.error().message, invalid.message);
    EXPECT_EQ(textValue(invalid.text), std::nullopt) << "the fuzzer's independent evaluator disagrees";
}

TEST(Parse, ReportsTheFirstErrorWithItsOffset)
{
    using namespace std::string_view_literals;
    constexpr auto cases = std::to_array<Invalid>({
        {"", 0, "empty expression"},
        {" \t ", 0, "empty expression"},
        {"1 +", 3, "expected an operand"},
        {"1 + ", 4, "expected an operand"},
        {"-", 1, "expected an operand"},
        {"(", 1, "expected an operand"},
        {"* 2", 0, "expected an operand"},
        {"()", 1, "expected an operand"},
        {"1 + )", 4, "expected an operand"},
        {"1 2", 2, "expected an operator"},
        {"2 (3)", 2, "expected an operator"},
        {"(1) 2", 4, "expected an operator"},
        {"(1 2)", 3, "expected an operator or ')'"},
        {"(1 + 2", 6, "expected ')'"},
        {"((1) ", 5, "expected ')'"},
        {"1)", 1, "unmatched ')'"},
        {"(1))", 3, "unmatched ')'"},
        {"2147483648", 0, "number out of range"},
        {"-(2147483648)", 2, "number out of range"},
        {"1 + -2147483649", 5, "number out of range"},
        {"99999999999999999999999999999999", 0, "number out of range"},
        // 2^64 + 1 and 2^64, whose values modulo 2^64 would pass for 1 and 0.
        {"18446744073709551617", 0, "number out of range"},
        {"2 * -18446744073709551616", 5, "number out of range"},
        {"010", 0, "leading zero in a number"},
        {"1 + 00", 4, "leading zero in a number"},
        {"0123456789012345678901234567890", 0, "leading zero in a number"},
        {"1 + a", 4, "unexpected character 'a'"},
        {"1 # 2", 2, "unexpected character '#'"},
        {"x", 0, "unexpected character 'x'"},
        {"1\n", 1, "unexpected byte 0x0a"},
        {"1 +\r2", 3, "unexpected byte 0x0d"},
        {"\v1", 0, "unexpected byte 0x0b"},
        {"1\0"sv, 1, "unexpected byte 0x00"},
        {"7 \x80", 2, "unexpected byte 0x80"},
        {"\xff", 0, "unexpected byte 0xff"},
        {"\x7f", 0, "unexpected byte 0x7f"},
        // A character of UTF-8 is named with its code point, at its first byte;
        // a look-alike of an operator or a blank says what to type.
        {"7 \u2212 2", 2, "unexpected character '\u2212' (U+2212); type - for minus"},
        {"7 \u2013 2", 2, "unexpected character '\u2013' (U+2013); type - for minus"},
        {"2 \u00d7 3", 2, "unexpected character '\u00d7' (U+00D7); type * for times"},
        {"6 \u00f7 3", 2, "unexpected character '\u00f7' (U+00F7); type / for division"},
        {"1 +\u00a02", 3, "unexpected character '\u00a0' (U+00A0); type a space"},
        {"\u00e9", 0, "unexpected character '\u00e9' (U+00E9)"},
        {"1 + \U0001f600", 4, "unexpected character '\U0001f600' (U+1F600)"},
        {"\U0010ffff", 0, "unexpected character '\U0010ffff' (U+10FFFF)"},
        // One that shows nothing, or a control, by its code point alone.
        {"1 \u202e2", 2, "unexpected character U+202E"},
        {"\u200b1", 0, "unexpected character U+200B"},
        {"1\u0085", 1, "unexpected character U+0085"},
        // Bytes that start no valid character stay bytes: cut short, overlong,
        // a surrogate, past U+10FFFF, a stray continuation.
        {"1 \xe2\x88", 2, "unexpected byte 0xe2"},
        {"1 \xe2\x88 2", 2, "unexpected byte 0xe2"},
        {"\xc0\xaf", 0, "unexpected byte 0xc0"},
        {"\xe0\x80\xaf", 0, "unexpected byte 0xe0"},
        {"\xed\xa0\x80", 0, "unexpected byte 0xed"},
        {"\xf4\x90\x80\x80", 0, "unexpected byte 0xf4"},
        {"\xf5\x80\x80\x80", 0, "unexpected byte 0xf5"},
        {"\x88", 0, "unexpected byte 0x88"},
        // The first error wins.
        {"1 2 )", 2, "expected an operator"},
        {") a", 0, "expected an operand"},
        {"010 + a", 0, "leading zero in a number"},
        {"(1 + a", 5, "unexpected character 'a'"},
    });
    for (const Invalid& invalid : cases) {
        expectInvalid(invalid);
    }
}

// Any 32-bit pattern, the int with those bits; never wrapped from a longer one.
TEST(Parse, ReadsHexadecimalAndBinaryLiteralsAsTheirBits)
{
    const std::string thirtyTwoOnes = "0b" + std::string(32, '1');
    const std::string thirtyThreeDigits = "0b1" + std::string(32, '0');
    const auto valid = std::to_array<Valid>({
        {"0x0", 0, 1, 1},
        {"0xFFFFFFFF", -1, 1, 1},
        {"0xffffffff", -1, 1, 1},
        {"0x80000000", min, 1, 1},
        {"0x7fffffff", max, 1, 1},
        {"-0x80000000", min, 2, 2}, // the negation of the least value, which wraps
        {"0X1F", 31, 1, 1},
        {"0B101", 5, 1, 1},
        {"0b0", 0, 1, 1},
        {thirtyTwoOnes, -1, 1, 1},
        {"0x000000000000000000ff", 255, 1, 1},
        {"0x10 * -0b11", -48, 4, 3},
        {"(0xa)-0Xb", -1, 3, 2},
    });
    for (const Valid& each : valid) {
        expectValid(each);
    }
    const auto invalid = std::to_array<Invalid>({
        {"0x100000000", 0, "number out of range"},
        {"1 + 0x0000000100000000", 4, "number out of range"},
        {thirtyThreeDigits, 0, "number out of range"},
        {"0x", 2, "expected a hexadecimal digit"},
        {"0xg", 2, "expected a hexadecimal digit"},
        {"-0x -1", 3, "expected a hexadecimal digit"},
        {"0b", 2, "expected a binary digit"},
        {"0bx1", 2, "expected a binary digit"},
        {"0b2", 2, "digit '2' in a binary number"},
        {"0b1019", 5, "digit '9' in a binary number"},
        {"0x1g", 3, "unexpected character 'g'"},
        {"0b1a", 3, "unexpected character 'a'"},
        {"00x1", 0, "leading zero in a number"},
        // Where an operator is expected, a literal is the error, whatever is wrong inside it.
        {"1 0x", 2, "expected an operator"},
        {"(1 0b2)", 3, "expected an operator or ')'"},
        {"1 0xff", 2, "expected an operator"},
    });
    for (const Invalid& each : invalid) {
        expectInvalid(each);
    }
}

// Trees of a given height, their value, and the offset of the operator of the
// first node built that high.
struct Chain {
    const char* name;
    std::string (*text)(std::size_t height);
    std::int32_t (*value)(std::size_t height);
    std::size_t (*offsetOfHeight)(std::size_t height);
};

constexpr auto chains = std::to_array<Chain>({
    {"a flat sum", [](std::size_t height) { return std::string("1").append(repeated("+1", height - 1)); },
     [](std::size_t height) { return static_cast<std::int32_t>(height); },
     [](std::size_t height) { return 2 * height - 3; }},
    {"right-nested additions",
     [](std::size_t height) { return repeated("1+(", height - 1) + "1" + repeated(")", height - 1); },
     [](std::size_t height) { return static_cast<std::int32_t>(height); }, [](std::size_t) { return std::size_t{1}; }},
    {"a negation chain", [](std::size_t height) { return repeated("-", height - 1) + "1"; },
     [](std::size_t height) { return height % 2 == 0 ? -1 : 1; }, [](std::size_t) { return std::size_t{0}; }},
});

// A tree exactly LIMIT high parses and evaluates; one a level higher is refused.
void expectLimit(const Chain& chain, std::size_t limit)
{
    SCOPED_TRACE(std::string(chain.name) + ", limit " + std::to_string(limit));
    const ParseResult highest = parse(chain.text(limit), limit);
    ASSERT_TRUE(highest) << describe(highest);
    EXPECT_EQ(highest.tree().height(), limit);
    EXPECT_EQ(highest.tree().evaluate(), chain.value(limit));

    const ParseResult tooHigh = parse(chain.text(limit + 1), limit);
    ASSERT_FALSE(tooHigh);
    EXPECT_EQ(tooHigh.error().offset, chain.offsetOfHeight(limit + 1));
    EXPECT_EQ(tooHigh.error().message,
              "tree too high: height " + std::to_string(limit + 1) + " exceeds the limit of " + std::to_string(limit));
}

TEST(Parse, RefusesATreeHigherThanTheLimit)
{
    for (const Chain& chain : chains) {
        for (const std::size_t limit : {1U, 2U, 3U, 17U}) {
            expectLimit(chain, limit);
        }
    }
    const ParseResult none = parse("1", 0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().offset, 0U);
    EXPECT_EQ(none.error().message, "tree too high: height 1 exceeds the limit of 0");
}

// On the test's main thread, so that each build the suite runs in proves the
// default safe to evaluate there.
TEST(Parse, TreesOfTheDefaultHeightParseAndEvaluate)
{
    for (const Chain& chain : chains) {
        expectLimit(chain, defaultMaxHeight);
    }
    EXPECT_FALSE(parse(chains[0].text(defaultMaxHeight + 1))) << "the limit when none is given";
}

TEST(Parse, DeepNestingDoesNotRecurse)
{
    constexpr std::size_t depth = 1'000'000;
    // Parentheses make no node, so that the default limit holds.
    const ParseResult parenthesised = parse(repeated("(", depth) + "1" + repeated(")", depth));
    ASSERT_TRUE(parenthesised) << describe(parenthesised);
    EXPECT_EQ(parenthesised.tree().evaluate(), 1);

    // Two million nodes, freed one by one when the tree goes.
    const ParseResult nested = parse(chains[1].text(depth), 2 * depth);
    ASSERT_TRUE(nested) << describe(nested);
    EXPECT_EQ(nested.tree().size(), 2 * depth - 1);
    EXPECT_EQ(nested.tree().height(), depth);
}

TEST(ParsedTree, MovesKeepTheTreeAndFreeTheOldOne)
{
    ParseResult result = parse("5 * (10 - 8)");
    ASSERT_TRUE(result);
    ParsedTree tree = std::move(result).tree();
    EXPECT_EQ(tree.evaluate(), 10);

    ParsedTree moved(std::move(tree));
    EXPECT_EQ(moved.evaluate(), 10);
    EXPECT_EQ(moved.size(), 5U);

    ParseResult other = parse("-(1 + 2)");
    ASSERT_TRUE(other);
    ParsedTree assigned = std::move(other).tree();
    assigned = std::move(moved); // frees -(1 + 2), or LeakSanitizer reports it
    EXPECT_EQ(assigned.evaluate(), 10);
    EXPECT_EQ(assigned.height(), 3U);
} // tree and moved, moved from, destruct here

// A reference to the tree of a temporary result would dangle at the end of the
// statement; the tree is returned by value, and the reference extends its life.
static_assert(std::is_same_v<decltype(parse("1").tree()), ParsedTree>);

TEST(ParsedTree, TakenFromATemporaryResultOutlivesIt)
{
    const auto& tree = parse("6 * (3 + 4)", defaultMaxHeight, expression_tree::Shape::record).tree();
    EXPECT_EQ(tree.evaluate(), 42); // AddressSanitizer reports a use after scope if it dangles
    EXPECT_EQ(tree.walk().size(), 5U);
}

TEST(ParsedTree, WalksTheSampleTreeAsBuilt)
{
    using expression_tree::NodeKind;
    struct Expected {
        NodeKind kind;
        std::int32_t constant;
        std::int32_t value;
        std::array<std::size_t, 2> operands;
        std::string_view span;
    };
    // Each node after its operands; a span holds its operands' parentheses, not its own.
    constexpr std::string_view sample = "5 * (10 - 8) + (-(10 / 2))";
    constexpr auto expected = std::to_array<Expected>({
        {NodeKind::constant, 5, 5, {}, "5"},
        {NodeKind::constant, 10, 10, {}, "10"},
        {NodeKind::constant, 8, 8, {}, "8"},
        {NodeKind::minus, 0, 2, {1, 2}, "10 - 8"},
        {NodeKind::multiply, 0, 10, {0, 3}, "5 * (10 - 8)"},
        {NodeKind::constant, 10, 10, {}, "10"},
        {NodeKind::constant, 2, 2, {}, "2"},
        {NodeKind::divide, 0, 5, {5, 6}, "10 / 2"},
        {NodeKind::negative, 0, -5, {7, 0}, "-(10 / 2)"},
        {NodeKind::plus, 0, 5, {4, 8}, sample},
    });
    const ParseResult result = parse(sample, defaultMaxHeight, expression_tree::Shape::record);
    ASSERT_TRUE(result) << describe(result);
    const std::vector<expression_tree::TreeNode>& walk = result.tree().walk();
    ASSERT_EQ(walk.size(), expected.size());
    for (std::size_t index = 0; index < walk.size(); ++index) {
        SCOPED_TRACE("node " + std::to_string(index));
        const Expected& node = expected.at(index);
        EXPECT_EQ(walk[index].kind, node.kind);
        EXPECT_EQ(walk[index].constant, node.constant);
        EXPECT_EQ(walk[index].node->evaluate(), node.value);
        if (factsOf(node.kind).arity >= 1) {
            EXPECT_EQ(walk[index].operands[0], node.operands[0]);
        }
        if (factsOf(node.kind).arity == 2) {
            EXPECT_EQ(walk[index].operands[1], node.operands[1]);
        }
        ASSERT_LE(walk[index].begin, walk[index].end);
        EXPECT_EQ(sample.substr(walk[index].begin, walk[index].end - walk[index].begin), node.span);
    }
    EXPECT_EQ(walk.back().node, &result.tree().root());
    EXPECT_TRUE(parse("5 * (10 - 8)").tree().walk().empty()) << "recorded unasked";
}

// Spans where parentheses nest, blanks stand between tokens and a literal is long.
TEST(ParsedTree, SpansLeaveOutTheirOwnParenthesesAndTheBlanksAround)
{
    struct Case {
        std::string_view text;
        std::string_view rootSpan;
        std::string_view firstSpan; // of the first node built
    };
    constexpr auto cases = std::to_array<Case>({
        {"((1 + 2))", "1 + 2", "1"},
        {" ( -(2) ) * 3\t", "( -(2) ) * 3", "2"},
        {"-  -2147483648", "-  -2147483648", "2147483648"},
        {"2147483647 * (1)", "2147483647 * (1)", "2147483647"},
    });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const ParseResult result = parse(test.text, defaultMaxHeight, expression_tree::Shape::record);
        ASSERT_TRUE(result) << describe(result);
        const auto spanOf = [&](const expression_tree::TreeNode& node) {
            return test.text.substr(node.begin, node.end - node.begin);
        };
        EXPECT_EQ(spanOf(result.tree().walk().back()), test.rootSpan);
        EXPECT_EQ(spanOf(result.tree().walk().front()), test.firstSpan);
    }
}

// Recording stops past the limit: the tree is whole, its walk empty.
TEST(ParsedTree, RecordsNoMoreNodesThanAsked)
{
    using expression_tree::Shape;
    expression_tree::ParseContext context;
    for (const std::size_t nodes : {1U, 9U, 10U, 11U}) {
        SCOPED_TRACE(nodes);
        // A sum of ones, its last negated for an even count.
        const std::string text = repeated("1+", (nodes - 1) / 2) + ((nodes - 1) % 2 == 0 ? "1" : "-1");
        const ParseResult& result = context.parse(text, defaultMaxHeight, Shape::record, 10);
        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result.tree().size(), nodes);
        EXPECT_EQ(result.tree().walk().size(), nodes <= 10 ? nodes : 0);
        EXPECT_EQ(result.tree().evaluate(), parse(text).tree().evaluate());
    }
    EXPECT_TRUE(context.parse("1+2", defaultMaxHeight, Shape::record, 0).tree().walk().empty());
}

// The same tree or the same error, and the same walk.
void expectSameResult(const ParseResult& reused, const ParseResult& alone)
{
    if (!expectSameParse(reused, alone)) {
        return;
    }
    const std::vector<expression_tree::TreeNode>& walk = reused.tree().walk();
    const std::vector<expression_tree::TreeNode>& aloneWalk = alone.tree().walk();
    ASSERT_EQ(walk.size(), aloneWalk.size());
    for (std::size_t index = 0; index < walk.size(); ++index) {
        EXPECT_EQ(walk[index].kind, aloneWalk[index].kind) << "node " << index;
        EXPECT_EQ(walk[index].constant, aloneWalk[index].constant) << "node " << index;
        EXPECT_EQ(walk[index].operands, aloneWalk[index].operands) << "node " << index;
        EXPECT_EQ(walk[index].begin, aloneWalk[index].begin) << "node " << index;
        EXPECT_EQ(walk[index].end, aloneWalk[index].end) << "node " << index;
    }
}

// One context parsing text after text gives what a parse of each alone gives:
// nothing of a text, its tree or its error is left for the next. The texts
// cross the context's thresholds: the first block of nodes, and the copy and
// stacks it keeps only for short texts.
TEST(ParseContext, GivesWhatParseGivesTextAfterText)
{
    using expression_tree::Shape;
    const std::vector<std::string> texts = {
        "5 * (10 - 8) + (-(10 / 2))",
        "1 +",
        "-2147483648",
        std::string("1") + repeated("+1", 5000),
        "7",
        "",
        repeated("(", 100'000) + "-3" + repeated(")", 100'000),
        "2 (3)",
        chains[1].text(2000),
        "(1 + a",
        repeated("-", 300) + "1",
        "1 2",
        "65536 * 65536",
    };
    expression_tree::ParseContext context;
    for (const Shape shape : {Shape::skip, Shape::record}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 40) + (shape == Shape::record ? ", recorded" : ""));
            expectSameResult(context.parse(text, defaultMaxHeight, shape), parse(text, defaultMaxHeight, shape));
        }
    }
}

// A text parsed in place in a buffer of exactly the documented padding after
// it: each is on the heap with nothing after it, so that AddressSanitizer sees
// any read past the padding, and the padding holds digits, so that a literal
// read past its end would change. A short buffer is copied and parsed alike.
TEST(ParseContext, ParsesInPlaceWithinThePaddingAfterTheText)
{
    expression_tree::ParseContext context;
    for (const std::string_view text : {"1", "-7", "12345678", "123456789", "2147483647", "(9)", "1 +", "8 8"}) {
        for (const std::size_t padding : {expression_tree::inPlacePadding, expression_tree::inPlacePadding - 1}) {
            SCOPED_TRACE(std::string(text) + ", padding " + std::to_string(padding));
            const std::size_t size = text.size() + padding;
            const auto buffer = std::make_unique<char[]>(size); // NOLINT(*-avoid-c-arrays): a heap block of its size
            const std::span<char> bytes(buffer.get(), size);
            std::fill(std::copy(text.begin(), text.end(), bytes.begin()), bytes.end(), '9');
            expectSameResult(
                context.parseInPlace({.buffer = bytes.data(), .bufferSize = size, .textSize = text.size()}),
                parse(text));
            EXPECT_TRUE(std::equal(text.begin(), text.end(), bytes.begin())) << "the text itself was changed";
        }
    }
}

// A tree taken from a context's result is the caller's: the context's next
// parses build elsewhere, and AddressSanitizer would see a tree freed under it.
TEST(ParseContext, LetsATreeBeTaken)
{
    expression_tree::ParseContext context;
    ParsedTree kept = std::move(context.parse("6 * (3 + 4)")).tree();
    for (const std::string_view text : {"1 + 2", "x", "-(9 / 3)"}) {
        static_cast<void>(context.parse(text));
    }
    EXPECT_EQ(kept.evaluate(), 42);
    EXPECT_EQ(kept.size(), 5U);
    const ParseResult& last = context.parse("2 * 21");
    ASSERT_TRUE(last);
    EXPECT_EQ(last.tree().evaluate(), 42);

    expression_tree::ParseContext moved(std::move(context));
    EXPECT_EQ(moved.parse("40 + 2").tree().evaluate(), 42);
    // A moved-from context parses anew.
    EXPECT_EQ(context.parse("50 - 8").tree().evaluate(), 42); // NOLINT(bugprone-use-after-move)
}

// A literal ends at its first byte that is no digit, wherever that falls in
// the eight bytes the scanner reads at once: ':' and '/', next to the digits
// in ASCII, end it as a letter does.
TEST(Parse, ALiteralEndsAtItsFirstByteThatIsNoDigit)
{
    for (std::size_t digits = 1; digits <= 10; ++digits) {
        const std::string literal = std::string("1").append(digits - 1, '0');
        for (int value = 0; value < 256; ++value) {
            const auto byte = static_cast<char>(value);
            if (byte >= '0' && byte <= '9') {
                continue;
            }
            const std::string text = std::string(literal).append(1, byte).append("7");
            SCOPED_TRACE(std::to_string(digits) + " digits, then byte " + std::to_string(value));
            const ParseResult result = parse(text, defaultMaxHeight, expression_tree::Shape::record);
            if (result) {
                EXPECT_EQ(result.tree().walk().front().end, digits) << "the first literal's end";
                EXPECT_EQ(result.tree().walk().front().constant, std::stoi(literal));
            } else {
                EXPECT_GE(result.error().offset, digits) << result.error().message;
            }
        }
    }
    const ParseResult colon = parse("1:2");
    ASSERT_FALSE(colon);
    EXPECT_EQ(colon.error().offset, 1U);
    EXPECT_EQ(colon.error().message, "unexpected character ':'");
}

// startsOperand names the bytes the parser reads at an operand's start: where
// an operand must stand, any other byte is an error right there.
TEST(Parse, StartsAnOperandWhereStartsOperandSays)
{
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<char>(value);
        const ParseResult result = parse(std::string(1, byte) + " 1");
        const bool stoppedThere = !result && result.error().offset == 0;
        EXPECT_EQ(expression_tree::startsOperand(byte), !stoppedThere) << "byte " << value;
    }
    for (const char byte : {'0', '9', '(', '-', ' ', '\t'}) {
        EXPECT_TRUE(expression_tree::startsOperand(byte)) << byte;
    }
}

// Plain text is what a caller may show under a message with a caret: valid
// UTF-8, no control but the tab, nothing the messages name by code point alone.
TEST(Parse, CallsPlainOnlyTextATerminalShowsAsItStands)
{
    struct Text {
        std::string_view text;
        bool plain;
    };
    using namespace std::string_view_literals;
    for (const Text& text : {
             Text{"", true},
             Text{"1 +\t(2", true},
             Text{"\u00e9 \u2212 \U0001f600 \U0010ffff", true},
             Text{"1\n", false},
             Text{"1\0"sv, false},
             Text{"\x7f", false},
             Text{"1 \u0085", false},
             Text{"1 \u202e2", false},
             Text{"\ufeff1", false},
             Text{"7 \xe2\x88", false},
             Text{"\xc0\xaf", false},
             Text{"\xed\xa0\x80", false},
             Text{"\xf4\x90\x80\x80", false},
             Text{"\x80", false},
         }) {
        EXPECT_EQ(expression_tree::isPlainText(text.text), text.plain)
            << testing::PrintToString(std::string(text.text));
    }
}

} // namespace
