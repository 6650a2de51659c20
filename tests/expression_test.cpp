// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "allocations.h"
#include "operators.h"

#include <expression-tree/expression.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace support;

namespace {

// Checks expression nodes built by hand, without a parser, against results written out in the
// tests. Nodes reach their operands through plain pointers, so each test creates the operands
// first and keeps them alive while the node is evaluated. Binary nodes come either from the
// operator table, which lets one loop cover several kinds, or from their concrete classes where
// the tree's form is fixed. Where order matters, probe nodes take the place of constants and write
// to a log shared by the whole tree. The last tests cover ownership: destroying a node must leave
// its operands alone and release only its own storage.
constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();

static_assert(std::is_abstract_v<ValueExp>);
// The tests hold nodes as std::unique_ptr<ValueExp> and so delete them through the base class,
// which is undefined behaviour without a virtual destructor.
static_assert(std::has_virtual_destructor_v<ValueExp>);

// Builds the node through the operator's row in the table. The caller owns only the returned node;
// both operands stay the caller's and must outlive any evaluation of it.
std::unique_ptr<ValueExp> makeBinary(Kind operation, const ValueExp* left, const ValueExp* right)
{
    return operatorOf(operation).make(left, right);
}

// Records each evaluation, so tests can see which operands ran and in what order.
class ProbeExp final : public ValueExp {
public:
    // The log is borrowed and must outlive the probe's evaluations. Several probes share one log,
    // so its order is the order across the whole tree.
    ProbeExp(std::int32_t result, std::vector<const ValueExp*>* log) : value(result), calls(log) {}

