// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_ALLOCATIONS_H
#define SUPPORT_ALLOCATIONS_H

// Test support: counts of the allocations and releases of a test program that
// asks for them, through its replacement of the global operator new and
// operator delete, which a program gets by calling one of these.

#include <cstddef>

namespace support::allocations {

[[nodiscard]] std::size_t made();     // by operator new, since the program started
[[nodiscard]] std::size_t released(); // by operator delete
// Whether they are counted at all: not under ThreadSanitizer, whose runtime
// replaces the operators itself.
[[nodiscard]] bool counted();

// Makes the allocation AFTER allocations from now throw std::bad_alloc (0:
// the next one), and only that one.
void failAfter(std::size_t after);
// Whether the failure asked for has happened; asking disarms one that has not.
[[nodiscard]] bool failedAndDisarm();

} // namespace support::allocations

#endif
