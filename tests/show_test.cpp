// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The trees as shown: their exact text in both character sets, their DOT, and
// random trees' nodes, values and marks against the reference model.

#include "drawings.h"
#include "text.h"
#include "tree.h"

#include <expression-tree/parse.h>
#include <expression-tree/show.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace support;

namespace {

using expression_tree::NodeKind;

// Parses with Shape::record because shownNodes gives an empty list for a tree parsed without its
// shape. The check is an EXPECT since gtest's ASSERT macros return without a value and so need a
// void function. The error message is read only when the check fails.
std::vector<show::ShownNode> shown(std::string_view text)
{
    const expression_tree::ParseResult result =
        expression_tree::parse(text, expression_tree::defaultMaxHeight, expression_tree::Shape::record);
    EXPECT_TRUE(result) << text << ": " << result.error().message;
    return show::shownNodes(result.tree());
}

// Collects a whole drawing in memory. text() returns false when its sink stops it, so the
// expectation also shows that the drawing ran to its end.
std::string drawn(const std::vector<show::ShownNode>& nodes, show::Charset charset)
{
    show::TextSink sink;
    EXPECT_TRUE(show::text(nodes, charset, sink));
    return sink.text;
}

TEST(Show, DrawsTreesLineByLine)
{
    // Each row holds an expression, its drawing in unicode and its drawing in ASCII. Values wrap
    // modulo 2^32: 65536 * 65536 is 2^32 and becomes 0, and -2147483648 - 2147483647 is
    // -4294967295, which becomes 1. The mark belongs to the node whose own result left the range,
    // not to nodes that merely use that result.
    const std::vector<Drawing> cases = {
        {"42", "ConstantExp 42\n", "ConstantExp 42\n"},
        sampleDrawing,
        wrappedDrawing,
        zeroDivisorDrawing,
        // The least literal is a negation of itself, which wraps.
        {"-2147483648 / -1",
         "DivideExp = -2147483648 (wrapped)\n"
         "├── NegativeExp = -2147483648 (wrapped)\n"
         "│   └── ConstantExp -2147483648\n"
         "└── NegativeExp = -1\n"
         "    └── ConstantExp 1\n",
         "DivideExp = -2147483648 (wrapped)\n"
         "|-- NegativeExp = -2147483648 (wrapped)\n"
         "|   `-- ConstantExp -2147483648\n"
         "`-- NegativeExp = -1\n"
         "    `-- ConstantExp 1\n"},
        // A wrapped operand does not mark the node above it, nor does a zero dividend.
        {"65536 * 65536 - 1 + 0 / 7",
         "PlusExp = -1\n"
         "├── MinusExp = -1\n"
         "│   ├── MultiplyExp = 0 (wrapped)\n"
         "│   │   ├── ConstantExp 65536\n"
         "│   │   └── ConstantExp 65536\n"
         "│   └── ConstantExp 1\n"
         "└── DivideExp = 0\n"
         "    ├── ConstantExp 0\n"
         "    └── ConstantExp 7\n",
         "PlusExp = -1\n"
         "|-- MinusExp = -1\n"
         "|   |-- MultiplyExp = 0 (wrapped)\n"
         "|   |   |-- ConstantExp 65536\n"
         "|   |   `-- ConstantExp 65536\n"
         "|   `-- ConstantExp 1\n"
         "`-- DivideExp = 0\n"
         "    |-- ConstantExp 0\n"
         "    `-- ConstantExp 7\n"},
        // Results at the very ends of the range, exact: no mark.
        {"-2147483647 - 1 - (2147483646 - -1)",
         "MinusExp = 1 (wrapped)\n"
         "├── MinusExp = -2147483648\n"
         "│   ├── NegativeExp = -2147483647\n"
         "│   │   └── ConstantExp 2147483647\n"
         "│   └── ConstantExp 1\n"
         "└── MinusExp = 2147483647\n"
         "    ├── ConstantExp 2147483646\n"
         "    └── NegativeExp = -1\n"
         "        └── ConstantExp 1\n",
         "MinusExp = 1 (wrapped)\n"
         "|-- MinusExp = -2147483648\n"
         "|   |-- NegativeExp = -2147483647\n"
         "|   |   `-- ConstantExp 2147483647\n"
         "|   `-- ConstantExp 1\n"
         "`-- MinusExp = 2147483647\n"
         "    |-- ConstantExp 2147483646\n"
         "    `-- NegativeExp = -1\n"
         "        `-- ConstantExp 1\n"},
        // A right-leaning chain: a last child's level is blank below it.
        {"1 - (2 - (3 - --4))",
         "MinusExp = -2\n"
         "├── ConstantExp 1\n"
         "└── MinusExp = 3\n"
         "    ├── ConstantExp 2\n"
         "    └── MinusExp = -1\n"
         "        ├── ConstantExp 3\n"
         "        └── NegativeExp = 4\n"
         "            └── NegativeExp = -4\n"
         "                └── ConstantExp 4\n",
         "MinusExp = -2\n"
         "|-- ConstantExp 1\n"
         "`-- MinusExp = 3\n"
         "    |-- ConstantExp 2\n"
         "    `-- MinusExp = -1\n"
         "        |-- ConstantExp 3\n"
         "        `-- NegativeExp = 4\n"
         "            `-- NegativeExp = -4\n"
         "                `-- ConstantExp 4\n"},
    };
    for (const Drawing& drawing : cases) {
        // One list of nodes serves both character sets, so a difference between the two results
        // comes from the drawing step and not from parsing or evaluation.
        const std::vector<show::ShownNode> nodes = shown(drawing.expression);
        EXPECT_EQ(drawn(nodes, show::Charset::unicode), drawing.unicode) << drawing.expression;
        EXPECT_EQ(drawn(nodes, show::Charset::ascii), drawing.ascii) << drawing.expression;
    }
}

// One drawing may draw several trees, each from its own root.
TEST(Show, DrawsOneTreeAfterAnother)
{
    // The drawing object is kept across both trees on purpose. The first tree ends two levels
    // deep, so the root of the second must clear whatever the drawing remembers about open
    // branches, or the line for -4 would come out indented.
    show::TextDrawing drawing(show::Charset::ascii);
    show::TextSink sink;
    for (const char* expression : {"1 * (2 + 3)", "-4"}) {
        // Lines are fed one node at a time in the list's order, each parent before its operands,
        // which is the order the branch prefixes depend on.
        for (const show::ShownNode& node : shown(expression)) {
            EXPECT_TRUE(drawing.line(node, sink));
        }
    }
    EXPECT_EQ(sink.text, "MultiplyExp = 5\n"
                         "|-- ConstantExp 1\n"
                         "`-- PlusExp = 5\n"
                         "    |-- ConstantExp 2\n"
                         "    `-- ConstantExp 3\n"
                         "NegativeExp = -4\n"
                         "`-- ConstantExp 4\n");
}

TEST(Show, WritesDot)
{
    show::TextSink sink;
    // The expression brings out both marks in one tree: 2147483647 + 1 wraps to -2147483648,
    // negating that wraps to itself, and dividing by the constant 0 gives 0. The title holds
    // quotes and a backslash because both must be escaped inside a quoted DOT string.
    EXPECT_TRUE(show::dot(shown("-(2147483647 + 1) / 0"), R"(say "hi" \o/)", sink));
    // Nodes are numbered with a parent before its operands and the left subtree before the right,
    // so the divisor comes last as n5. Edges follow the number of the node they lead to, which is
    // why the edge from n0 to n5 ends the list. In the raw string, \n is a backslash and a letter,
    // as DOT expects in a label.
    EXPECT_EQ(sink.text,
              R"(digraph "say \"hi\" \\o/" {
    graph [ordering=out, nodesep=0.3, ranksep=0.35, bgcolor=white];
    node [shape=box, style="rounded,filled", fillcolor="#eef3fb", fontname="sans", fontsize=11];
    edge [arrowsize=0.6, fontname="sans", fontsize=9];
    n0 [label="DivideExp\n= 0\ndivided by zero", fillcolor="#fbe0dc"];
    n1 [label="NegativeExp\n= -2147483648\nwrapped", fillcolor="#fbe0dc"];
    n2 [label="PlusExp\n= -2147483648\nwrapped", fillcolor="#fbe0dc"];
    n3 [label="ConstantExp\n2147483647", fillcolor="#fdf3e1"];
    n4 [label="ConstantExp\n1", fillcolor="#fdf3e1"];
    n5 [label="ConstantExp\n0", fillcolor="#fdf3e1"];
    n0 -> n1 [label=" left"];
    n1 -> n2 [label=" operand"];
    n2 -> n3 [label=" left"];
    n2 -> n4 [label=" right"];
    n0 -> n5 [label=" right"];
}
)");
}

TEST(Show, WritesNumbersInEachFormat)
{
    // One value with its expected text in each of the four formats. The three formats other than
    // signed decimal show the 32 bits as they stand, so a negative value has no sign there.
    struct Case {
        std::int32_t value;
        std::string_view decimal, hexadecimal, binary, unsignedDecimal;
    };
    // The rows cover both ends of the range, zero and -1, whose bits read as unsigned give 2^32 -
    // 1 = 4294967295. Zero shows the padding to 8 hexadecimal or 32 binary digits, and 0x1234abcd
    // has eight different hexadecimal digits, so a swapped or dropped one would show.
    const auto cases = std::to_array<Case>({
        {std::numeric_limits<std::int32_t>::min(), "-2147483648", "0x80000000", "0b10000000000000000000000000000000",
         "2147483648"},
        {-1, "-1", "0xffffffff", "0b11111111111111111111111111111111", "4294967295"},
        {0, "0", "0x00000000", "0b00000000000000000000000000000000", "0"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647", "0x7fffffff", "0b01111111111111111111111111111111",
         "2147483647"},
        {0x1234abcd, "305441741", "0x1234abcd", "0b00010010001101001010101111001101", "305441741"},
    });
    for (const Case& each : cases) {
        EXPECT_EQ(show::numberText(each.value, show::NumberFormat::decimal), each.decimal);
        EXPECT_EQ(show::numberText(each.value, show::NumberFormat::hexadecimal), each.hexadecimal);
        EXPECT_EQ(show::numberText(each.value, show::NumberFormat::binary), each.binary);
        EXPECT_EQ(show::numberText(each.value, show::NumberFormat::unsignedDecimal), each.unsignedDecimal);
    }
}

// Constants and values alike; the marks and the rest of the drawing as in decimal.
TEST(Show, DrawsTheValuesInTheFormatAsked)
{
    // The constant written as 0b1 is drawn as 1, since the format asked for decides the text and
    // not the way the source spelled it. The divisor 1 - 1 is 0, so the root carries a mark while
    // its operands carry none.
    const std::vector<show::ShownNode> nodes = shown("-1 / (0b1 - 1)");
    show::TextSink text;
    EXPECT_TRUE(show::text(nodes, show::Charset::ascii, text, show::NumberFormat::unsignedDecimal));
    EXPECT_EQ(text.text, "DivideExp = 0 (divided by zero)\n"
                         "|-- NegativeExp = 4294967295\n"
                         "|   `-- ConstantExp 1\n"
                         "`-- MinusExp = 0\n"
                         "    |-- ConstantExp 1\n"
                         "    `-- ConstantExp 1\n");
    show::TextSink dot;
    EXPECT_TRUE(show::dot(nodes, "hex", dot, show::NumberFormat::hexadecimal));
    // The match runs through the closing bracket, so it also proves that an unmarked operator gets
    // no fill colour of its own. The constant looked for next does have one.
    EXPECT_NE(dot.text.find(R"(n1 [label="NegativeExp\n= 0xffffffff"];)"), std::string::npos) << dot.text;
    EXPECT_NE(dot.text.find(R"(n2 [label="ConstantExp\n0x00000001", fillcolor="#fdf3e1"];)"), std::string::npos)
        << dot.text;
}

// One expression and the node expected to be found in it. When begin is empty, kind and mark are
// mere fillers that the test does not read.
struct FirstMarked {
    std::string_view text;
    // An offset into the text that leaves out enclosing parentheses: in "(0x7fffffff + 1) / 0" the
    // sum begins at 1, not at 0.
    std::optional<std::size_t> begin; // of the node; none when nothing is marked
    NodeKind kind;
    show::Mark mark;
};

// The text must be the one that was parsed, because node offsets point into it. It matters to the
// result: -2147483648 counts as a plain literal while -0x80000000 is a wrapped negation, though
// both have the same tree and value.
std::optional<show::Marked> firstMarkedOf(const expression_tree::ParseResult& parsed, std::string_view text)
{
    return show::firstMarked(parsed.tree(), text);
}

// The innermost first, as evaluation returns, and a left operand before the right.
TEST(Show, FindsTheFirstNodeToReturnMarked)
{
    using show::Mark;
    // In "--2147483648" the inner negation belongs to the literal and is passed over, so the outer
    // one, at offset 0, is the find. In "2 * (3 + -(-2147483647 - 1))" the difference is exactly
    // -2147483648 and unmarked; negating it wraps, so the answer is the minus sign at offset 9,
    // not the product above it, which wraps later.
    const auto cases = std::to_array<FirstMarked>({
        {"6 * 7", std::nullopt, NodeKind::constant, Mark::none},
        {"-2147483648", std::nullopt, NodeKind::constant, Mark::none},
        {"-2147483648 + 1", std::nullopt, NodeKind::constant, Mark::none},
        {"-2147483648 - -2147483648 + 0x7fffffff", std::nullopt, NodeKind::constant, Mark::none},
        {"2147483647 + 1", 0, NodeKind::plus, Mark::wrapped},
        {"65536 * 65536", 0, NodeKind::multiply, Mark::wrapped},
        {"-2147483648 / -1", 0, NodeKind::divide, Mark::wrapped},
        {"-0x80000000", 0, NodeKind::negative, Mark::wrapped},
        {"--2147483648", 0, NodeKind::negative, Mark::wrapped},
        {"2 * (3 + -(-2147483647 - 1))", 9, NodeKind::negative, Mark::wrapped},
        {"(1 / 0) * (65536 * 65536)", 1, NodeKind::divide, Mark::dividedByZero},
        {"(0x7fffffff + 1) / 0", 1, NodeKind::plus, Mark::wrapped},
        {"1 + 2 * (3 - 4 / (5 - 5))", 13, NodeKind::divide, Mark::dividedByZero},
        // The wrapped product returns before the division by zero above it.
        {"1 - (65536 * 65536 / 0)", 5, NodeKind::multiply, Mark::wrapped},
    });
    for (const FirstMarked& each : cases) {
        SCOPED_TRACE(each.text);
        const expression_tree::ParseResult parsed =
            expression_tree::parse(each.text, expression_tree::defaultMaxHeight, expression_tree::Shape::record);
        ASSERT_TRUE(parsed) << parsed.error().message;
        const std::optional<show::Marked> marked = firstMarkedOf(parsed, each.text);
        // Fatal, because the block below reads each.begin whenever something was found. With the
        // two known to agree, that value is present.
        ASSERT_EQ(marked.has_value(), each.begin.has_value());
        if (marked) {
            // The index refers to the recorded walk, not to the list from shownNodes, which has
            // another order.
            const expression_tree::TreeNode& node = parsed.tree().walk().at(marked->index);
            EXPECT_EQ(node.begin, *each.begin);
            EXPECT_EQ(node.kind, each.kind);
            EXPECT_EQ(marked->mark, each.mark);
        }
    }
    // Parsed without Shape::record, so there is no walk to search. The sum does wrap, which shows
    // that the empty answer comes from the absent walk and not from an absence of marks.
    const expression_tree::ParseResult unwalked = expression_tree::parse("2147483647 + 1");
    EXPECT_FALSE(firstMarkedOf(unwalked, "2147483647 + 1")) << "no walk, nothing to find";
}

// Its values, computed once a node from the operands', mark what the nodes'
// own evaluate marks in a drawing.
TEST(Show, FindsTheFirstMarkedOfRandomTreesAsTheDrawingMarksThem)
{
    // Fixed seeds for the trees and for the blanks make each run repeat the same expressions, so a
    // failure can be reproduced.
    TreeGenerator generator(20270102);
    std::mt19937_64 blanks(5);
    std::size_t found = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = expressionText(generator.tree(i % 9), Parentheses::minimal, blanks);
        const expression_tree::ParseResult parsed =
            expression_tree::parse(text, expression_tree::defaultMaxHeight, expression_tree::Shape::record);
        ASSERT_TRUE(parsed) << text;
        const std::vector<expression_tree::TreeNode>& walk = parsed.tree().walk();
        // The shown nodes put a parent before its operands while the walk puts it after them, so
        // positions in the two lists do not correspond. The span and kind of a node are the key
        // that joins them.
        std::map<std::tuple<std::size_t, std::size_t, NodeKind>, show::Mark> marks;
        for (const show::ShownNode& node : show::shownNodes(parsed.tree())) {
            marks[{node.begin, node.end, node.kind}] = node.mark;
        }
        std::optional<std::size_t> expected;
        // The walk lists nodes in the order their evaluation returns, so the first index that
        // qualifies is the expected answer and the loop stops there.
        for (std::size_t index = 0; index < walk.size() && !expected; ++index) {
            const expression_tree::TreeNode& node = walk[index];
            // Taken for each node whatever its kind, but it has a meaning here only once the test
            // below has established that the node is a negation.
            const expression_tree::TreeNode& operand = walk[node.operands[0]];
            // The drawing marks the negation in -2147483648 as wrapped, yet firstMarked passes
            // over it as the ordinary way to write the least value. The exception holds just for a
            // decimal constant: one written as 0x80000000 starts with '0', so its negation stays a
            // find.
            const bool leastWritten = node.kind == NodeKind::negative && operand.kind == NodeKind::constant &&
                                      operand.constant == std::numeric_limits<std::int32_t>::min() &&
                                      text[operand.begin] != '0';
            if (marks.at({node.begin, node.end, node.kind}) != show::Mark::none && !leastWritten) {
                expected = index;
            }
        }
        const std::optional<show::Marked> marked = firstMarkedOf(parsed, text);
        // Comparing optionals covers both outcomes at once: equal indexes, or nothing found on
        // either side. It is fatal because the next check dereferences expected.
        ASSERT_EQ(marked ? std::optional(marked->index) : std::nullopt, expected) << text;
        if (marked) {
            EXPECT_EQ(marked->mark, marks.at({walk[*expected].begin, walk[*expected].end, walk[*expected].kind}));
            ++found;
        }
    }
    // Trees without a mark pass the comparison too, so more than 500 of the 2000 must have had one
    // for the loop to have tested the search itself.
    EXPECT_GT(found, 500U) << "the edge constants make marks common";
}

TEST(Show, ShowsNothingOfATreeParsedWithoutItsShape)
{
    // The default call records no shape. Parsing still succeeds, and the list is then empty rather
    // than an error.
    const expression_tree::ParseResult result = expression_tree::parse("1 + 2");
    ASSERT_TRUE(result);
    EXPECT_TRUE(show::shownNodes(result.tree()).empty());
}

// A sum of ONES ones, balanced, so that its nodes evaluate quickly.
std::string balancedSum(std::size_t ones)
{
    // Ends the recursion, so ONES must be at least 1: halving 0 gives 0 again and would never
    // reach this case.
    if (ones == 1) {
        return "1";
    }
    // Giving the second half the remainder keeps odd counts whole: 3 splits into 1 and 2 and gives
    // "(1+(1+1))". K ones need K - 1 sums, so the tree has 2K - 1 nodes, always an odd number. Its
    // height grows with the logarithm of K, which keeps large trees within the parser's height
    // limit.
    return std::string(1, '(')
        .append(balancedSum(ones / 2))
        .append(1, '+')
        .append(balancedSum(ones - ones / 2))
        .append(1, ')');
}

// The text of a tree of NODES nodes.
std::string treeOf(std::size_t nodes)
{
    // An even count has a negation above the sum.
    return std::string(nodes % 2 == 0 ? "-" : "").append(balancedSum((nodes + 1) / 2));
}

TEST(Show, RefusesATreeOfMoreNodesThanTheLimit)
{
    // Runs once with recording capped at the limit itself and once with no cap. The refusal must
    // read the same either way, so the count it reports cannot depend on how many nodes were
    // recorded.
    for (const std::size_t maxRecorded : {show::nodeLimit, expression_tree::unlimited}) {
        // Exactly nodeLimit nodes are still accepted, so the limit is inclusive.
        const expression_tree::ParseResult atLimit = expression_tree::parse(
            treeOf(show::nodeLimit), expression_tree::defaultMaxHeight, expression_tree::Shape::record, maxRecorded);
        ASSERT_TRUE(atLimit);
        EXPECT_EQ(show::refusal(atLimit.tree()), std::nullopt);
        EXPECT_EQ(show::shownNodes(atLimit.tree()).size(), show::nodeLimit);

        const expression_tree::ParseResult past =
            expression_tree::parse(treeOf(show::nodeLimit + 1), expression_tree::defaultMaxHeight,
                                   expression_tree::Shape::record, maxRecorded);
        // The parse succeeds even when the tree has one node more than may be recorded. Refusing
        // it is left to the show functions, which give a message from refusal and an empty list
        // from shownNodes.
        ASSERT_TRUE(past);
        EXPECT_EQ(show::refusal(past.tree()), "tree too large to show: " + std::to_string(show::nodeLimit + 1) +
                                                  " nodes exceed the limit of " + std::to_string(show::nodeLimit));
        EXPECT_TRUE(show::shownNodes(past.tree()).empty());
    }
}

// A sink that stops the drawing after a number of pieces, as an output that failed does.
class StoppingSink final : public show::Sink {
public:
    // PIECES is the number of puts to accept, counting the one that answers false, and must be at
    // least 1.
    explicit StoppingSink(std::size_t pieces) : left(pieces) {}
    bool put(std::string_view piece) override
    {
        taken += piece;
        // With 3 pieces the answers are true, true and false, leaving left at 0. A further put
        // would take the unsigned count below 0 to its largest value, so left equals 0 exactly
        // when the drawing stopped at once.
        return left-- > 1;
    }

    std::size_t left;
    // Includes the piece that was answered with false, since put stores it before deciding.
    std::string taken;
};

TEST(Show, StopsDrawingWhenItsSinkSaysSo)
{
    const std::vector<show::ShownNode> nodes = shown(sampleDrawing.expression);
    // The sample must need at least 11 pieces in either form, or the largest counts here would let
    // the drawing finish and return true.
    for (std::size_t pieces = 1; pieces < 12; ++pieces) {
        StoppingSink text(pieces);
        EXPECT_FALSE(show::text(nodes, show::Charset::ascii, text)) << pieces;
        // What was written before the stop must be an unchanged beginning of the full drawing,
        // with nothing reordered or added on the way out.
        EXPECT_TRUE(std::string_view(sampleDrawing.ascii).starts_with(text.taken)) << text.taken;
        StoppingSink dot(pieces);
        EXPECT_FALSE(show::dot(nodes, "stopped", dot)) << pieces;
        // Nothing is put after the piece that stopped it.
        EXPECT_EQ(text.left, 0U) << pieces;
        EXPECT_EQ(dot.left, 0U) << pieces;
    }
}

// The tests' kinds and the parser's are listed in one order, which their class names confirm.
constexpr NodeKind kindOf(Kind kind) { return static_cast<NodeKind>(kind); }

// Checked while compiling, so reordering either enumeration breaks the build instead of letting
// the cast in kindOf quietly turn one kind into another. The lambda is called on the spot because
// a loop cannot stand directly in a static_assert.
static_assert(
    [] {
        for (std::size_t index = 0; index < expression_tree::nodeKinds.size(); ++index) {
            if (nodeName(static_cast<Kind>(index)) !=
                expression_tree::factsOf(kindOf(static_cast<Kind>(index))).className) {
                return false;
            }
        }
        return true;
    }(),
    "a kind of the tests is the parser's of the same index");

// Every field of a shown node, so that a list compares as one and a difference reads as words.
std::string described(const show::ShownNode& node)
{
    // The span, begin and end, is left out of the text. The model has none and expectedNodes fills
    // in zeros, so including it would make each comparison fail.
    std::string text(show::className(node.kind));
    text.append(" constant ").append(std::to_string(node.constant));
    text.append(" value ").append(std::to_string(node.value));
    text.append(" mark '").append(show::markWords(node.mark)).append("'");
    text.append(" role ").append(std::to_string(static_cast<int>(node.role)));
    text.append(" depth ").append(std::to_string(node.depth));
    text.append(" parent ").append(std::to_string(node.parent));
    text.append(" operands ")
        .append(std::to_string(node.operands[0]))
        .append(" ")
        .append(std::to_string(node.operands[1]));
    return text;
}

// The model's nodes as they are to be shown.
std::vector<std::string> expectedNodes(const std::vector<ModelNode>& model)
{
    // A node's operands are the model's nodes that name it as their parent, in the order of their operand slot.
    std::vector<std::array<std::size_t, 2>> operands(model.size());
    // Starts at 1 because the root is nobody's operand. Slots that stay unfilled keep 0, which
    // cannot be mistaken for an operand since index 0 is the root. For "1 - 2" the root gets {1,
    // 2} and both constants keep {0, 0}.
    for (std::size_t index = 1; index < model.size(); ++index) {
        operands[model[index].parent].at(model[index].operand) = index;
    }
    std::vector<std::string> nodes;
    for (std::size_t index = 0; index < model.size(); ++index) {
        const ModelNode& node = model[index];
        show::Role role = show::Role::left;
        // Tested first so that the parent of the root is not looked up. Of the others, slot 1
        // means right, while slot 0 means operand below a negation and left below a node with two
        // operands, the value role starts with.
        if (index == 0) {
            role = show::Role::root;
        } else if (node.operand == 1) {
            role = show::Role::right;
        } else if (arityOf(model[node.parent].kind) == 1) {
            role = show::Role::operand;
        }
        show::Mark mark = show::Mark::none;
        // Takes precedence over wrapping, as a shown node holds a single mark.
        if (node.zeroDivisor) {
            mark = show::Mark::dividedByZero;
        } else if (node.wrapped) {
            mark = show::Mark::wrapped;
        }
        // The model knows no spans; the command's JSON tests check them.
        nodes.push_back(described({kindOf(node.kind), node.constant, node.value, mark, role, node.depth, node.parent, 0,
                                   0, operands[index]}));
    }
    return nodes;
}

// TEXT, written from POSTFIX, shown node by node as the model has it; counts the marks in MARKED.
void expectShownAsModelled(const std::string& text, const Postfix& postfix, std::size_t& marked)
{
    // A function returning void, as the fatal checks below require. They leave only this function,
    // so the caller has to ask whether one failed.
    const std::vector<show::ShownNode> nodes = shown(text);
    const std::vector<std::string> expected = expectedNodes(modelPreorder(asParsed(postfix)));
    // The sizes must agree before the loop, which uses one index for both lists. Comparing by
    // position works because the model is also listed in preorder.
    ASSERT_EQ(nodes.size(), expected.size()) << text;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        ASSERT_EQ(described(nodes[index]), expected[index]) << "node " << index << " of " << text << "\n"
                                                            << drawn(nodes, show::Charset::ascii);
        marked += nodes[index].mark != show::Mark::none ? 1U : 0U;
    }
}

TEST(Show, ShowsRandomTreesAsTheReferenceModelHasThem)
{
    TreeGenerator generator(20261220);
    std::mt19937_64 blanks(7);
    std::size_t marked = 0;
    // A fatal failure inside the helper does not end this test, so the loop condition stops it
    // after the first bad tree instead of reporting thousands.
    for (int i = 0; i < 3000 && !testing::Test::HasFatalFailure(); ++i) {
        const Postfix postfix = generator.tree(i % 9);
        // Since 9 is odd, each argument from 0 to 8 meets both parenthesis styles within any 18
        // rounds. Both styles are checked against the model of the same postfix, so leaving out
        // needless parentheses must not change the tree.
        expectShownAsModelled(expressionText(postfix, i % 2 == 0 ? Parentheses::full : Parentheses::minimal, blanks),
                              postfix, marked);
    }
    // The edge constants make marks common; a run without them would prove little.
    EXPECT_GT(marked, 1000U);
}

} // namespace
