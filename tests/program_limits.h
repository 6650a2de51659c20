// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_TESTS_PROGRAM_LIMITS_H
#define EXPRESSION_TREE_TESTS_PROGRAM_LIMITS_H

// Whether a limit of address space set on the programs the tests start
// limits them as it would a user's.

#include "program_commands.h"
#include "sanitizers.h"

inline bool addressSpaceLimitsApply()
{
#if defined(EXPRESSION_ADDRESS_SANITIZER) || defined(EXPRESSION_THREAD_SANITIZER)
    return false; // the sanitizers reserve terabytes of address space and start threads of their own
#else
    return evaluateCommand.size() == 1; // an emulator reserves the address space itself
#endif
}

#endif
