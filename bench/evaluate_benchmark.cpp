// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Evaluation speed of node trees, against a flat postfix evaluator of the same
// trees: the difference is the price of separately allocated nodes and one
// virtual call per node.

#include "tree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// The baseline: one loop over the tokens and a value stack, with the nodes' arithmetic.
class PostfixEvaluator {
public:
    explicit PostfixEvaluator(const Postfix& tokens) : postfix(tokens), stack(tokens.size()) {}

    std::int32_t evaluate()
    {
        std::size_t size = 0;
        for (const Token& token : postfix) {
            if (token.kind == Kind::constant) {
                stack[size++] = token.value;
                continue;
            }
            if (token.kind == Kind::negative) {
                stack[size - 1] = wrapped(0U - bits(stack[size - 1]));
                continue;
            }
            const std::uint32_t right = bits(stack[--size]);
            std::int32_t& left = stack[size - 1];
            switch (token.kind) {
            case Kind::plus: left = wrapped(bits(left) + right); break;
            case Kind::minus: left = wrapped(bits(left) - right); break;
            case Kind::multiply: left = wrapped(bits(left) * right); break;
            case Kind::divide: left = quotient(left, wrapped(right)); break;
            case Kind::constant:
            case Kind::negative: break;
            }
        }
        return stack[0];
    }

private:
    static std::uint32_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }
    static std::int32_t wrapped(std::uint32_t value) { return static_cast<std::int32_t>(value); }
    static std::int32_t quotient(std::int32_t dividend, std::int32_t divisor)
    {
        if (divisor == 0) {
            return 0;
        }
        return divisor == -1 ? wrapped(0U - bits(dividend)) : dividend / divisor;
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