    [[nodiscard]] std::int32_t evaluate() const override
    {
        // Logs the probe's address, not its value, so that two probes with equal results can still
        // be told apart. A const method may do this because only the pointer is const here, not
        // the vector it points to.
        calls->push_back(this);
        return value;
    }

private:
    std::int32_t value;
    std::vector<const ValueExp*>* calls;
};

TEST(ConstantExp, ReturnsItsValueUnchanged)
{
    for (const std::int32_t value : {0, 1, -1, 42, min, max}) {
        EXPECT_EQ(ConstantExp(value).evaluate(), value);
    }
}

struct BinaryCase {
    Kind operation;
    std::int32_t left;
    std::int32_t right;
    std::int32_t expected;
};

TEST(BinaryExp, WrapsTruncatesAndDefinesTheUndefinedQuotients)
{
    // Results wrap modulo 2^32. For example, 46341 * 46341 is 2147488281, just above max, and less
    // 4294967296 that gives -2147479015. Quotients truncate toward zero, so -7 / 2 is -3 and not
    // -4.
    const auto cases = std::to_array<BinaryCase>({
        {Kind::plus, 2, 3, 5},
        {Kind::plus, max, 1, min},
        {Kind::plus, min, -1, max},
        {Kind::plus, max, max, -2},
        {Kind::plus, min, min, 0},

        {Kind::minus, 10, 8, 2},
        {Kind::minus, 8, 10, -2},
        {Kind::minus, min, 1, max},
        {Kind::minus, max, -1, min},
        {Kind::minus, 0, min, min},

        {Kind::multiply, 5, 2, 10},
        {Kind::multiply, -3, 4, -12},
        {Kind::multiply, 65536, 65536, 0},
        {Kind::multiply, 46341, 46341, -2147479015},
        {Kind::multiply, max, max, 1},
        {Kind::multiply, min, -1, min},
        {Kind::multiply, min, min, 0},

        {Kind::divide, 10, 2, 5},
        {Kind::divide, 7, 2, 3},
        {Kind::divide, 7, -2, -3},
        {Kind::divide, -7, 2, -3},
        {Kind::divide, -7, -2, 3},
        {Kind::divide, 1, 2, 0},
        {Kind::divide, -1, 2, 0},
        {Kind::divide, min, 2, -1073741824},
        {Kind::divide, max, -1, -max},
        {Kind::divide, min, 1, min},
        // Undefined in C++; defined here as the wrapped quotient and as 0.
        {Kind::divide, min, -1, min},
        {Kind::divide, 5, 0, 0},
        {Kind::divide, min, 0, 0},
        {Kind::divide, 0, 0, 0},
    });
    for (const BinaryCase& testCase : cases) {
        const ConstantExp left(testCase.left);
        const ConstantExp right(testCase.right);
        EXPECT_EQ(makeBinary(testCase.operation, &left, &right)->evaluate(), testCase.expected)
            << nodeName(testCase.operation) << "(" << testCase.left << ", " << testCase.right << ")";
    }
}

TEST(NegativeExp, IsZeroMinusTheValueAndWraps)
{
    struct NegationCase {
        std::int32_t operand;
        std::int32_t expected;
    };
    // Only min has no positive counterpart: 0 - min is 2147483648, which wraps back to min. max
    // negates to -max, one above min.
    const auto cases = std::to_array<NegationCase>({{0, 0}, {1, -1}, {-1, 1}, {max, -max}, {min, min}});
    for (const NegationCase& testCase : cases) {
        const ConstantExp operand(testCase.operand);
        const NegativeExp negated(&operand);
        EXPECT_EQ(negated.evaluate(), testCase.expected) << "NegativeExp(" << testCase.operand << ")";
        // Takes the address of the first negation, so this wraps that node rather than copying it.
        // Negating twice restores every operand, even min, which is its own negation.
        EXPECT_EQ(NegativeExp(&negated).evaluate(), testCase.operand)
            << "NegativeExp(NegativeExp(" << testCase.operand << "))";
    }
}

TEST(Evaluation, EvaluatesLeftThenRightAlwaysAndOnEveryCall)
{
    for (const Kind operation : binaryKinds) {
        // Zero operands would let multiplication short-circuit and trip division.
        std::vector<const ValueExp*> calls;
        // With both operands 0 a single expected result serves each operator, since 0 / 0 is
        // defined as 0.
        const ProbeExp left(0, &calls);
        const ProbeExp right(0, &calls);
        const std::unique_ptr<ValueExp> node = makeBinary(operation, &left, &right);

        EXPECT_EQ(node->evaluate(), 0) << nodeName(operation);
        EXPECT_EQ(node->evaluate(), 0) << nodeName(operation);
        // Both evaluations append to the same log, so a node that cached its first result would
        // leave two entries instead of four.
        const std::vector<const ValueExp*> expected = {&left, &right, &left, &right};
        EXPECT_EQ(calls, expected) << nodeName(operation);
    }
}

TEST(Evaluation, NegativeExpEvaluatesItsOperandOnEveryCall)
{
    std::vector<const ValueExp*> calls;
    const ProbeExp operand(7, &calls);
    const NegativeExp negated(&operand);

    EXPECT_EQ(negated.evaluate(), -7);
    EXPECT_EQ(negated.evaluate(), -7);
    EXPECT_EQ(calls.size(), 2U);
}

TEST(Evaluation, RecursesDepthFirst)
{
    std::vector<const ValueExp*> calls;
    const ProbeExp nine(9, &calls);
    const ProbeExp four(4, &calls);
    const ProbeExp three(3, &calls);
    const ProbeExp two(2, &calls);
    const MinusExp difference(&nine, &four);
    const DivideExp quotient(&three, &two);
    const MultiplyExp product(&difference, &quotient);

    // (9 - 4) * (3 / 2) is 5 * 1, as 3 / 2 truncates to 1.
    EXPECT_EQ(product.evaluate(), 5);
    // The left subtree's leaves are both logged before the right subtree is entered.
    const std::vector<const ValueExp*> expected = {&nine, &four, &three, &two};
    EXPECT_EQ(calls, expected);
}

TEST(Destruction, LeavesOperandsAliveAndEvaluating)
{
    // Operands on the free store: a node that deleted them would cause a double free.
    for (const Kind operation : binaryKinds) {
        const auto left = std::make_unique<ConstantExp>(12);
        const auto right = std::make_unique<ConstantExp>(4);
        std::unique_ptr<ValueExp> node = makeBinary(operation, left.get(), right.get());
        node.reset();
        EXPECT_EQ(left->evaluate(), 12) << nodeName(operation);
        EXPECT_EQ(right->evaluate(), 4) << nodeName(operation);
    }
    const auto operand = std::make_unique<ConstantExp>(3);
    std::unique_ptr<ValueExp> negated = std::make_unique<NegativeExp>(operand.get());
    negated.reset();
    EXPECT_EQ(operand->evaluate(), 3);
}

// The parser frees a tree's nodes without running their destructors, which is
// right while a node holds nothing to release: building one allocates only the
// node itself, and destroying it frees only that.
TEST(Destruction, ReleasesNothingButTheNode)
{
    if (!allocations::counted()) {
        GTEST_SKIP() << "ThreadSanitizer's runtime keeps operator new to itself";
    }
    const ConstantExp left(12);
    const ConstantExp right(4);
    // Each count is read immediately before the step it measures. The release count is taken after
    // the first check, so nothing the check itself allocates or frees is charged to the node.
    const auto expectOnlyTheNode = [](std::string_view node, const auto& make) {
        const std::size_t allocatedBefore = allocations::made();
        std::unique_ptr<ValueExp> built = make();
        EXPECT_EQ(allocations::made() - allocatedBefore, 1U) << node << " allocates";
        const std::size_t releasedBefore = allocations::released();
        built.reset();
        EXPECT_EQ(allocations::released() - releasedBefore, 1U) << node << " releases";
    };
    expectOnlyTheNode("ConstantExp", [] { return std::make_unique<ConstantExp>(7); });
    for (const Operator& row : operators) {
        expectOnlyTheNode(row.node, [&row, &left, &right] { return row.make(&left, &right); });
    }
}

TEST(SampleExpression, EvaluatesToFiveFromTenAndMinusFive)
{
    // Operands are declared before the nodes that point to them, and destruction in reverse order
    // keeps every pointer valid throughout.
    const ConstantExp five(5);
    const ConstantExp ten(10);
    const ConstantExp eight(8);
    const ConstantExp otherTen(10);
    const ConstantExp two(2);
    const MinusExp difference(&ten, &eight);
    const MultiplyExp product(&five, &difference);
    const DivideExp quotient(&otherTen, &two);
    const NegativeExp negated(&quotient);
    const PlusExp root(&product, &negated);

    // The two halves are checked before the root, so a failure shows which side is wrong: 5 * (10
    // - 8) is 10, -(10 / 2) is -5, and their sum is 5.
    EXPECT_EQ(product.evaluate(), 10);
    EXPECT_EQ(negated.evaluate(), -5);
    EXPECT_EQ(root.evaluate(), 5);
}

} // namespace
