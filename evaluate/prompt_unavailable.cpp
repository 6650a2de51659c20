// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// A build without libedit has no prompt: a terminal is read as any input.

#include "prompt.h"

namespace evaluate {

bool Prompt::built() { return false; }

std::unique_ptr<Prompt> Prompt::open() { return nullptr; }

} // namespace evaluate
