// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The trees as shown: their exact text in both character sets, their DOT, and
// random trees' nodes, values and marks against the reference model.

#include "show.h"
#include "text.h"
#include "tree.h"

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using expression_tree::NodeKind;

std::vector<show::ShownNode> shown(std::string_view text)
{
    const expression_tree::ParseResult result =
        expression_tree::parse(text, expression_tree::defaultMaxHeight, expression_tree::Shape::record);
    EXPECT_TRUE(result) << text << ": " << result.error().message;
    return show::shownNodes(result.tree());
}

struct Drawing {
    const char* expression;
    const char* unicode;
    const char* ascii;
};

TEST(Show, DrawsTreesLineByLine)
{
    const std::vector<Drawing> cases = {
        {"42", "ConstantExp 42\n", "ConstantExp 42\n"},
        {"5 * (10 - 8) + (-(10 / 2))",
         "PlusExp = 5\n"
         "├── MultiplyExp = 10\n"
         "│   ├── ConstantExp 5\n"
         "│   └── MinusExp = 2\n"
         "│       ├── ConstantExp 10\n"
         "│       └── ConstantExp 8\n"
         "└── NegativeExp = -5\n"
         "    └── DivideExp = 5\n"
         "        ├── ConstantExp 10\n"
         "        └── ConstantExp 2\n",
         "PlusExp = 5\n"
         "|-- MultiplyExp = 10\n"
         "|   |-- ConstantExp 5\n"
         "|   `-- MinusExp = 2\n"
         "|       |-- ConstantExp 10\n"
         "|       `-- ConstantExp 8\n"
         "`-- NegativeExp = -5\n"
         "    `-- DivideExp = 5\n"
         "        |-- ConstantExp 10\n"
         "        `-- ConstantExp 2\n"},
        {"2147483647 + 1",
         "PlusExp = -2147483648 (wrapped)\n"
         "├── ConstantExp 2147483647\n"
         "└── ConstantExp 1\n",
         "PlusExp = -2147483648 (wrapped)\n"
         "|-- ConstantExp 2147483647\n"
         "`-- ConstantExp 1\n"},
        {"7 / (3 - 3)",
         "DivideExp = 0 (divided by zero)\n"
         "├── ConstantExp 7\n"
         "└── MinusExp = 0\n"
         "    ├── ConstantExp 3\n"
         "    └── ConstantExp 3\n",
         "DivideExp = 0 (divided by zero)\n"
         "|-- ConstantExp 7\n"
         "`-- MinusExp = 0\n"
         "    |-- ConstantExp 3\n"
         "    `-- ConstantExp 3\n"},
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
        const std::vector<show::ShownNode> nodes = shown(drawing.expression);
        EXPECT_EQ(show::text(nodes, show::Charset::unicode), drawing.unicode) << drawing.expression;
        EXPECT_EQ(show::text(nodes, show::Charset::ascii), drawing.ascii) << drawing.expression;
    }
}

// One drawing may draw several trees, each from its own root.
TEST(Show, DrawsOneTreeAfterAnother)
{
    show::TextDrawing drawing(show::Charset::ascii);
    std::string out;
    for (const char* expression : {"1 * (2 + 3)", "-4"}) {
        for (const show::ShownNode& node : shown(expression)) {
            drawing.appendLine(out, node);
        }
    }
    EXPECT_EQ(out, "MultiplyExp = 5\n"
                   "|-- ConstantExp 1\n"
                   "`-- PlusExp = 5\n"
                   "    |-- ConstantExp 2\n"
                   "    `-- ConstantExp 3\n"
                   "NegativeExp = -4\n"
                   "`-- ConstantExp 4\n");
}

TEST(Show, WritesDot)
{
    EXPECT_EQ(show::dot(shown("-(2147483647 + 1) / 0"), R"(say "hi" \o/)"),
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

TEST(Show, ShowsNothingOfATreeParsedWithoutItsShape)
{
    const expression_tree::ParseResult result = expression_tree::parse("1 + 2");
    ASSERT_TRUE(result);
    EXPECT_TRUE(show::shownNodes(result.tree()).empty());
}

NodeKind kindOf(Kind kind)
{
    switch (kind) {
    case Kind::constant: return NodeKind::constant;
    case Kind::negative: return NodeKind::negative;
    case Kind::plus: return NodeKind::plus;
    case Kind::minus: return NodeKind::minus;
    case Kind::multiply: return NodeKind::multiply;
    case Kind::divide: return NodeKind::divide;
    }
    return NodeKind::constant;
}

TEST(Show, ShowsRandomTreesAsTheReferenceModelHasThem)
{
    TreeGenerator generator(20261220);
    std::mt19937_64 blanks(7);
    std::size_t marked = 0;
    for (int i = 0; i < 3000; ++i) {
        const Postfix postfix = generator.tree(i % 9);
        const std::string text = expressionText(postfix, i % 2 == 0 ? Parentheses::full : Parentheses::minimal, blanks);
        const std::vector<ModelNode> model = modelPreorder(asParsed(postfix));
        const std::vector<show::ShownNode> nodes = shown(text);
        ASSERT_EQ(nodes.size(), model.size()) << text;
        const std::string drawn = show::text(nodes, show::Charset::ascii);
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const show::ShownNode& node = nodes[n];
            const ModelNode& expected = model[n];
            const std::string where = text + ", node " + std::to_string(n) + "\n" + drawn;
            ASSERT_EQ(node.kind, kindOf(expected.kind)) << where;
            ASSERT_EQ(node.constant, expected.constant) << where;
            ASSERT_EQ(node.value, expected.value) << where;
            ASSERT_EQ(node.depth, expected.depth) << where;
            ASSERT_EQ(node.parent, expected.parent) << where;
            const show::Role role = n == 0                                          ? show::Role::root
                                    : expected.operand == 1                         ? show::Role::right
                                    : model[expected.parent].kind == Kind::negative ? show::Role::operand
                                                                                    : show::Role::left;
            ASSERT_EQ(node.role, role) << where;
            const show::Mark mark = expected.zeroDivisor ? show::Mark::dividedByZero
                                    : expected.wrapped   ? show::Mark::wrapped
                                                         : show::Mark::none;
            ASSERT_EQ(node.mark, mark) << where;
            marked += mark != show::Mark::none ? 1 : 0;
        }
    }
    // The edge constants make marks common; a run without them would prove little.
    EXPECT_GT(marked, 1000U);
}

} // namespace
