// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_STACK_H
#define EVALUATE_STACK_H

// The tallest tree the command accepts, the stack a tree needs, and where the
// work on a tree runs: on the calling thread when the tree fits its stack, and
// the address space left lets that stack grow as far, on a thread of its own
// with a stack sized for the tree and reserved whole otherwise. Evaluation
// recurses once per level, so the stack a tree needs follows from the deepest
// frame a level takes in this kind of build, with half as much again for
// margin. The frames are bench/depth.sh's; HACKING.md has its figures.

#include <sanitizers.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace evaluate {

#if defined(EXPRESSION_THREAD_SANITIZER)
// ThreadSanitizer's shadow call stack holds 65,536 frames a thread, and deeper
// recursion overruns it; the limit leaves room for the frames above the tree.
inline constexpr std::size_t heightLimit = 50'000;
inline constexpr std::size_t deepestFrame = 48;
#elif defined(EXPRESSION_ADDRESS_SANITIZER)
// A lower limit keeps the stack, and the tests at the limit, small.
inline constexpr std::size_t heightLimit = 1'000'000;
inline constexpr std::size_t deepestFrame = 80;
#else
inline constexpr std::size_t heightLimit = 10'000'000;
#if defined(__s390x__)
// Every s390x frame holds a 160-byte register save area.
inline constexpr std::size_t optimisedFrame = 160;
#else
// A two-operand node's frame; a negation's is smaller.
inline constexpr std::size_t optimisedFrame = 32;
#endif
#if defined(__OPTIMIZE__)
inline constexpr std::size_t deepestFrame = optimisedFrame;
#else
inline constexpr std::size_t deepestFrame = 2 * optimisedFrame;
#endif
#endif

inline constexpr std::size_t stackPerLevel = deepestFrame * 3 / 2;
// Beside a tree's levels on the calling thread: the work's own frames, and
// what it calls beside the recursion, such as the allocator. Small, so that
// small trees run there under any stack limit the program starts with.
inline constexpr std::size_t callMargin = std::size_t{16} << 10;
// A taller tree's own thread holds this beside the tree's levels: its start,
// its thread-local storage, the margin.
inline constexpr std::size_t threadBase = std::size_t{1} << 20;

// How running some work went: done, or what could not be had.
struct Ran {
    enum class Failure : std::uint8_t {
        none,
        memory, // the work threw std::bad_alloc
        stack,  // the thread's stack could not be reserved
        thread, // the thread could not be started
    };
    Failure failed = Failure::none;
    int error = 0;         // the failed call's error number
    std::size_t stack = 0; // the stack asked for, in bytes, when it was a thread's

    explicit operator bool() const { return failed == Failure::none; }
};

// Runs work on a tree where the tree's height fits the stack.
class StackRunner {
public:
    // The main thread's stack, judged at each run from its limit,
    // RLIMIT_STACK, and how much of it is in use then; and, for a tree that
    // needs it to grow, from the address space free then, RLIMIT_AS less what
    // is mapped: a stack that cannot grow is a signal, not a message.
    StackRunner();
    // HERE bytes of the calling thread's stack are free at every run, mapped.
    explicit StackRunner(std::uint64_t here) : limit(here) {}

    // Whether a tree of HEIGHT levels is worked on the calling thread.
    [[nodiscard]] bool fitsHere(std::size_t height) const
    {
        const std::uint64_t needed = height * stackPerLevel + callMargin;
        const auto frame = std::bit_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (frame > floor && frame - floor >= needed) [[likely]] {
            return true;
        }
        return fitsBelow(frame, needed);
    }

    // Calls WORK, which recurses as deep as a tree of HEIGHT levels, and waits for it.
    template <typename Work>
    Ran run(std::size_t height, Work& work) const
    {
        if (!fitsHere(height)) {
            return onOwnThread(height * stackPerLevel + threadBase, &call<Work>, &work);
        }
        try {
            work();
        } catch (const std::bad_alloc&) {
            return {Ran::Failure::memory};
        }
        return {};
    }

private:
    template <typename Work>
    static void call(void* work)
    {
        (*static_cast<Work*>(work))();
    }

    // Runs WORK on a new thread with a stack of at least STACK bytes, reserved
    // here rather than by the thread library, so that a failure names its real
    // cause: the address space, or the thread.
    static Ran onOwnThread(std::size_t stack, void (*work)(void*), void* context);
    // Whether NEEDED bytes below FRAME fit the stack, and the address space
    // where the stack must grow for them.
    [[nodiscard]] bool fitsBelow(std::uintptr_t frame, std::uint64_t needed) const;

    std::uint64_t limit;    // the size the stack may grow to
    std::uintptr_t top = 0; // the address it grows down from; 0 when LIMIT is what is free
    // Above this address the stack is mapped from the start and within its
    // limit, so that small trees cost no look at the limits.
    std::uintptr_t floor = std::numeric_limits<std::uintptr_t>::max();
};

} // namespace evaluate

#endif
