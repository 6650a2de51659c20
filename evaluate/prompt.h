// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_PROMPT_H
#define EVALUATE_PROMPT_H

// Lines typed at a prompt on the terminal that standard input is, with line
// editing and a history kept between runs. The prompt and the editing are
// written to that terminal, never to standard output, which may be redirected.

#include "line_reader.h"

#include <memory>
#include <optional>
#include <string_view>

namespace evaluate {

class Prompt {
public:
    Prompt() = default;
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;
    Prompt(Prompt&&) = delete;
    Prompt& operator=(Prompt&&) = delete;
    virtual ~Prompt() = default;

    // What the help says of a terminal: a paragraph of its own.
    [[nodiscard]] static std::string_view help();
    // A prompt when standard input is a terminal and this build has one;
    // nothing otherwise, and then standard input is read as any other.
    [[nodiscard]] static std::unique_ptr<Prompt> open();

    // The next line typed, numbered from 1 and held with a reader's spare
    // bytes after it, valid until the next call; nothing once the input has
    // ended (Ctrl-D on an empty line) or failed. A line abandoned with Ctrl-C
    // is not returned: a fresh prompt follows.
    [[nodiscard]] virtual std::optional<Line> read() = 0;
    // Why reading failed (an error number), or 0 when the input ended.
    [[nodiscard]] virtual int error() const = 0;
};

} // namespace evaluate

#endif
