// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_UNINITIALISED_H
#define EXPRESSION_TREE_UNINITIALISED_H

#include <cstddef>
#include <memory>

namespace expression_tree::internal {

// Storage for COUNT items, left uninitialised: the parser's buffers are
// written before they are read.
template <typename Item>
std::unique_ptr<Item[]> uninitialised(std::size_t count) // NOLINT(*-avoid-c-arrays): storage sized at run time
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_unique_for_overwrite<Item[]>(count); // NOLINT(*-avoid-c-arrays)
#else
    // The same, where the library predates the function (emscripten's libc++ 13).
    return std::unique_ptr<Item[]>(new Item[count]); // NOLINT(*-avoid-c-arrays,*-owning-memory)
#endif
}

} // namespace expression_tree::internal

#endif
