// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_OPTIONS_H
#define EVALUATE_OPTIONS_H

// The command line: its options, read with getopt_long, and the expressions
// after them; the help and the version text.

#include "evaluator.h"

#include <expression-tree/show.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

class CommandLine {
public:
    // What the command line asks for.
    enum class Action : std::uint8_t { evaluate, help, version, usageError };

    // Reads the options of ARGV; getopt_long says what is wrong with one.
    CommandLine(int argc, char** argv);

    [[nodiscard]] Action action() const { return chosen; }
    [[nodiscard]] Display display() const { return shownAs; }
    // How a tree is drawn: box-drawing characters in a UTF-8 locale, unless --ascii.
    [[nodiscard]] show::Charset charset() const { return characters; }
    // None: the expressions are read from standard input.
    [[nodiscard]] std::span<char* const> expressions() const { return operands; }

private:
    std::string name;         // the program's, in getopt's messages
    std::vector<char*> words; // the arguments as getopt sees them
    Action chosen = Action::evaluate;
    Display shownAs = Display::value;
    show::Charset characters = show::Charset::ascii;
    std::span<char* const> operands;
};

[[nodiscard]] std::string_view helpText();
[[nodiscard]] std::string_view versionText();

} // namespace evaluate

#endif
