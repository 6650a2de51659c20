// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "options.h"

#include <expression-tree/parse.h>

#include <array>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <getopt.h>
#include <langinfo.h>

namespace evaluate {

namespace {

// Whether an argument is an expression rather than an option: a leading minus
// followed by what can only begin an operand, as the parser says. "--" ends
// the options, and "--" followed by a letter is a long option.
bool isExpression(std::string_view argument)
{
    // An empty argument or a lone "-" counts as an expression, and returning here also guarantees
    // that argument[1] exists below.
    if (argument.size() < 2 || argument[0] != '-') {
        return true;
    }
    const char next = argument[1];
    if (next == '-') {
        const char third = argument.size() > 2 ? argument[2] : '\0';
        // A bare "--" leaves third at '\0' and is handed to getopt_long, as is "--tree"; "--5" and
        // "--(2)" are expressions.
        return third != '\0' && !((third >= 'a' && third <= 'z') || (third >= 'A' && third <= 'Z'));
    }
    return expression_tree::startsOperand(next);
}

// What getopt_long refused, after it stepped past ARGUMENT, which holds it: with
// opterr off, optopt is a long option's value when it was given an argument,
// the option character of an unknown short option, and 0 for an unknown long one.
template <std::size_t count>
UsageError refusal(const std::array<option, count>& longOptions, std::string_view argument)
{
    if (optopt == 0) {
        // Refused alike, an abbreviation of more than one option is told apart, as getopt_long would.
        const std::string_view given = argument.substr(0, argument.find('='));
        std::vector<std::string> possibilities;
        for (const option& known : longOptions) {
            if (known.name != nullptr && given.starts_with("--") &&
                std::string_view(known.name).starts_with(given.substr(2))) {
                possibilities.push_back("--" + std::string(known.name));
            }
        }
        if (possibilities.size() > 1) {
            return {UsageError::Kind::ambiguous, std::string(given), std::move(possibilities)};
        }
        return {UsageError::Kind::unknownLong, std::string(argument)};
    }
    for (const option& known : longOptions) {
        if (known.name != nullptr && known.val == optopt && argument.starts_with("--")) {
            return {UsageError::Kind::needlessArgument, "--" + std::string(known.name)};
        }
    }
    return {UsageError::Kind::unknownShort, std::string(1, static_cast<char>(optopt))};
}

// A count of jobs from 1 to MOST, in decimal; 0 if TEXT is none.
std::size_t countOfJobs(std::string_view text, std::size_t most)
{
    std::size_t count = 0;
    const char* const end = text.data() + text.size(); // NOLINT(*-pointer-arithmetic): the view's end
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end && count >= 1 && count <= most ? count : 0;
}

// The locale is read only to draw a tree, so that evaluation starts as before.
bool utf8Locale()
{
    // The order matters: a program starts in the "C" locale, so nl_langinfo would report that
    // locale's codeset if setlocale had not first adopted the environment's. A null result means
    // that locale could not be set, and the tree stays in ASCII.
    return std::setlocale(LC_CTYPE, "") != nullptr && std::string_view(nl_langinfo(CODESET)) == "UTF-8";
}

} // namespace

CommandLine::CommandLine(int argc, char** argv) : name("evaluate"), words(argv, std::next(argv, argc))
{
    if (words.empty()) {
        words.push_back(nullptr);
    }
    words.at(0) = name.data();
    const int count = static_cast<int>(words.size());
    words.push_back(nullptr);

    enum : int {
        versionOption = 256,
        treeOption,
        dotOption,
        jsonOption,
        asciiOption,
        hexOption,
        binaryOption,
        unsignedOption,
        strictOption
    };
    // clang-format off
    const std::array longOptions = {
        option{"help", no_argument, nullptr, 'h'},
        option{"version", no_argument, nullptr, versionOption},
        option{"tree", no_argument, nullptr, treeOption},
        option{"dot", no_argument, nullptr, dotOption},
        option{"json", no_argument, nullptr, jsonOption},
        option{"ascii", no_argument, nullptr, asciiOption},
        option{"hex", no_argument, nullptr, hexOption},
        option{"binary", no_argument, nullptr, binaryOption},
        option{"unsigned", no_argument, nullptr, unsignedOption},
        option{"strict", no_argument, nullptr, strictOption},
        option{"jobs", required_argument, nullptr, 'j'},
        option{nullptr, 0, nullptr, 0},
    };
    // clang-format on
    // What is wrong with an option goes to the messages, as every line on standard error does.
    opterr = 0;
    bool ascii = false;
    // "+": options end at the first operand; an expression may begin with a minus.
    while (optind < count && !isExpression(words.at(static_cast<std::size_t>(optind)))) {
        const int option = getopt_long(count, words.data(), "+:hj:", longOptions.data(), nullptr);
        if (option == -1) {
            // Only "--" is not an option here, and getopt_long steps past it.
            endedByDashes = std::string_view(words.at(static_cast<std::size_t>(optind) - 1)) == "--";
            break;
        }
        switch (option) {
        case 'h': chosen = Action::help; return;
        case versionOption: chosen = Action::version; return;
        case treeOption: shownAs = Display::tree; break;
        case dotOption: shownAs = Display::dot; break;
        case jsonOption: shownAs = Display::json; break;
        case asciiOption:
            ascii = true;
            shownAs = Display::tree;
            break;
        case hexOption: chosenChoices.numbers = Numbers::hexadecimal; break;
        case binaryOption: chosenChoices.numbers = Numbers::binary; break;
        case unsignedOption: chosenChoices.numbers = Numbers::unsignedDecimal; break;
        case strictOption: chosenChoices.strict = true; break;
        case 'j':
            jobCount = countOfJobs(optarg, mostJobs);
            if (jobCount == 0) {
                chosen = Action::usageError;
                wrong = {UsageError::Kind::jobs, optarg};
                return;
            }
            break;
        case ':':
            chosen = Action::usageError;
            wrong = {UsageError::Kind::missingArgument, words.at(static_cast<std::size_t>(optind) - 1)};
            return;
        default:
            chosen = Action::usageError;
            wrong = refusal(longOptions, words.at(static_cast<std::size_t>(optind) - 1));
            return;
        }
    }
    operands = std::span(words).subspan(static_cast<std::size_t>(optind), static_cast<std::size_t>(count - optind));
    if (shownAs == Display::tree && !ascii && utf8Locale()) {
        drawnWith = Drawing::boxes;
    }
}

bool CommandLine::misplacedOption(std::string_view argument) const
{
    return !endedByDashes && !isExpression(argument) && argument != "--";
}

std::string_view helpText()
{
    return "Usage: evaluate [OPTION]... [EXPRESSION]...\n"
           "Evaluate integer expressions with exact 32-bit arithmetic and print their values.\n"
           "\n"
           "Each EXPRESSION is evaluated and its value printed on a line of its own; with\n"
           "none, expressions are read from standard input, one a line.\n"
           "\n"
           "Options come before the first expression. An argument that begins with '-'\n"
           "followed by a digit, '(', '-', a space or a tab is an expression, except that\n"
           "'--' alone ends the options and '--' followed by a letter is a long option.\n"
           "\n"
           "      --tree      print each expression's tree instead of its value: a node a\n"
           "                    line with its subtree's value, marked where it wrapped or\n"
           "                    divided by zero; a tree too large to show is refused\n"
           "      --dot       print the same trees as Graphviz digraphs\n"
           "      --json      print each expression as a line of JSON: its text, and its\n"
           "                    value and tree, or its refusal\n"
           "      --ascii     --tree, drawn in ASCII whatever the locale\n"
           "      --hex       write values as 0x and 8 hexadecimal digits of their 32 bits\n"
           "      --binary    write values as 0b and their 32 bits\n"
           "      --unsigned  write values as the unsigned decimal of their 32 bits\n"
           "      --strict    refuse an expression whose evaluation wrapped or divided by\n"
           "                    zero, naming the node that did it first\n"
           "  -j, --jobs=N    evaluate standard input's lines in N jobs at once, the\n"
           "                    output exactly one job's; by default one a processor\n"
           "                    this may run on, at most 8\n"
           "  -h, --help      display this help and exit\n"
           "      --version   output version information and exit\n"
           "\n"
           "Of --tree, --dot, --json and --ascii the last given chooses between a tree,\n"
           "DOT and JSON; once --ascii is given, a tree is drawn in ASCII. Of --hex,\n"
           "--binary and --unsigned the last given chooses; they write the values of\n"
           "trees too, but not of JSON. Literals may be decimal, hexadecimal (0x1F) or\n"
           "binary (0b101): any 32-bit pattern, 0xFFFFFFFF is -1.\n"
           "\n"
           "Exit status is 0 if every expression was evaluated, 1 if any was refused,\n"
           "and 2 on a usage error, when input cannot be read or output written, or when\n"
           "an expression ran out of memory or could not get the stack it needs.\n";
}

std::string_view versionText()
{
    // Both macros must expand to string literals, since they are joined to their neighbours at
    // compile time.
    return "evaluate (" EXPRESSION_PACKAGE ") " EXPRESSION_VERSION "\n"
           "Copyright (C) 2026 The expression-tree developers.\n"
           "License MIT: <https://spdx.org/licenses/MIT.html>.\n";
}

} // namespace evaluate
