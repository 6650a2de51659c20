// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Many threads evaluating one shared tree at once: evaluate is const, caches
// nothing and writes nothing, so every thread must see the one value.

#include "tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

using namespace support;

namespace {

TEST(Concurrency, ThreadsEvaluatingOneTreeAtOnceAllSeeItsValue)
{
    Postfix postfix = balancedTree(15);
    postfix.push_back({Kind::negative, 0}); // so that every kind of node is shared
    const NodeTree tree(postfix);
    ASSERT_GT(tree.size(), 65'000U);
    const std::int32_t expected = tree.root().evaluate();
    ASSERT_EQ(expected, referenceValue(postfix));

    constexpr int threadCount = 8;
    constexpr int evaluationsEach = 40;
    std::array<std::vector<std::int32_t>, threadCount> results;
    std::latch start(threadCount);
    {
        std::vector<std::jthread> threads;
        threads.reserve(threadCount);
        for (std::vector<std::int32_t>& seen : results) {
            threads.emplace_back([&tree, &start, &seen] {
                start.arrive_and_wait(); // all threads evaluate together
                for (int i = 0; i < evaluationsEach; ++i) {
                    seen.push_back(tree.root().evaluate());
                }
            });
        }
    }
    for (const std::vector<std::int32_t>& seen : results) {
        EXPECT_EQ(seen, std::vector<std::int32_t>(evaluationsEach, expected));
    }
}

} // namespace
