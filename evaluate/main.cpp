// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// evaluate: evaluates integer expressions, given as arguments or read from
// standard input one a line, and prints their values.

#include "height_limit.h"

#include <expression-tree/parse.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <getopt.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int statusSuccess = 0;
constexpr int statusRefused = 1; // an expression did not parse
constexpr int statusTrouble = 2; // a usage, input or output error

constexpr const char* programName = "evaluate";

// Large blocks, so that a system call is rare next to the work of a line.
constexpr std::size_t inputBlock = std::size_t{128} << 10;
constexpr std::size_t outputBlock = std::size_t{64} << 10;
constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Values collect here and leave in few write(2) calls.
class Output {
public:
    // Appends VALUE and a newline; false once the output has failed.
    bool put(std::int32_t value)
    {
        if (buffer.size() - used < longestValue && !flush()) {
            return false;
        }
        const std::span<char> free = std::span(buffer).subspan(used);
        // The space was checked, so the conversion cannot fail.
        const char* const end = std::to_chars(free.data(), std::to_address(free.end()), value).ptr;
        const auto length = static_cast<std::size_t>(end - free.data());
        free[length] = '\n';
        used += length + 1;
        return true;
    }

    // Writes out what is buffered; false, with the error kept, if that fails.
    bool flush()
    {
        if (failure != 0) {
            return false;
        }
        std::span<const char> rest = std::span(buffer).first(used);
        while (!rest.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failure = errno;
                return false;
            }
            rest = rest.subspan(static_cast<std::size_t>(written));
        }
        used = 0;
        return true;
    }

    [[nodiscard]] int error() const { return failure; }

private:
    // "-2147483648" and the newline.
    static constexpr std::size_t longestValue = 12;
    std::vector<char> buffer = std::vector<char>(outputBlock);
    std::size_t used = 0;
    int failure = 0;
};

void reportOutputFailure(int error)
{
    static_cast<void>(
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programName, std::strerror(error)));
}

// Whether the text can be shown under the message with a caret below it: short,
// and only characters that take one column each, or tabs.
bool showable(std::string_view text)
{
    constexpr std::size_t widest = 120;
    return !text.empty() && text.size() <= widest && std::all_of(text.begin(), text.end(), [](char byte) {
        return byte == '\t' || (byte >= ' ' && byte <= '~');
    });
}

class Evaluator {
public:
    // Parses, evaluates and prints one expression; UNIT and NUMBER name it in a
    // message. False once the output has failed.
    bool evaluateText(std::string_view text, const char* unit, std::size_t number)
    {
        const expression_tree::ParseResult& result = parser.parse(text, evaluate::heightLimit);
        if (result) {
            return output.put(result.tree().evaluate());
        }
        refused = true;
        return report(text, unit, number, result.error());
    }

    // The arguments, each one expression.
    void arguments(std::span<char* const> expressions)
    {
        std::size_t number = 0;
        for (const char* expression : expressions) {
            if (!evaluateText(expression, "argument", ++number)) {
                return;
            }
        }
        static_cast<void>(output.flush());
    }

    // Standard input, one expression a line, read in large blocks; the buffer
    // grows only for a line longer than itself.
    void input()
    {
        std::vector<char> buffer(inputBlock);
        std::size_t start = 0;   // of the line being read
        std::size_t scanned = 0; // up to here, the line has no newline
        std::size_t filled = 0;
        std::size_t line = 0;
        while (true) {
            const std::string_view data(buffer.data(), filled);
            for (std::size_t newline = 0; (newline = data.find('\n', scanned)) != std::string_view::npos;) {
                if (!evaluateLine(data.substr(start, newline - start), ++line)) {
                    return;
                }
                start = scanned = newline + 1;
            }
            scanned = filled;
            if (start > 0) {
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                          buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
                filled -= start;
                scanned -= start;
                start = 0;
            } else if (filled == buffer.size()) {
                buffer.resize(2 * buffer.size());
            }
            // Before waiting for more, so that values come out as their lines go in.
            if (!output.flush()) {
                return;
            }
            const std::span<char> free = std::span(buffer).subspan(filled);
            const ssize_t got = ::read(STDIN_FILENO, free.data(), free.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                inputFailure = errno;
                return;
            }
            if (got == 0) {
                // A last line without a newline still counts.
                if (filled > 0) {
                    static_cast<void>(evaluateLine(std::string_view(buffer.data(), filled), ++line));
                }
                static_cast<void>(output.flush());
                return;
            }
            filled += static_cast<std::size_t>(got);
        }
    }

