// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_HEIGHT_LIMIT_H
#define EVALUATE_HEIGHT_LIMIT_H

// The tallest tree the evaluate command accepts, and the stack a tree needs.
// Evaluation recurses once per level, so the stack a tree needs follows from
// the deepest frame a level was measured to take in this kind of build (by
// painting a thread's stack and finding how deep a chain of each operator
// reached), with half as much again for margin.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define EVALUATE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVALUATE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define EVALUATE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EVALUATE_THREAD_SANITIZER 1
#endif
#endif

namespace evaluate {

#if defined(EVALUATE_THREAD_SANITIZER)
// ThreadSanitizer (clang 14) keeps a shadow call stack of 65,536 frames a
// thread and overruns it on deeper recursion: a chain of 66,000 levels
// crashes. The limit leaves room below that for the frames above the tree.
inline constexpr std::size_t heightLimit = 50'000;
inline constexpr std::size_t deepestFrame = 48;
#elif defined(EVALUATE_ADDRESS_SANITIZER)
// AddressSanitizer with UndefinedBehaviorSanitizer: 80 bytes a level; a lower
// limit keeps the stack, and the tests at the limit, small.
inline constexpr std::size_t heightLimit = 1'000'000;
inline constexpr std::size_t deepestFrame = 80;
#else
inline constexpr std::size_t heightLimit = 10'000'000;
#if defined(__s390x__)
// Every s390x frame holds a 160-byte register save area.
inline constexpr std::size_t optimisedFrame = 160;
#else
// x86-64 with g++ 12 and clang++ 14: 32 bytes for a two-operand node, 16 for
// a negation; AArch64 and i686 frames are as large.
inline constexpr std::size_t optimisedFrame = 32;
#endif
#if defined(__OPTIMIZE__)
inline constexpr std::size_t deepestFrame = optimisedFrame;
#else
// Unoptimised, x86-64: 64 bytes with g++, 48 with clang++.
inline constexpr std::size_t deepestFrame = 2 * optimisedFrame;
#endif
#endif

inline constexpr std::size_t stackPerLevel = deepestFrame * 3 / 2;
// Left free below a tree evaluated on the calling thread, for the calls that
// evaluation makes beyond the tree's own.
inline constexpr std::size_t stackMargin = std::size_t{64} << 10;
// A taller tree's own thread holds this beside the tree's levels: its start,
// its thread-local storage, the margin.
inline constexpr std::size_t threadBase = std::size_t{1} << 20;
// The stack of the tallest tree allowed; reserved, not committed: only the
// pages a tree reaches are ever touched.
inline constexpr std::size_t tallestStack = heightLimit * stackPerLevel + threadBase;

} // namespace evaluate

#endif
