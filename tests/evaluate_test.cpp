// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Runs the evaluate command as a separate process: its values, messages and
// exit statuses, its limits, and its failures to read and write.

#include "height_limit.h"
#include "process.h"
#include "program_commands.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace {

using process::Outcome;
using process::Sigpipe;
using process::Stdin;
using process::Stdout;
using namespace std::string_literals;

Outcome withArguments(const std::vector<std::string>& arguments)
{
    return process::run(evaluateCommand, {.arguments = arguments});
}

Outcome withInput(const std::string& input) { return process::run(evaluateCommand, {.input = input}); }

int exitCode(const Outcome& run) { return process::exitCode(run.status); }

// TERMS ones joined by '+': a left-leaning chain as high as it has terms.
std::string flatSum(std::size_t terms) { return repeated("1+", terms - 1) + "1"; }

struct Case {
    const char* name;
    std::vector<std::string> arguments; // none: the input is read
    std::string input;
    std::string out;
    std::string err;
    int status;
};

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& testCase : cases) {
        const Outcome run = process::run(evaluateCommand, {.arguments = testCase.arguments, .input = testCase.input});
        EXPECT_EQ(run.out, testCase.out) << testCase.name;
        EXPECT_EQ(run.err, testCase.err) << testCase.name;
        EXPECT_EQ(exitCode(run), testCase.status) << testCase.name;
    }
}

TEST(Evaluate, ShowsTheSampleValuesAndARefusal)
{
    expectCases({
        {"the sample expression", {"5 * (10 - 8) + (-(10 / 2))"}, "", "5\n", "", 0},
        {"wrapping and truncation, read", {}, "2147483647 + 1\n7 / -2\n", "-2147483648\n-3\n", "", 0},
        {"a missing operand", {"1 +"}, "", "", "evaluate: argument 1, column 4: expected an operand\n1 +\n   ^\n", 1},
    });
}

TEST(Evaluate, EvaluatesEachArgumentInOrder)
{
    expectCases({
        {"several", {"1", "2 * 3", "-7 / 2", "0 - 2147483647 - 2"}, "", "1\n6\n-3\n2147483647\n", "", 0},
        {"minus and a digit is an expression", {"-5*3"}, "", "-15\n", "", 0},
        {"two minus signs and a digit", {"--5", "-(2)", "- 4"}, "", "5\n-2\n-4\n", "", 0},
        {"after --, an expression beginning with -", {"--", "-5", "--(3)"}, "", "-5\n3\n", "", 0},
        {"arguments, not standard input", {"1"}, "2\n", "1\n", "", 0},
    });
}

TEST(Evaluate, ReadsOneExpressionALine)
{
    expectCases({
        {"several lines", {}, "1 + 2\n-2147483648 / -1\n65536 * 65536\n7 / 0\n", "3\n-2147483648\n0\n0\n", "", 0},
        {"blank lines", {}, "\n1\n\n \t \n2\n\n", "1\n2\n", "", 0},
        {"CR LF", {}, "1 + 1\r\n2 * 3\r\n\r\n", "2\n6\n", "", 0},
        {"a last line without a newline", {}, "1\n2 * 4", "1\n8\n", "", 0},
        {"a last line of spaces without a newline", {}, "1\n  ", "1\n", "", 0},
        {"nothing", {}, "", "", "", 0},
    });
}