    // Says what stopped the run, if anything did, and gives the exit status.
    [[nodiscard]] int finish() const
    {
        if (inputFailure != 0) {
            static_cast<void>(
                std::fprintf(stderr, "%s: cannot read standard input: %s\n", programName, std::strerror(inputFailure)));
            return statusTrouble;
        }
        if (output.error() != 0) {
            reportOutputFailure(output.error());
            return statusTrouble;
        }
        return refused ? statusRefused : statusSuccess;
    }

private:
    bool evaluateLine(std::string_view text, std::size_t line)
    {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.find_first_not_of(" \t") == std::string_view::npos) {
            return true;
        }
        return evaluateText(text, "line", line);
    }

    // One message, written at once, after the values before it, so that the two
    // keep their order when they go to one place.
    bool report(std::string_view text, const char* unit, std::size_t number, const expression_tree::ParseError& error)
    {
        const bool flushed = output.flush();
        std::string message = std::string(programName) + ": " + unit + ' ' + std::to_string(number) + ", column " +
                              std::to_string(error.offset + 1) + ": " + error.message + '\n';
        if (showable(text)) {
            message.append(text).append(1, '\n');
            // Tabs stay tabs, so that the caret lands under the column.
            const std::string_view before = text.substr(0, std::min(error.offset, text.size()));
            std::transform(before.begin(), before.end(), std::back_inserter(message),
                           [](char byte) { return byte == '\t' ? '\t' : ' '; });
            message.append("^\n");
        }
        static_cast<void>(std::fwrite(message.data(), 1, message.size(), stderr));
        return flushed;
    }

    expression_tree::ParseContext parser; // reused line after line
    Output output;
    bool refused = false;
    int inputFailure = 0;
};

struct Job {
    std::span<char* const> expressions; // none: read standard input
    int status = statusTrouble;
};

void* work(void* argument)
{
    Job& job = *static_cast<Job*>(argument);
    try {
        Evaluator evaluator;
        if (job.expressions.empty()) {
            evaluator.input();
        } else {
            evaluator.arguments(job.expressions);
        }
        job.status = evaluator.finish();
    } catch (const std::bad_alloc&) {
        static_cast<void>(std::fprintf(stderr, "%s: out of memory\n", programName));
        job.status = statusTrouble;
    }
    return nullptr;
}

// Parses and evaluates on a thread whose stack holds the tallest tree allowed.
int runJob(Job& job)
{
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, evaluate::stackSize);
        pthread_t thread{};
        if (error == 0) {
            error = pthread_create(&thread, &attributes, work, &job);
        }
        static_cast<void>(pthread_attr_destroy(&attributes));
        if (error == 0) {
            error = pthread_join(thread, nullptr);
        }
    }
    if (error != 0) {
        static_cast<void>(std::fprintf(stderr, "%s: cannot start the evaluation with a stack of %zu MiB: %s\n",
                                       programName, evaluate::stackSize / mebibyte, std::strerror(error)));
        return statusTrouble;
    }
    return job.status;
}

int writeText(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        reportOutputFailure(errno);
        return statusTrouble;
    }
    return statusSuccess;
}

int help()
{
    return writeText("Usage: evaluate [OPTION]... [EXPRESSION]...\n"
                     "Evaluate integer expressions with exact 32-bit arithmetic and print their values.\n"
                     "\n"
                     "Each EXPRESSION is evaluated and its value printed on a line of its own; with\n"
                     "none, expressions are read from standard input, one a line. An argument\n"
                     "that begins with '-' and a digit, '(', '-', a space or a tab is an expression;\n"
                     "'--' ends the options.\n"
                     "\n"
                     "  -h, --help     display this help and exit\n"
                     "      --version  output version information and exit\n"
                     "\n"
                     "Exit status is 0 if every expression was evaluated, 1 if any was refused,\n"
                     "and 2 on a usage error or when input cannot be read or output written.\n");
}

int version()
{
    return writeText("evaluate (" EXPRESSION_PACKAGE ") " EXPRESSION_VERSION "\n"
                     "Copyright (C) 2026 The expression-tree developers.\n"
                     "License MIT: <https://spdx.org/licenses/MIT.html>.\n");
}

// Whether an argument is an expression rather than an option: a leading minus
// followed by what can only begin an operand, as the parser says. "--" ends
// the options, and "--" followed by a letter is a long option.
bool isExpression(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-') {
        return true;
    }
    const char next = argument[1];
    if (next == '-') {
        const char third = argument.size() > 2 ? argument[2] : '\0';
        return third != '\0' && !((third >= 'a' && third <= 'z') || (third >= 'A' && third <= 'Z'));
    }
    return expression_tree::startsOperand(next);
}

} // namespace

int main(int argc, char** argv)
{
    // getopt's messages name the program as the others do, whatever the path.
    std::vector<char*> arguments(argv, std::next(argv, argc));
    std::string name = programName;
    if (arguments.empty()) {
        arguments.push_back(nullptr);
    }
    arguments.at(0) = name.data();
    const int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    enum : int { versionOption = 256 };
    const std::array longOptions = {
        option{"help", no_argument, nullptr, 'h'},
        option{"version", no_argument, nullptr, versionOption},
        option{nullptr, 0, nullptr, 0},
    };
    // "+": options end at the first operand; an expression may begin with a minus.
    while (optind < count && !isExpression(arguments.at(static_cast<std::size_t>(optind)))) {
        const int chosen = getopt_long(count, arguments.data(), "+h", longOptions.data(), nullptr);
        if (chosen == -1) {
            break;
        }
        switch (chosen) {
        case 'h': return help();
        case versionOption: return version();
        default:
            static_cast<void>(std::fprintf(stderr, "Try '%s --help' for more information.\n", programName));
            return statusTrouble;
        }
    }

    Job job{std::span(arguments).subspan(static_cast<std::size_t>(optind), static_cast<std::size_t>(count - optind)),
            statusTrouble};
    return runJob(job);
}
