// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_NODE_ARENA_H
#define EXPRESSION_TREE_NODE_ARENA_H

// The node arena: where a parsed tree's nodes live, placed one after another
// in blocks that the tree owns, and freed all at once with them.
//
// It frees the blocks without running the nodes' destructors. A node's
// destructor does nothing: a node holds its operands without owning them, and
// nothing else. The language lets storage be reused or released without a
// destructor whose effects nothing depends on, and that saves a virtual call a
// node. What makes this hold is checked: make() refuses to build a node that
// holds more than what it is built from, so that a node class given anything
// else to release breaks the build; and the node tests check that building
// and destroying a node of each class allocates and frees nothing but the node
// itself, and leaves its operands alive.

#include <expression-tree/expression.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace expression_tree::internal {

class NodeArena {
public:
    // The most a node takes. A node takes at least a byte of text, so this much
    // a byte always holds a text's tree.
    static constexpr std::size_t maxNodeBytes = sizeof(PlusExp);
    // A tree's first block holds this many nodes at most, so that a short text
    // costs one block and a long one grows from there, each block twice the last.
    static constexpr std::size_t firstBlockNodes = 1024;

    // The free bytes of the block being filled. A parser keeps them in a
    // local, so that placing a node reads nothing of the arena itself.
    using Space = std::span<std::byte>;

    // Frees every node, keeping the first block if it is small, and gives the
    // space for the tree of a text of SIZE bytes.
    Space reset(std::size_t size)
    {
        textSize = size;
        if (blocks.size() == 1 && firstSize >= firstBlockBytes(size)) {
            heldSize = firstSize;
            return {blocks.front().get(), firstSize};
        }
        return renew();
    }

    // Places a node at the front of SPACE, which is refilled from a new block when it has no room.
    template <typename Node, typename... Arguments>
    const Node* make(Space& space, Arguments... arguments)
    {
        return build<Node>(take(space, sizeof(Node)), arguments...);
    }

    // The first BYTES of SPACE, which is refilled from a new block when it has no room.
    void* take(Space& space, std::size_t bytes)
    {
        if (space.size() < bytes) [[unlikely]] {
            space = grow();
        }
        void* const storage = space.data();
        space = space.subspan(bytes);
        return storage;
    }

    // Builds a node in STORAGE, taken for it.
    template <typename Node, typename... Arguments>
    static const Node* build(void* storage, Arguments... arguments)
    {
        static_assert(sizeof(Node) <= maxNodeBytes && sizeof(Node) % alignof(ValueExp) == 0 &&
                          alignof(Node) == alignof(ValueExp),
                      "nodes are packed one after another");
        // What the node is built from: pointers to its operands, whose size is meant, or a value.
        constexpr std::size_t given = (0 + ... + sizeof(Arguments)); // NOLINT(bugprone-sizeof-expression)
        static_assert(sizeof(ValueExp) == sizeof(void*) && sizeof(Node) == aligned(sizeof(ValueExp) + given),
                      "a node holds its vtable pointer and what it is built from, and nothing to release");
        return std::construct_at(static_cast<Node*>(storage), arguments...);
    }

    // As reset, for a text of at most firstBlockNodes bytes, and the space
    // then holds every node of its tree, with no check at each.
    Space resetWhole(std::size_t size)
    {
        const Space space = reset(size);
        return space.size() >= firstBlockBytes(size) ? space : grow();
    }

private:
    static constexpr std::size_t firstBlockBytes(std::size_t textSize)
    {
        return (textSize == 0 ? 1 : textSize < firstBlockNodes ? textSize : firstBlockNodes) * maxNodeBytes;
    }

    static constexpr std::size_t aligned(std::size_t bytes)
    {
        return (bytes + alignof(ValueExp) - 1) / alignof(ValueExp) * alignof(ValueExp);
    }

    Space renew();
    Space grow();

    // Storage sized at run time and left uninitialised, which std::vector is not.
    std::vector<std::unique_ptr<std::byte[]>> blocks; // NOLINT(*-avoid-c-arrays)
    std::size_t lastSize = 0;                         // of the last block
    std::size_t firstSize = 0;                        // of the first
    std::size_t heldSize = 0;                         // of all the blocks
    std::size_t textSize = 0;                         // of the text whose tree is being built
};

} // namespace expression_tree::internal

#endif
