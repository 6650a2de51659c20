// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_GROWABLE_H
#define EXPRESSION_TREE_GROWABLE_H

#include "uninitialised.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace expression_tree::internal {

// Storage for items that are written before they are read, grown by doubling.
// A growth that runs out of memory leaves it as it was: its size changes
// only once the larger storage is had.
template <typename Item>
class Growable {
    static_assert(std::is_trivially_copyable_v<Item>, "items are copied as bytes, and never destroyed");

public:
    [[nodiscard]] std::size_t size() const { return capacity; }

    // Room for COUNT items, the first KEPT of them kept; a pointer into it is
    // good until the next call.
    Item* room(std::size_t count, std::size_t kept = 0)
    {
        if (count > capacity) [[unlikely]] {
            enlarge(count, kept);
        }
        return storage.get();
    }

    // Frees storage a long text needed, which parsing short ones does not.
    void trim()
    {
        if (capacity * sizeof(Item) > keptBytes) [[unlikely]] {
            storage.reset();
            capacity = 0;
        }
    }

private:
    static constexpr std::size_t keptBytes = std::size_t{64} << 10;

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as room's, which names them
    void enlarge(std::size_t count, std::size_t kept)
    {
        const std::size_t larger = std::max(count, 2 * capacity);
        std::unique_ptr<Item[]> grown = uninitialised<Item>(larger); // NOLINT(*-avoid-c-arrays): as the member
        std::copy_n(storage.get(), std::min(kept, capacity), grown.get());
        storage = std::move(grown);
        capacity = larger;
    }

    std::unique_ptr<Item[]> storage; // NOLINT(*-avoid-c-arrays): sized at run time, left uninitialised
    std::size_t capacity = 0;
};

} // namespace expression_tree::internal

#endif
