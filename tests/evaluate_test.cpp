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

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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
        {"minus and a parenthesis first", {"-(2)", "3"}, "", "-2\n3\n", "", 0},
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

// The command, started by PREFIX: prlimit, say, to run it under limits.
std::vector<const char*> startedBy(std::vector<const char*> prefix)
{
    prefix.insert(prefix.end(), evaluateCommand.begin(), evaluateCommand.end());
    return prefix;
}

// 100,000 KiB of address space.
constexpr const char* littleAddressSpace = "--as=102400000";

bool limitsApply()
{
#if defined(EVALUATE_ADDRESS_SANITIZER) || defined(EVALUATE_THREAD_SANITIZER)
    return false; // the sanitizers reserve terabytes of address space and start threads of their own
#else
    return evaluateCommand.size() == 1; // an emulator reserves the address space itself
#endif
}

// Small input needs small resources: no second thread and no large stack.
TEST(Evaluate, EvaluatesSmallInputInLittleAddressSpace)
{
    if (!limitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    const std::vector<const char*> command = startedBy({"prlimit", littleAddressSpace});
    const Outcome arguments = process::run(command, {.arguments = {"1+1", "-(2147483647 * 3)"}});
    EXPECT_EQ(arguments.out, "2\n-2147483645\n");
    EXPECT_EQ(arguments.err, "");
    EXPECT_EQ(exitCode(arguments), 0);
    // As high as fits the calling thread's default 8 MiB stack, with room to spare.
    const Outcome input = process::run(command, {.input = "1+1\n" + flatSum(50'000) + "\n"});
    EXPECT_EQ(input.out, "2\n50000\n");
    EXPECT_EQ(input.err, "");
    EXPECT_EQ(exitCode(input), 0);
}

// A line that runs out of memory costs only itself: the values before it are
// written, the lines after it evaluated, and the status says it happened.
TEST(Evaluate, GoesOnAfterALineThatRunsOutOfMemory)
{
    if (!limitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    // A tree of 20 million nodes, then a line longer than the input buffer may grow.
    const std::string tooMany = flatSum(evaluate::heightLimit);
    const std::string tooLong = repeated("1+", 40'000'000) + "1";
    // After each, a tree that needs memory too: what failed was given back.
    const std::string after = flatSum(100'000);
    const Outcome run =
        process::run(startedBy({"prlimit", littleAddressSpace}),
                     {.input = "1\n2\n3\n" + tooMany + "\n" + after + "\n" + tooLong + "\n" + after + "\n4"});
    EXPECT_EQ(run.out, "1\n2\n3\n100000\n100000\n4\n");
    EXPECT_TRUE(
        std::regex_match(run.err, std::regex("evaluate: line 4: (out of memory|cannot reserve a stack of [0-9]+ "
                                             "MiB for a tree of height [0-9]+: .*)\n"
                                             "evaluate: line 6: out of memory\n")))
        << run.err;
    EXPECT_EQ(exitCode(run), 2);
}

// A tree too high for the calling thread's stack gets a thread of its own, and
// where none can be had, only that expression fails, saying why.
TEST(Evaluate, FailsAnExpressionWhoseThreadCannotStart)
{
    if (!limitsApply() || evaluate::heightLimit < 1'000'000) {
        GTEST_SKIP() << "thread limits do not apply to this build";
    }
    // One process, so no second thread, and the usual 8 MiB stack. Root may
    // start threads past any limit, so it runs the command as nobody.
    std::vector<const char*> prefix = {"prlimit", "--nproc=1", "--stack=8388608"};
    if (geteuid() == 0) {
        prefix.insert(prefix.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const std::string tall = flatSum(1'000'000);
    const Outcome run = process::run(startedBy(prefix), {.input = "1+1\n" + tall + "\n" + flatSum(1000) + "\n"});
    EXPECT_EQ(run.out, "2\n1000\n");
    EXPECT_EQ(run.err, "evaluate: line 2: cannot start a thread for a tree of height 1000000: " +
                           std::string(std::strerror(EAGAIN)) + "\n");
    EXPECT_EQ(exitCode(run), 2);
}

// Values are written as their lines arrive, not held back until the input ends.
TEST(Evaluate, WritesEachValueBeforeTheNextLineArrives)
{
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    process::checkCall(::pipe2(in.data(), O_CLOEXEC), "pipe2");
    const process::Fd inRead(in[0]);
    process::Fd inWrite(in[1]);
    process::checkCall(::pipe2(out.data(), O_CLOEXEC), "pipe2");
    const process::Fd outRead(out[0]);
    process::Fd outWrite(out[1]);
    const process::Fd errors = process::temporaryFile();
    const pid_t child =
        process::spawn(evaluateCommand, {}, inRead.get(), outWrite.get(), errors.get(), Sigpipe::byDefault);
    outWrite.reset();
    for (const char* line : {"6 * 7", "-1 - 1"}) {
        const std::string sent = std::string(line) + "\n";
        ASSERT_EQ(::write(inWrite.get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        pollfd ready{outRead.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "no value for " << line << " while the input stays open";
        std::array<char, 64> got{};
        const ssize_t length = ::read(outRead.get(), got.data(), got.size());
        ASSERT_GT(length, 0);
        EXPECT_EQ(std::string(got.data(), static_cast<std::size_t>(length)), line[0] == '6' ? "42\n" : "-2\n");
    }
    inWrite.reset();
    int status = 0;
    process::checkCall(::waitpid(child, &status, 0), "waitpid");
    EXPECT_EQ(process::exitCode(status), 0);
    EXPECT_EQ(process::fileContents(errors.get()), "");
}

} // namespace