TEST(Evaluate, ReportsWhereAnExpressionStopsAndGoesOn)
{
    const std::string longLine = repeated("1 + ", 30) + "+";  // 121 bytes
    const std::string widest = repeated("1 + ", 29) + "1 +*"; // 120 bytes
    expectCases({
        {"a line, and the lines after it",
         {},
         "1\n\n1 +\n4\n",
         "1\n4\n",
         "evaluate: line 3, column 4: expected an operand\n1 +\n   ^\n",
         1},
        {"an argument", {"1", "(2", "3"}, "", "1\n3\n", "evaluate: argument 2, column 3: expected ')'\n(2\n  ^\n", 1},
        {"tabs stay in the caret line",
         {},
         "1\t+\t)\n",
         "",
         "evaluate: line 1, column 5: expected an operand\n1\t+\t)\n \t \t^\n",
         1},
        {"the column after CR LF",
         {},
         "2\r\n1 2\r\n",
         "2\n",
         "evaluate: line 2, column 3: expected an operator\n1 2\n  ^\n",
         1},
        {"a NUL byte: no text",
         {},
         "1\n2 +\0 3\n4\n"s,
         "1\n4\n",
         "evaluate: line 2, column 4: unexpected byte 0x00\n",
         1},
        {"120 bytes are shown",
         {},
         widest + "\n",
         "",
         "evaluate: line 1, column 120: expected an operand\n" + widest + "\n" + std::string(119, ' ') + "^\n",
         1},
        {"121 bytes are not", {}, longLine + "\n", "", "evaluate: line 1, column 121: expected an operand\n", 1},
        {"an empty argument", {"2", ""}, "", "2\n", "evaluate: argument 2, column 1: empty expression\n", 1},
        {"two refusals",
         {},
         "x\n2\n1)\n",
         "2\n",
         "evaluate: line 1, column 1: unexpected character 'x'\nx\n^\n"
         "evaluate: line 3, column 2: unmatched ')'\n1)\n ^\n",
         1},
    });
}

// Messages follow the values before them, in one stream as in a terminal.
TEST(Evaluate, KeepsValuesAndMessagesInOrder)
{
    const Outcome run = process::run(evaluateCommand, {.input = "1\n2 *\n3\n", .errToOut = true});
    EXPECT_EQ(run.out, "1\nevaluate: line 2, column 4: expected an operand\n2 *\n   ^\n3\n");
    EXPECT_EQ(exitCode(run), 1);
}

TEST(Evaluate, RefusesUnknownOptions)
{
    const std::string tryHelp = "Try 'evaluate --help' for more information.\n";
    expectCases({
        {"long", {"--frobnicate", "1"}, "", "", "evaluate: unrecognized option '--frobnicate'\n" + tryHelp, 2},
        {"short", {"-x"}, "", "", "evaluate: invalid option -- 'x'\n" + tryHelp, 2},
    });
}

void expectHelp(const char* option)
{
    const Outcome run = withArguments({option, "1 +"});
    EXPECT_EQ(exitCode(run), 0) << option;
    EXPECT_TRUE(run.out.starts_with("Usage: evaluate [OPTION]... [EXPRESSION]...\n")) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "") << option;
}

TEST(Evaluate, PrintsHelp)
{
    expectHelp("-h");
    expectHelp("--help");
}

TEST(Evaluate, PrintsVersion)
{
    const Outcome run = withArguments({"--version"});
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("evaluate \\(expression-tree\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                     "Copyright .*\nLicense MIT.*\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

// Many lines, so that they cross the blocks input is read in and output
// written in, each with a different value.
TEST(Evaluate, EvaluatesEveryLineOfALongInput)
{
    std::string input;
    std::string expected;
    for (std::int32_t i = 0; i < 200'000; ++i) {
        input += std::to_string(i) + " * 3 - 7" + (i % 3 == 0 ? "\r\n" : "\n");
        expected += std::to_string(i * 3 - 7) + "\n";
    }
    const Outcome run = withInput(input);
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, not " << expected.size();
    EXPECT_EQ(run.err, "");
}

TEST(Evaluate, EvaluatesALineOfSeveralMegabytes)
{
    // Terms from 1000 to 9999 over and over; as many as the build's limit allows.
    const std::size_t terms = std::min<std::size_t>(2'000'000, evaluate::heightLimit);
    std::string line = "1000";
    std::int64_t sum = 1000;
    for (std::size_t i = 1; i < terms; ++i) {
        const auto term = static_cast<std::int64_t>(1000 + (i * 7919) % 9000);
        line.append(" + ").append(std::to_string(term));
        sum += term;
    }
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum)));
    const Outcome run = withInput("1\n" + line + "\n2\n");
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_EQ(run.out, "1\n" + std::to_string(wrapped) + "\n2\n") << line.size() << " bytes";
    EXPECT_EQ(run.err, "");
}

