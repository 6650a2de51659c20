// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "node_arena.h"
#include "uninitialised.h"

#include "expression-tree/parse.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace expression_tree {

NodeArena::Space NodeArena::renew(std::size_t size)
{
    textSize = size;
    // Only the first block, the one a short text fills, is worth keeping.
    blocks.resize(std::min<std::size_t>(blocks.size(), 1));
    if (blocks.empty() || firstSize < firstBlockBytes(size)) {
        blocks.clear();
        return {};
    }
    blockSize = firstSize;
    return {blocks.front().get(), blockSize};
}

NodeArena::Space NodeArena::grow()
{
    blockSize = blocks.empty() ? firstBlockBytes(textSize) : 2 * blockSize;
    blocks.push_back(internal::uninitialised<std::byte>(blockSize)); // NOLINT(*-avoid-c-arrays): as the member
    if (blocks.size() == 1) {
        firstSize = blockSize;
    }
    return {blocks.back().get(), blockSize};
}

ParsedTree::ParsedTree() = default;
ParsedTree::ParsedTree(ParsedTree&& other) noexcept
    : arena(std::move(other.arena)), top(std::exchange(other.top, nullptr)), nodes(std::exchange(other.nodes, 0)),
      treeHeight(std::exchange(other.treeHeight, 0)), shape(std::exchange(other.shape, {}))
{
}

ParsedTree& ParsedTree::operator=(ParsedTree&& other) noexcept
{
    ParsedTree taken(std::move(other)); // takes what this tree held, and frees it
    std::swap(arena, taken.arena);
    std::swap(top, taken.top);
    std::swap(nodes, taken.nodes);
    std::swap(treeHeight, taken.treeHeight);
    std::swap(shape, taken.shape);
    return *this;
}

// The arena frees the nodes, without recursion and without a call a node.
ParsedTree::~ParsedTree() = default;

} // namespace expression_tree
