// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// evaluate: evaluates integer expressions, given as arguments or read from
// standard input one a line, and prints their values.

#include "evaluator.h"
#include "jobs.h"
#include "line_reader.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "prompt.h"

#include <cstddef>
#include <memory>
#include <new>
#include <optional>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace evaluate;

// Blocks of 128 KiB and more, a long line's buffers and its tree's larger
// blocks, are mapped on their own and unmapped when freed, as glibc starts;
// pinned, since it raises the threshold after the first large free, and the
// buffers of a later line, then taken from the heap, would not give their
// address space back: a line that fitted a limit once would fail the next time.
void giveFreedMemoryBack()
{
#if defined(M_MMAP_THRESHOLD)
    constexpr int threshold = 128 << 10;
    static_cast<void>(::mallopt(M_MMAP_THRESHOLD, threshold));
#endif
}

// Every expression, from the arguments or else from standard input.
void run(const CommandLine& command, Evaluator& evaluator, Output& output, Messages& messages)
{
    std::size_t number = 0;
    for (const char* expression : command.expressions()) {
        // An option after the first expression is an expression, and refused as one.
        const Note note = command.misplacedOption(expression) ? Note::optionsFirst : Note::none;
        if (!evaluator.expression(expression, {"argument", ++number}, note)) {
            return;
        }
    }
    if (number > 0) {
        return;
    }
    if (const std::unique_ptr<Prompt> prompt = Prompt::open()) {
        while (const std::optional<Line> line = prompt->read()) {
            if (!evaluator.line(*line) || !output.flush()) {
                return;
            }
        }
        messages.inputFailed(prompt->error());
        return;
    }
    const std::size_t jobs = command.jobs() != 0 ? command.jobs() : defaultJobs();
    if (jobs > 1) {
        const MakeEvaluator make = [&command](Output& out, Messages& said, StackRunner stack) {
            return std::make_unique<Evaluator>(command.display(), command.drawing(), out, said, stack,
                                               command.choices());
        };
        messages.inputFailed(evaluateLines(STDIN_FILENO, jobs, evaluator, output, messages, make));
        return;
    }
    LineReader reader(STDIN_FILENO);
    // Values leave before the reader waits for more, so that they come out as their lines go in.
    while (output.flush() && reader.next([&evaluator](const Line& line) { return evaluator.line(line); })) {
    }
    messages.inputFailed(reader.error());
}

} // namespace

int main(int argc, char** argv)
{
    giveFreedMemoryBack();
    try {
        const CommandLine command(argc, argv);
        Output output(STDOUT_FILENO);
        Messages messages(output, STDERR_FILENO);
        switch (command.action()) {
        case CommandLine::Action::help:
            output.put(helpText());
            output.put(Prompt::help());
            break;
        case CommandLine::Action::version: output.put(versionText()); break;
        case CommandLine::Action::usageError: messages.usage(command.usageError()); break;
        case CommandLine::Action::evaluate: {
            Evaluator evaluator(command.display(), command.drawing(), output, messages, StackRunner(),
                                command.choices());
            run(command, evaluator, output, messages);
            break;
        }
        }
        static_cast<void>(output.flush());
        return messages.finish();
    } catch (const std::bad_alloc&) {
        // Only the first buffers, before any expression, come here.
        Messages::outOfMemoryAtStart(STDERR_FILENO);
        return statusTrouble;
    }
}
