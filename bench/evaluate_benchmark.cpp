// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Evaluation speed of node trees, against a flat postfix evaluator of the same
// trees: the difference is the price of separately allocated nodes and one
// virtual call per node.

#include "tree.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using namespace support;

namespace {

// The baseline: one loop over the tokens and a value stack, with the operators'
// 32-bit arithmetic from the test support's table.
class PostfixEvaluator {
public:
    explicit PostfixEvaluator(const Postfix& tokens) : postfix(tokens), stack(tokens.size()) {}

    std::int32_t evaluate()
    {
        std::size_t size = 0;
        for (const Token& token : postfix) {
            if (token.kind == Kind::constant) {
                stack[size++] = token.value;
            } else {
                size = apply(token.kind, size, std::make_index_sequence<operators.size()>());
            }
        }
        return stack[0];
    }

private:
    // The table's row for KIND, found by comparisons the compiler sees through,
    // so that its arithmetic is inlined rather than called through a pointer.
    // Gives the stack's new size.
    template <std::size_t... rows>
    std::size_t apply(Kind kind, std::size_t size, std::index_sequence<rows...> /*rows*/)
    {
        static_cast<void>(((kind == operators[rows].kind && ((size = apply<rows>(size)), true)) || ...));
        return size;
    }

    template <std::size_t row>
    std::size_t apply(std::size_t size)
    {
        constexpr Operator operation = operators[row];
        const std::size_t left = size - operation.arity;
        const std::int32_t right = operation.arity == 2 ? stack[size - 1] : 0;
        stack[left] = operation.wrapped(stack[left], right);
        return left + 1;
    }

    const Postfix& postfix;
    std::vector<std::int32_t> stack;
};

// "nodes" is nodes evaluated per second; "size" the tree's node count.
void countNodes(benchmark::State& state, const Postfix& postfix)
{
    const auto size = static_cast<double>(postfix.size());
    state.counters["nodes"] = benchmark::Counter(size, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["size"] = benchmark::Counter(size);
}

void nodeTree(benchmark::State& state, const Postfix& postfix)
{
    const NodeTree tree(postfix);
    if (tree.root().evaluate() != referenceValue(postfix)) {
        state.SkipWithError("the tree disagrees with the reference model");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.root().evaluate());
    }
    countNodes(state, postfix);
}

void postfixBaseline(benchmark::State& state, const Postfix& postfix)
{
    PostfixEvaluator evaluator(postfix);
    if (evaluator.evaluate() != referenceValue(postfix)) {
        state.SkipWithError("the postfix evaluator disagrees with the reference model");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluator.evaluate());
    }
    countNodes(state, postfix);
}

void BM_BalancedTree(benchmark::State& state) { nodeTree(state, balancedTree(static_cast<int>(state.range(0)))); }
void BM_BalancedPostfix(benchmark::State& state)
{
    postfixBaseline(state, balancedTree(static_cast<int>(state.range(0))));
}
void BM_NegationTree(benchmark::State& state)
{
    nodeTree(state, chain(Chain::negations, static_cast<std::size_t>(state.range(0))));
}
void BM_NegationPostfix(benchmark::State& state)
{
    postfixBaseline(state, chain(Chain::negations, static_cast<std::size_t>(state.range(0))));
}

// Balanced trees of every height from 3 (15 nodes) to 22 (8,388,607 nodes,
// about 270 MB of nodes), from well inside the first-level cache to far beyond
// the last; and a chain of 100,000 negations.
BENCHMARK(BM_BalancedTree)->DenseRange(3, 22);
BENCHMARK(BM_BalancedPostfix)->DenseRange(3, 22);
BENCHMARK(BM_NegationTree)->Arg(100'000);
BENCHMARK(BM_NegationPostfix)->Arg(100'000);

} // namespace

BENCHMARK_MAIN();
