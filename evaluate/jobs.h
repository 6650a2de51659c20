// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_JOBS_H
#define EVALUATE_JOBS_H

// Standard input's lines evaluated by several jobs at once, with the output
// of one job: the same bytes, the same messages after the same values, the
// same status. The input is read in blocks and cut at each block's last
// newline into chunks; workers evaluate chunks into memory, each message kept
// with the offset of the values before it, and whichever worker finishes the
// oldest chunk writes it and those done after it, in input order. No thread
// starts before the input has held more than a block. A line that ran out of
// memory, of a stack or thread, or of the room a chunk's output may keep, is
// evaluated again with the workers gone, as one job would; so is a line longer
// than a block.

#include "evaluator.h"
#include "messages.h"
#include "output.h"
#include "stack.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace evaluate {

// As many jobs as processors this process may run on, at most 8.
[[nodiscard]] std::size_t defaultJobs();

// An evaluator as the command's, writing to OUTPUT, saying to MESSAGES and working on STACK.
using MakeEvaluator = std::function<std::unique_ptr<Evaluator>(Output& output, Messages& messages, StackRunner stack)>;

// What is read at once, and the most a chunk holds but for a longer line.
inline constexpr std::size_t chunkBytes = std::size_t{32} << 10;
// The most output a chunk keeps while it waits for the chunks before it.
inline constexpr std::size_t keptOutputBytes = std::size_t{4} << 20;

// Evaluates the lines of DESCRIPTOR in up to JOBS jobs, made by MAKE, and in
// EVALUATOR, the command's own, which writes to OUTPUT and says to MESSAGES,
// while no other job runs. Returns the error number of a failed read, or 0.
[[nodiscard]] int evaluateLines(int descriptor, std::size_t jobs, Evaluator& evaluator, Output& output,
                                Messages& messages, const MakeEvaluator& make);

} // namespace evaluate

#endif
