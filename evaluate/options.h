// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_OPTIONS_H
#define EVALUATE_OPTIONS_H

// The command line: its options, read with getopt_long, and the expressions
// after them; the help and the version text. What the options choose is said
// here, in types of its own, which the rest of the command takes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

// What is printed for an expression: its value, its tree as text or DOT, or a line of JSON.
enum class Display : std::uint8_t { value, tree, dot, json };

// How a tree is drawn: in ASCII, or with box-drawing characters.
enum class Drawing : std::uint8_t { ascii, boxes };

// How values are written: in decimal, as 0x and 8 hexadecimal digits or 0b
// and 32 binary ones of their bits, or as the unsigned decimal of the bits.
enum class Numbers : std::uint8_t { decimal, hexadecimal, binary, unsignedDecimal };

// How values are written, and whether an expression whose evaluation wrapped
// or divided by zero is refused.
struct Choices {
    Numbers numbers = Numbers::decimal;
    bool strict = false;
};

// An option getopt_long could not take, as given: "--name=value" for a long
// one, "x" for a short one, and "--name" in full for one given an argument.
struct UsageError {
    // missingArgument: the option as given; jobs: the number of jobs given,
    // out of range; ambiguous: the abbreviation, and the options it may be.
    enum class Kind : std::uint8_t {
        none,
        unknownLong,
        unknownShort,
        needlessArgument,
        missingArgument,
        jobs,
        ambiguous
    };
    Kind kind = Kind::none;
    std::string option;
    std::vector<std::string> possibilities{};
};

class CommandLine {
public:
    // What the command line asks for.
    enum class Action : std::uint8_t { evaluate, help, version, usageError };

    // Reads the options of ARGV.
    CommandLine(int argc, char** argv);

    [[nodiscard]] Action action() const { return chosen; }
    // What is wrong, for Action::usageError.
    [[nodiscard]] const UsageError& usageError() const { return wrong; }
    [[nodiscard]] Display display() const { return shownAs; }
    // Box-drawing characters in a UTF-8 locale, unless --ascii.
    [[nodiscard]] Drawing drawing() const { return drawnWith; }
    // --hex, --binary or --unsigned, the last given, and --strict.
    [[nodiscard]] Choices choices() const { return chosenChoices; }
    // None: the expressions are read from standard input.
    [[nodiscard]] std::span<char* const> expressions() const { return operands; }
    // How many jobs evaluate standard input's lines: -j N, or else 0, the default.
    [[nodiscard]] std::size_t jobs() const { return jobCount; }

    // The most jobs -j takes.
    static constexpr std::size_t mostJobs = 256;

    // Whether the expression ARGUMENT would have been read as an option had it
    // come before the first expression ("--tree", "-x"; not "--"): never once
    // "--" ended the options, since the user said then that none follow.
    [[nodiscard]] bool misplacedOption(std::string_view argument) const;

private:
    std::string name;         // the program's, as argv[0]
    std::vector<char*> words; // the arguments as getopt sees them
    Action chosen = Action::evaluate;
    UsageError wrong;
    Display shownAs = Display::value;
    Drawing drawnWith = Drawing::ascii;
    Choices chosenChoices;
    std::span<char* const> operands;
    std::size_t jobCount = 0;
    bool endedByDashes = false; // "--" ended the options
};

[[nodiscard]] std::string_view helpText();
[[nodiscard]] std::string_view versionText();

} // namespace evaluate

#endif
