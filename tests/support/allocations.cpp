// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "allocations.h"

#include <sanitizers.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so that they are there for the first allocation.
std::atomic<std::size_t>& allocated()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

std::atomic<std::size_t>& freed()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

// The allocations left before the one to fail, or none when it is negative.
std::atomic<long long>& untilFailure()
{
    static std::atomic<long long> count{-1};
    return count;
}

std::atomic<bool>& failureHappened()
{
    static std::atomic<bool> happened{false};
    return happened;
}

} // namespace

std::size_t support::allocations::made() { return allocated(); }
std::size_t support::allocations::released() { return freed(); }

void support::allocations::failAfter(std::size_t after)
{
    failureHappened() = false;
    untilFailure() = static_cast<long long>(after);
}

bool support::allocations::failedAndDisarm()
{
    untilFailure() = -1;
    return failureHappened().exchange(false);
}

bool support::allocations::counted()
{
    const std::size_t before = made();
    ::operator delete(::operator new(1));
    return made() != before;
}

// ThreadSanitizer's runtime defines the operators itself, and a second
// definition would not link; there, nothing is counted.
#if !defined(EXPRESSION_THREAD_SANITIZER)
// NOLINTBEGIN(cppcoreguidelines-no-malloc): the replacements take their memory
// from below operator new. None is inlined into counted(), where g++ would
// take the pair for mismatched. Every form is replaced, so that a
// sanitizer's own never meet these releases (libFuzzer allocates with them).
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocated();
    if (untilFailure() >= 0 && untilFailure()-- == 0) { // the count reaches -1, and no more fail
        failureHappened() = true;
        throw std::bad_alloc();
    }
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    freed() += memory != nullptr ? 1U : 0U;
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    freed() += memory != nullptr ? 1U : 0U;
    std::free(memory);
}

// The array forms through the same, which the library's own do, but not a sanitizer's.
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }

[[gnu::noinline]] void operator delete[](void* memory) noexcept { ::operator delete(memory); }

[[gnu::noinline]] void operator delete[](void* memory, std::size_t /*size*/) noexcept { ::operator delete(memory); }

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    ::operator delete(memory);
}

[[gnu::noinline]] void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    ::operator delete(memory);
}
// NOLINTEND(cppcoreguidelines-no-malloc)
#endif
