// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "node_arena.h"
#include "uninitialised.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace expression_tree::internal {

NodeArena::Space NodeArena::renew()
{
    // Only the first block, the one a short text fills, is worth keeping.
    if (blocks.empty() || firstSize < firstBlockBytes(textSize)) {
        blocks.clear();
        heldSize = 0;
        return {};
    }
    blocks.resize(1);
    lastSize = heldSize = firstSize;
    return {blocks.front().get(), firstSize};
}

// Each size is recorded only once its block is had, so that running out of
// memory here leaves the arena as it was. A block is no larger than the most
// the rest of the text can need: every block before it is full, but for less
// than a node at its end, so that a long text's last block is not mostly
// address space reserved for nothing.
NodeArena::Space NodeArena::grow()
{
    std::size_t size = firstBlockBytes(textSize);
    if (!blocks.empty()) {
        const std::size_t most = maxNodeBytes * (textSize + blocks.size() + 1);
        size = std::max(std::min(2 * lastSize, most > heldSize ? most - heldSize : 0), maxNodeBytes);
    }
    blocks.reserve(blocks.size() + 1);
    blocks.push_back(uninitialised<std::byte>(size)); // NOLINT(*-avoid-c-arrays): as the member
    lastSize = size;
    heldSize += size;
    if (blocks.size() == 1) {
        firstSize = size;
    }
    return {blocks.back().get(), size};
}

} // namespace expression_tree::internal
