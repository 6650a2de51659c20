// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "allocations.h"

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

} // namespace

std::size_t support::allocations::made() { return allocated(); }
std::size_t support::allocations::released() { return freed(); }

bool support::allocations::counted()
{
    const std::size_t before = made();
    ::operator delete(::operator new(1));
    return made() != before;
}

// ThreadSanitizer's runtime defines the operators itself, and a second
// definition would not link; there, nothing is counted.
#if defined(__SANITIZE_THREAD__)
#define SUPPORT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUPPORT_THREAD_SANITIZER 1
#endif
#endif

#if !defined(SUPPORT_THREAD_SANITIZER)
// NOLINTBEGIN(cppcoreguidelines-no-malloc): the replacements take their memory
// from below operator new. Apart from the calls above, so that a compiler that
// inlined them would not mistake their pairs for mismatched ones.
void* operator new(std::size_t size)
{
    ++allocated();
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    freed() += memory != nullptr ? 1U : 0U;
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    freed() += memory != nullptr ? 1U : 0U;
    std::free(memory);
}
// NOLINTEND(cppcoreguidelines-no-malloc)
#endif
