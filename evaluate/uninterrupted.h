// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_UNINTERRUPTED_H
#define EVALUATE_UNINTERRUPTED_H

#include <cerrno>

// CALL, a system call that returns a negative number and sets errno on
// failure, made again while a signal interrupts it.
template <typename Call>
auto uninterrupted(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

#endif
