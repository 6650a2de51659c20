// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "node_arena.h"
#include "uninitialised.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace expression_tree::internal {

NodeArena::Space NodeArena::renew()
{
    // Only the first block, the one a short text fills, is worth keeping.
    if (blocks.empty() || firstSize < firstBlockBytes(textSize)) {
        blocks.clear();
        return {};
    }
    blocks.resize(1);
    lastSize = firstSize;
    return {blocks.front().get(), firstSize};
}

// Each size is recorded only once its block is had, so that running out of
// memory here leaves the arena as it was.
NodeArena::Space NodeArena::grow()
{
    const std::size_t size = blocks.empty() ? firstBlockBytes(textSize) : 2 * lastSize;
    blocks.reserve(blocks.size() + 1);
    blocks.push_back(uninitialised<std::byte>(size)); // NOLINT(*-avoid-c-arrays): as the member
    lastSize = size;
    if (blocks.size() == 1) {
        firstSize = size;
    }
    return {blocks.back().get(), size};
}

} // namespace expression_tree::internal
