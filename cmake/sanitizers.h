// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_SANITIZERS_H
#define EXPRESSION_SANITIZERS_H

// Which sanitizer the code is compiled for, asked in the one place: g++ says
// so by a macro, clang++ by __has_feature. Defines EXPRESSION_ADDRESS_SANITIZER
// or EXPRESSION_THREAD_SANITIZER.

#if defined(__SANITIZE_ADDRESS__)
#define EXPRESSION_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXPRESSION_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define EXPRESSION_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EXPRESSION_THREAD_SANITIZER 1
#endif
#endif

#endif
