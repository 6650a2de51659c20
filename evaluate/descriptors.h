// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_DESCRIPTORS_H
#define EVALUATE_DESCRIPTORS_H

// Descriptors the command opens for itself. None is ever a standard one: a
// closed standard descriptor would otherwise be lent to it, and what goes to
// standard output or error would then go there.

#include <array>

namespace evaluate {

// DESCRIPTOR, or a close-on-exec copy of it above the standard ones, the
// original then closed; -1 for -1, or when no copy could be had.
[[nodiscard]] int aboveStandard(int descriptor);

// A pipe for waking a wait, both ends non-blocking, close-on-exec and above
// the standard descriptors: its read end first, then its write end, or -1 for
// both when none could be had.
[[nodiscard]] std::array<int, 2> wakePipe();

} // namespace evaluate

#endif