TEST(Evaluate, EvaluatesAFlatSumAsHighAsTheLimit)
{
    const Outcome run = withInput(flatSum(evaluate::heightLimit) + "\n");
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_EQ(run.out, std::to_string(evaluate::heightLimit) + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(Evaluate, RefusesAFlatSumPastTheLimit)
{
    const std::size_t limit = evaluate::heightLimit;
    const Outcome run = withInput(flatSum(limit + 1) + "\n3\n");
    EXPECT_EQ(exitCode(run), 1);
    EXPECT_EQ(run.out, "3\n");
    // At the last '+', the node that would be one level too high.
    EXPECT_EQ(run.err, "evaluate: line 1, column " + std::to_string(2 * limit) + ": tree too high: height " +
                           std::to_string(limit + 1) + " exceeds the limit of " + std::to_string(limit) + "\n");
}

TEST(Evaluate, EvaluatesDeepNesting)
{
    // Right-nested additions 1 + (1 + (...)), as high as the limit allows up to 1,000,001.
    const std::size_t additions = std::min<std::size_t>(1'000'000, evaluate::heightLimit - 1);
    const std::string rightNested = repeated("1+(", additions) + "1" + std::string(additions, ')');
    const std::size_t parentheses = 1'000'000;
    const std::string parenthesised = std::string(parentheses, '(') + "-7" + std::string(parentheses, ')');
    const Outcome run = withInput(rightNested + "\n" + parenthesised + "\n");
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_EQ(run.out, std::to_string(additions + 1) + "\n-7\n");
    EXPECT_EQ(run.err, "");
}

TEST(Evaluate, FailsWithOneLineWhenInputCannotBeRead)
{
    const Outcome run = process::run(evaluateCommand, {.in = Stdin::directory});
    EXPECT_EQ(exitCode(run), 2);
    EXPECT_EQ(run.err, "evaluate: cannot read standard input: " + std::string(std::strerror(EISDIR)) + "\n");
}

TEST(Evaluate, FailsWithOneLineWhenOutputCannotBeWritten)
{
    const auto cases = std::to_array<process::WriteFailure>({
        {"full device", Stdout::full, Sigpipe::byDefault, ENOSPC},
        {"closed", Stdout::closed, Sigpipe::byDefault, EBADF},
        {"broken pipe, SIGPIPE ignored", Stdout::brokenPipe, Sigpipe::ignored, EPIPE},
    });
    // Values from arguments, from input, and the help; a refusal after the
    // input's first block is never reached, since reading stops at the failure.
    const std::vector<process::Invocation> runs = {
        {.arguments = {"1", "2"}},
        {.input = repeated("1\n", 100'000) + "1 +\n"},
        {.arguments = {"--help"}},
    };
    for (const process::WriteFailure& testCase : cases) {
        for (process::Invocation invocation : runs) {
            invocation.out = testCase.mode;
            invocation.sigpipe = testCase.sigpipe;
            const Outcome run = process::run(evaluateCommand, invocation);
            const std::string what =
                std::string(testCase.name) + ", " + std::to_string(invocation.arguments.size()) + " arguments";
            EXPECT_EQ(exitCode(run), 2) << what;
            EXPECT_EQ(run.err,
                      "evaluate: cannot write to standard output: " + std::string(std::strerror(testCase.error)) + "\n")
                << what;
        }
    }
}

TEST(Evaluate, DiesOfSigpipeQuietlyWhenThePipeHasNoReader)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"1"}, {}}) {
        const Outcome run =
            process::run(evaluateCommand, {.arguments = arguments, .input = "1\n", .out = Stdout::brokenPipe});
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
        EXPECT_EQ(run.err, "");
    }
}

// Under an address-space limit smaller than the stack, the thread cannot start.
TEST(Evaluate, FailsWithOneLineWhenItsStackCannotBeReserved)
{
#if defined(EVALUATE_ADDRESS_SANITIZER) || defined(EVALUATE_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    if (evaluateCommand.size() > 1) {
        GTEST_SKIP() << "the emulator reserves the address space itself";
    }
    constexpr std::size_t limitKiB = std::size_t{128} * 1024;
    static_assert(evaluate::stackSize > 2 * limitKiB * 1024);
    const std::string script = "ulimit -v " + std::to_string(limitKiB) + " && exec \"$@\"";
    std::vector<const char*> command = {"/bin/sh", "-c", script.c_str(), "sh"};
    command.insert(command.end(), evaluateCommand.begin(), evaluateCommand.end());
    const Outcome run = process::run(command, {.arguments = {"1"}});
    EXPECT_EQ(exitCode(run), 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("evaluate: cannot start the evaluation with a stack of ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
#endif
}

} // namespace
