// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// A build without libedit has no prompt: a terminal is read as any input.

#include "prompt.h"

namespace evaluate {

std::string_view Prompt::help()
{
    return "\n"
           "This build has no prompt: a terminal is read as any other input.\n";
}

std::unique_ptr<Prompt> Prompt::open() { return nullptr; }

} // namespace evaluate
