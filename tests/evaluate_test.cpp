// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Runs the evaluate command as a separate process: its values, messages and
// exit statuses, its limits, and its failures to read and write.

#include "drawings.h"
#include "process.h"
#include "program_commands.h"
#include "program_limits.h"
#include "stack.h"
#include "text.h"
#include "tree.h"

#include <expression-tree/show.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace support;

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

// A character of UTF-8 outside the grammar is named, and shown under the
// caret, where the whole line is UTF-8 a terminal shows as it stands.
TEST(Evaluate, NamesACharacterOfUtf8AndShowsItWhereTheLineIsPlain)
{
    expectCases({
        {"a minus pasted from a document",
         {"7 \u2212 2"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected character '\u2212' (U+2212); type - for minus\n"
         "7 \u2212 2\n  ^\n",
         1},
        {"one that is not a look-alike, from a line",
         {},
         "1\n\t\u00e9\n",
         "1\n",
         "evaluate: line 2, column 2: unexpected character '\u00e9' (U+00E9)\n\t\u00e9\n\t^\n",
         1},
        {"after it, a byte that is not UTF-8: no text",
         {"2 \u00d7 3 \xff"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected character '\u00d7' (U+00D7); type * for times\n",
         1},
        {"after it, a control: no text",
         {"2 \u00d7 3 \u0085"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected character '\u00d7' (U+00D7); type * for times\n",
         1},
        {"a mark that reorders the line: no text",
         {"1 \u202e2"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected character U+202E\n",
         1},
        {"a byte that starts no character",
         {"7 \xe2\x88 2"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected byte 0xe2\n",
         1},
    });
}

// An option after the first expression is an expression, refused with a note.
TEST(Evaluate, NotesThatOptionsComeFirst)
{
    const std::string note = "; options come before the first expression\n";
    expectCases({
        {"a long option",
         {"1", "--tree"},
         "",
         "1\n",
         "evaluate: argument 2, column 3: unexpected character 't'" + note + "--tree\n  ^\n",
         1},
        {"a short one",
         {"1", "-h"},
         "",
         "1\n",
         "evaluate: argument 2, column 2: unexpected character 'h'" + note + "-h\n ^\n",
         1},
        {"not --, nor an expression that begins with a minus",
         {"1", "--", "-x1"},
         "",
         "1\n",
         "evaluate: argument 2, column 3: expected an operand\n--\n  ^\n"
         "evaluate: argument 3, column 2: unexpected character 'x'" +
             note + "-x1\n ^\n",
         1},
        {"nor anything once -- ended the options",
         {"--", "--tree", "-h"},
         "",
         "",
         "evaluate: argument 1, column 3: unexpected character 't'\n--tree\n  ^\n"
         "evaluate: argument 2, column 2: unexpected character 'h'\n-h\n ^\n",
         1},
        {"nor a line", {}, "--tree\n", "", "evaluate: line 1, column 3: unexpected character 't'\n--tree\n  ^\n", 1},
    });
}

TEST(Evaluate, WritesValuesInTheFormatTheLastOptionOfThemChooses)
{
    const std::vector<std::string> edges = {"-2147483648", "-1", "0"};
    const auto with = [&edges](std::vector<std::string> options) {
        options.insert(options.end(), edges.begin(), edges.end());
        return options;
    };
    expectCases({
        {"none: decimal", edges, "", "-2147483648\n-1\n0\n", "", 0},
        {"--hex", with({"--hex"}), "", "0x80000000\n0xffffffff\n0x00000000\n", "", 0},
        {"--binary", with({"--binary"}), "",
         "0b10000000000000000000000000000000\n0b11111111111111111111111111111111\n"
         "0b00000000000000000000000000000000\n",
         "", 0},
        {"--unsigned", with({"--unsigned"}), "", "2147483648\n4294967295\n0\n", "", 0},
        {"the last given", with({"--binary", "--unsigned", "--hex"}), "", "0x80000000\n0xffffffff\n0x00000000\n", "",
         0},
        {"lines read", {"--unsigned"}, "0xff\n-1\n", "255\n4294967295\n", "", 0},
        {"a tree's values and constants",
         {"--ascii", "--hex", "-1 - 0x7fffffff"},
         "",
         "MinusExp = 0x80000000\n|-- NegativeExp = 0xffffffff\n|   `-- ConstantExp 0x00000001\n"
         "`-- ConstantExp 0x7fffffff\n",
         "",
         0},
    });
    // JSON keeps its numbers.
    const Outcome json = withArguments({"--json", "-1 + 0xff"});
    EXPECT_EQ(withArguments({"--hex", "--json", "-1 + 0xff"}).out, json.out);
    EXPECT_NE(json.out.find(R"("value":254)"), std::string::npos) << json.out;
}

TEST(Evaluate, RefusesWhatWrappedOrDividedByZeroWhenStrict)
{
    const auto refusal = [](const std::string& text, std::size_t column, const std::string& what) {
        return "evaluate: argument 1, column " + std::to_string(column) + ": " + what + "\n" + text + "\n" +
               std::string(column - 1, ' ') + "^\n";
    };
    expectCases({
        {"a wrapped sum", {"--strict", "2147483647 + 1"}, "", "", refusal("2147483647 + 1", 1, "PlusExp wrapped"), 1},
        {"a product",
         {"--strict", "3 * 65536 * 65536"},
         "",
         "",
         refusal("3 * 65536 * 65536", 1, "MultiplyExp wrapped"),
         1},
        {"the quotient that wraps",
         {"--strict", "-2147483648 / -1"},
         "",
         "",
         refusal("-2147483648 / -1", 1, "DivideExp wrapped"),
         1},
        {"a zero divisor deep in a tree",
         {"--strict", "1 + 2 * (3 - 4 / (5 - 5)) * 6"},
         "",
         "",
         refusal("1 + 2 * (3 - 4 / (5 - 5)) * 6", 14, "DivideExp divided by zero"),
         1},
        {"the innermost first",
         {"--strict", "2 * (3 + -(-2147483647 - 1))"},
         "",
         "",
         refusal("2 * (3 + -(-2147483647 - 1))", 10, "NegativeExp wrapped"),
         1},
        {"neither, and the least value written", {"--strict", "6 * 7", "-2147483648"}, "", "42\n-2147483648\n", "", 0},
        {"the negation of the least value",
         {"--strict", "-0x80000000"},
         "",
         "",
         refusal("-0x80000000", 1, "NegativeExp wrapped"),
         1},
        {"lines go on after one refused",
         {"--strict", "--hex"},
         "1\n7 / 0\n-1\n",
         "0x00000001\n0xffffffff\n",
         "evaluate: line 2, column 1: DivideExp divided by zero\n7 / 0\n^\n",
         1},
        {"with a tree, no tree",
         {"--strict", "--tree", "1 - 0 / 0"},
         "",
         "",
         refusal("1 - 0 / 0", 5, "DivideExp divided by zero"),
         1},
    });
    const Outcome json = withArguments({"--strict", "--json", "65536 * 65536"});
    EXPECT_NE(json.out.find(R"("message":"MultiplyExp wrapped","column":1)"), std::string::npos) << json.out;
    EXPECT_EQ(exitCode(json), 1);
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
        {"long, with a value", {"--frob=1", "1"}, "", "", "evaluate: unrecognized option '--frob=1'\n" + tryHelp, 2},
        {"long, ambiguous",
         {"--h", "1"},
         "",
         "",
         "evaluate: option '--h' is ambiguous; possibilities: '--help' '--hex'\n" + tryHelp,
         2},
        {"long, ambiguous, with a value",
         {"--j=2", "1"},
         "",
         "",
         "evaluate: option '--j' is ambiguous; possibilities: '--json' '--jobs'\n" + tryHelp,
         2},
        {"an option given a value, abbreviated",
         {"--tr=1", "1"},
         "",
         "",
         "evaluate: option '--tree' doesn't allow an argument\n" + tryHelp,
         2},
        {"no jobs", {"-j", "0"}, "", "", "evaluate: invalid number of jobs '0': from 1 to 256\n" + tryHelp, 2},
        {"too many jobs",
         {"--jobs=257"},
         "",
         "",
         "evaluate: invalid number of jobs '257': from 1 to 256\n" + tryHelp,
         2},
        {"jobs no number", {"-jx"}, "", "", "evaluate: invalid number of jobs 'x': from 1 to 256\n" + tryHelp, 2},
        {"jobs without a count", {"--jobs"}, "", "", "evaluate: option '--jobs' requires an argument\n" + tryHelp, 2},
        {"jobs without a count, short", {"-j"}, "", "", "evaluate: option requires an argument -- 'j'\n" + tryHelp, 2},
    });
}

// A message too long for its storage is cut, but still ends its line.
TEST(Evaluate, EndsTheLineOfAMessageCutShort)
{
    const std::string option = "--" + std::string(2000, 'a');
    const Outcome run = withArguments({option, "1"});
    EXPECT_EQ(exitCode(run), 2);
    EXPECT_TRUE(run.err.starts_with("evaluate: unrecognized option '--aaaa")) << run.err;
    EXPECT_TRUE(run.err.ends_with("a\n")) << run.err;
}

void expectHelp(const char* option)
{
    const Outcome run = withArguments({option, "1 +"});
    EXPECT_EQ(exitCode(run), 0) << option;
    EXPECT_TRUE(run.out.starts_with("Usage: evaluate [OPTION]... [EXPRESSION]...\n")) << run.out;
    for (const char* listed : {"--version", "--tree", "--dot", "--json", "--ascii", "--hex", "--binary", "--unsigned",
                               "--strict", "--jobs"}) {
        EXPECT_NE(run.out.find(listed), std::string::npos) << listed << " in\n" << run.out;
    }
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

// Small input needs small resources: no second thread and no large stack.
TEST(Evaluate, EvaluatesSmallInputInLittleAddressSpace)
{
    if (!addressSpaceLimitsApply()) {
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
    if (!addressSpaceLimitsApply()) {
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

// prlimit with LIMITS and a single process allowed, so no second thread. Root
// may start threads past any limit, so it runs the command as nobody, who may
// still search and read the directories on the way, such as a build under a
// private /root or temporary directory.
std::vector<const char*> oneProcess(std::vector<const char*> limits)
{
    limits.insert(limits.begin(), {"prlimit", "--nproc=1"});
    if (geteuid() == 0) {
        limits.insert(limits.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       "--inh-caps=+dac_read_search", "--ambient-caps=+dac_read_search"});
    }
    return startedBy(limits);
}

// A tree that needs main's stack to grow gets its own thread, its stack
// reserved whole, where the address space left might not hold that growth:
// under every address-space limit, with any stack limit and no second thread,
// the lines around it are evaluated and the tree is either evaluated too or
// refused with one line of status 2, never a signal. Here the stack limit
// holds the tree, and its nodes are 7 MB.
TEST(Evaluate, EvaluatesOrRefusesATallTreeUnderAnyAddressSpaceLimit)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    constexpr std::size_t height = 170'000;
    const std::string input = "1\n" + flatSum(height) + "\n2\n";
    const std::regex refusal("evaluate: line 2: (out of memory|cannot reserve a stack of [0-9]+ MiB for a tree of "
                             "height 170000: .*|cannot start a thread for a tree of height 170000: .*)\n");
    for (const char* stack : {"--stack=8388608", "--stack=unlimited"}) {
        for (const bool threads : {true, false}) {
            constexpr std::size_t mega = 1'000'000;
            for (std::size_t limit = 8 * mega; limit <= 48 * mega; limit += mega) {
                const std::string space = "--as=" + std::to_string(limit);
                const Outcome run = process::run(threads ? startedBy({"prlimit", stack, space.c_str()})
                                                         : oneProcess({stack, space.c_str()}),
                                                 {.input = input});
                const std::string what = std::string(stack) + " " + space + (threads ? "" : " --nproc=1");
                ASSERT_FALSE(WIFSIGNALED(run.status)) << what << ": signal " << WTERMSIG(run.status);
                if (exitCode(run) == 0) {
                    EXPECT_EQ(run.out, "1\n170000\n2\n") << what;
                    EXPECT_EQ(run.err, "") << what;
                } else {
                    EXPECT_EQ(exitCode(run), 2) << what;
                    EXPECT_EQ(run.out, "1\n2\n") << what;
                    EXPECT_TRUE(std::regex_match(run.err, refusal)) << what << ": " << run.err;
                }
                // Where the tree runs has room enough well below the largest limit.
                if (limit == 48 * mega) {
                    EXPECT_EQ(exitCode(run), 0) << what;
                }
            }
        }
    }
}

// A tree too high for the calling thread's stack gets a thread of its own, and
// where none can be had, only that expression fails, saying why.
TEST(Evaluate, FailsAnExpressionWhoseThreadCannotStart)
{
    if (!addressSpaceLimitsApply() || evaluate::heightLimit < 1'000'000) {
        GTEST_SKIP() << "thread limits do not apply to this build";
    }
    const std::vector<const char*> command = oneProcess({"--stack=8388608"}); // the usual stack
    const std::string tall = flatSum(1'000'000);
    const Outcome run = process::run(command, {.input = "1+1\n" + tall + "\n" + flatSum(1000) + "\n"});
    EXPECT_EQ(run.out, "2\n1000\n");
    EXPECT_EQ(run.err, "evaluate: line 2: cannot start a thread for a tree of height 1000000: " +
                           std::string(std::strerror(EAGAIN)) + "\n");
    EXPECT_EQ(exitCode(run), 2);
}

// Small input runs on main's thread under any stack limit the command can
// start with (the kernel leaves the arguments a quarter of it), so that it
// needs no second thread.
TEST(Evaluate, EvaluatesSmallInputOnItsOwnThreadUnderAnyStackLimit)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "thread limits do not apply to this build";
    }
    const std::string small = flatSum(200);
    for (const char* stack : {"--stack=65536", "--stack=174080"}) {
        const std::vector<const char*> command = oneProcess({stack});
        for (const process::Invocation& invocation :
             {process::Invocation{.arguments = {"1+1", small}}, process::Invocation{.input = "1+1\n" + small + "\n"}}) {
            const Outcome run = process::run(command, invocation);
            EXPECT_EQ(run.out, "2\n200\n") << stack;
            EXPECT_EQ(run.err, "") << stack;
            EXPECT_EQ(exitCode(run), 0) << stack;
        }
    }
}

// Sends LINE down INPUT and reads what OUTPUT gives, waiting ten seconds at most.
// evaluate ARGUMENTS with a pipe for its standard input and one for its
// output, so that a test writes a line and reads its value while the input
// stays open.
class Piped {
public:
    explicit Piped(const std::vector<std::string>& arguments)
    {
        std::array<int, 2> inputEnds{};
        std::array<int, 2> outputEnds{};
        process::checkCall(::pipe2(inputEnds.data(), O_CLOEXEC), "pipe2");
        const process::Fd inputRead(inputEnds[0]);
        inputWrite = process::Fd(inputEnds[1]);
        process::checkCall(::pipe2(outputEnds.data(), O_CLOEXEC), "pipe2");
        outputRead = process::Fd(outputEnds[0]);
        const process::Fd outputWrite(outputEnds[1]);
        child = process::spawn(evaluateCommand, arguments, inputRead.get(), outputWrite.get(), errorFile.get(),
                               Sigpipe::byDefault);
    }

    // Ends its input and waits for it: its exit code.
    int end()
    {
        inputWrite.reset();
        int status = 0;
        process::checkCall(::waitpid(child, &status, 0), "waitpid");
        return process::exitCode(status);
    }
    [[nodiscard]] std::string errors() const { return process::fileContents(errorFile.get()); }
    [[nodiscard]] pid_t pid() const { return child; }
    // The writing end of its standard input, and the reading end of its output.
    [[nodiscard]] const process::Fd& input() const { return inputWrite; }
    [[nodiscard]] const process::Fd& output() const { return outputRead; }

private:
    process::Fd inputWrite;
    process::Fd outputRead;
    process::Fd errorFile = process::temporaryFile();
    pid_t child = -1;
};

std::string valueOf(const std::string& line, const process::Fd& input, const process::Fd& output)
{
    const std::string sent = line + "\n";
    if (::write(input.get(), sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        return "(the line could not be sent)";
    }
    pollfd ready{output.get(), POLLIN, 0};
    constexpr int patience = 10'000; // milliseconds
    if (::poll(&ready, 1, patience) != 1) {
        return "(no value while the input stays open)";
    }
    std::array<char, 64> got{};
    const ssize_t length = ::read(output.get(), got.data(), got.size());
    return length > 0 ? std::string(got.data(), static_cast<std::size_t>(length)) : "(no value, the output ended)";
}

// Values are written as their lines arrive, not held back until the input ends.
TEST(Evaluate, WritesEachValueBeforeTheNextLineArrives)
{
    Piped evaluate({});
    EXPECT_EQ(valueOf("6 * 7", evaluate.input(), evaluate.output()), "42\n");
    EXPECT_EQ(valueOf("-1 - 1", evaluate.input(), evaluate.output()), "-2\n");
    EXPECT_EQ(evaluate.end(), 0);
    EXPECT_EQ(evaluate.errors(), "");
}

// The memory process PID has resident, in bytes: VmRSS in its status.
std::size_t residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return static_cast<std::size_t>(std::stoull(line.substr(line.find_first_of("0123456789")))) << 10U;
        }
    }
    return 0;
}

// What a long line took goes back to the system once it is done, while the
// input is still open: resident memory is then as it was after a short line.
TEST(Evaluate, GivesALongLinesMemoryBackBeforeTheNextLineArrives)
{
#if defined(EXPRESSION_ADDRESS_SANITIZER) || defined(EXPRESSION_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' allocators keep what is freed";
#endif
    Piped evaluate({});
    EXPECT_EQ(valueOf("1", evaluate.input(), evaluate.output()), "1\n");
    const std::size_t afterShort = residentBytes(evaluate.pid());
    // Its buffer doubled to 32 MiB, many times the first.
    EXPECT_EQ(valueOf("1" + repeated(" ", 20'000'000) + "+1", evaluate.input(), evaluate.output()), "2\n");
    const std::size_t afterLong = residentBytes(evaluate.pid());
    EXPECT_GT(afterShort, 0U);
    EXPECT_LT(afterLong, afterShort + (std::size_t{4} << 20)) << afterShort << " bytes after a short line";
    EXPECT_EQ(valueOf("3", evaluate.input(), evaluate.output()), "3\n");
    EXPECT_EQ(evaluate.end(), 0);
    EXPECT_EQ(evaluate.errors(), "");
}

TEST(EvaluateTree, ShowsEachTreeWithABlankLineBetween)
{
    const std::string sample(sampleDrawing.expression);
    const std::string two = std::string(wrappedDrawing.ascii).append("\n").append(zeroDivisorDrawing.ascii);
    expectCases({
        {"the sample", {"--ascii", sample}, "", std::string(sampleDrawing.ascii), "", 0},
        {"arguments", {"--ascii", "2147483647 + 1", "7 / (3 - 3)"}, "", two, "", 0},
        {"lines, blank ones skipped", {"--ascii"}, "\n2147483647 + 1\r\n \n7 / (3 - 3)", two, "", 0},
        {"--ascii after --tree", {"--tree", "--ascii", "-3"}, "", "NegativeExp = -3\n`-- ConstantExp 3\n", "", 0},
        {"--ascii before --tree", {"--ascii", "--tree", "-3"}, "", "NegativeExp = -3\n`-- ConstantExp 3\n", "", 0},
        {"the last of --tree and --dot", {"--dot", "--ascii", "4"}, "", "ConstantExp 4\n", "", 0},
        {"no expression", {"--ascii"}, "", "", "", 0},
    });
}

TEST(EvaluateTree, DrawsWithBoxCharactersInAUtf8Locale)
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale here";
    }
    static_cast<void>(std::setlocale(LC_CTYPE, "C"));
    struct Run {
        const char* locale;
        const char* option;
        bool boxes;
    };
    for (const Run& run : {
             Run{"LC_ALL=C.UTF-8", "--tree", true},
             Run{"LC_ALL=C", "--tree", false},
             Run{"LC_ALL=POSIX", "--tree", false},
             Run{"LC_ALL=C.UTF-8", "--ascii", false},
         }) {
        const Outcome outcome = process::run(startedBy({"env", run.locale}),
                                             {.arguments = {run.option, std::string(sampleDrawing.expression)}});
        EXPECT_EQ(outcome.out, run.boxes ? sampleDrawing.unicode : sampleDrawing.ascii)
            << run.locale << " " << run.option;
        EXPECT_EQ(exitCode(outcome), 0) << run.locale << " " << run.option;
    }
}

// A message names a character of UTF-8, and shows it, whatever the locale:
// the text is the user's own, from the terminal that shows it.
TEST(Evaluate, NamesACharacterOfUtf8InAnyLocale)
{
    const std::string minus =
        "evaluate: argument 1, column 3: unexpected character '\u2212' (U+2212); type - for minus\n"
        "7 \u2212 2\n  ^\n";
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        const Outcome run = process::run(startedBy({"env", locale}), {.arguments = {"7 \u2212 2"}});
        EXPECT_EQ(run.err, minus) << locale;
    }
}

// Of --tree, --dot, --json and --ascii the last chooses between a tree, DOT
// and JSON, and once --ascii is given a tree is drawn in ASCII, in a UTF-8
// locale too.
TEST(EvaluateTree, DrawsInAsciiOnceAsciiIsGiven)
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale here";
    }
    static_cast<void>(std::setlocale(LC_CTYPE, "C"));
    const std::string sample(sampleDrawing.expression);
    const std::string dot = "digraph \"argument 1\" {";
    struct Run {
        std::vector<std::string> options;
        std::string_view starts;
    };
    for (const Run& run : {
             Run{{"--ascii", "--tree"}, sampleDrawing.ascii},
             Run{{"--tree", "--ascii"}, sampleDrawing.ascii},
             Run{{"--dot", "--ascii"}, sampleDrawing.ascii},
             Run{{"--ascii", "--dot", "--tree"}, sampleDrawing.ascii},
             Run{{"--ascii", "--dot"}, dot},
             Run{{"--json", "--ascii"}, sampleDrawing.ascii},
             Run{{"--ascii", "--json"}, "{\""},
             Run{{"--tree"}, sampleDrawing.unicode},
         }) {
        std::vector<std::string> arguments = run.options;
        arguments.push_back(sample);
        const Outcome outcome = process::run(startedBy({"env", "LC_ALL=C.UTF-8"}), {.arguments = arguments});
        EXPECT_TRUE(outcome.out.starts_with(run.starts)) << run.options.front() << " " << run.options.back() << "\n"
                                                         << outcome.out;
        EXPECT_EQ(exitCode(outcome), 0);
    }
}

void expectRefusedAs(const process::Invocation& invocation, const Outcome& evaluated)
{
    const Outcome run = process::run(evaluateCommand, invocation);
    EXPECT_EQ(run.err, evaluated.err) << invocation.arguments.front();
    EXPECT_EQ(exitCode(run), 1) << invocation.arguments.front();
}

// The refusals of --tree and --dot are those of evaluation, byte for byte.
TEST(EvaluateTree, RefusesWhatEvaluationRefuses)
{
    const std::vector<process::Invocation> runs = {
        {.arguments = {"1", "(2", "3 3", "", "1 + x"}},
        {.input = "1\n\n1 +\n\t-\t)\r\n2 +\0 3\n"s + repeated("1 + ", 30) + "+\n010\n2147483648\n-2147483649\n9"},
        {.input = flatSum(evaluate::heightLimit + 1) + "\n"},
    };
    for (const process::Invocation& invocation : runs) {
        const Outcome evaluated = process::run(evaluateCommand, invocation);
        ASSERT_EQ(exitCode(evaluated), 1);
        ASSERT_NE(evaluated.err, "");
        for (const char* option : {"--tree", "--dot"}) {
            process::Invocation shown = invocation;
            shown.arguments.insert(shown.arguments.begin(), option);
            expectRefusedAs(shown, evaluated);
        }
    }
}

// A shallow tree of exactly NODES nodes: balanced sums of ones, under a negation when NODES is even.
std::string shallowTree(std::size_t nodes)
{
    std::string text;
    if (nodes % 2 == 0) {
        text.append("-(").append(shallowTree(nodes - 1)).append(")");
    } else if (nodes == 1) {
        text = "1";
    } else {
        std::size_t left = (nodes - 1) / 2;
        left -= left % 2 == 0 ? 1 : 0;
        text.append("(").append(shallowTree(left)).append("+").append(shallowTree(nodes - 1 - left)).append(")");
    }
    return text;
}

std::size_t count(std::string_view text, std::string_view piece)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) {
        ++found;
    }
    return found;
}

TEST(EvaluateTree, ShowsTreesUpToTheNodeLimitAndRefusesLargerOnes)
{
    const std::size_t limit = show::nodeLimit;
    const std::string tooLarge = ": tree too large to show: " + std::to_string(limit + 1) +
                                 " nodes exceed the limit of " + std::to_string(limit) + "\n";
    const std::string input = shallowTree(limit) + "\n" + shallowTree(limit + 1) + "\n-7\n";
    const std::string last = "NegativeExp = -7\n`-- ConstantExp 7\n";

    const Outcome text = process::run(evaluateCommand, {.arguments = {"--ascii"}, .input = input});
    EXPECT_EQ(exitCode(text), 1);
    EXPECT_EQ(text.err, "evaluate: line 2" + tooLarge);
    ASSERT_TRUE(text.out.ends_with("\n\n" + last))
        << text.out.substr(text.out.size() - std::min<std::size_t>(text.out.size(), 200));
    EXPECT_EQ(count(text.out, "\n"), limit + 1 + 2);
    // The limit is even, so the tree at it is a negation of a sum of LIMIT / 2 ones.
    static_assert(show::nodeLimit % 2 == 0);
    EXPECT_TRUE(text.out.starts_with("NegativeExp = -" + std::to_string(limit / 2) + "\n`-- PlusExp = "))
        << text.out.substr(0, 100);

    const Outcome dot = process::run(evaluateCommand, {.arguments = {"--dot"}, .input = input});
    EXPECT_EQ(exitCode(dot), 1);
    EXPECT_EQ(dot.err, "evaluate: line 2" + tooLarge);
    EXPECT_EQ(count(dot.out, "digraph"), 2);
    EXPECT_EQ(count(dot.out, "Exp\\n"), limit + 2);
    EXPECT_EQ(count(dot.out, " -> "), limit - 1 + 1);

    expectCases({{"an argument",
                  {"--tree", "1", shallowTree(limit + 1), "2"},
                  "",
                  "ConstantExp 1\n\nConstantExp 2\n",
                  "evaluate: argument 2" + tooLarge,
                  1}});
}

// A message of one line about an expression follows the values before it in
// one stream, as the message with a caret does, whether the tree was too large
// to show or had no thread. (The lines before it are in the block of input
// that holds it: values are flushed before more input is read.)
TEST(Evaluate, KeepsEachOneLineMessageAfterTheValuesBeforeIt)
{
    struct Run {
        const char* name;
        bool applies;
        std::vector<const char*> command;
        process::Invocation invocation;
        std::string out; // a regular expression
    };
    const std::string tooLarge = "tree too large to show: " + std::to_string(show::nodeLimit + 1) +
                                 " nodes exceed the limit of " + std::to_string(show::nodeLimit) + "\n";
    const std::string noThread =
        "cannot start a thread for a tree of height 50000: " + std::string(std::strerror(EAGAIN)) + "\n";
    // Too high for what a stack of 1 MiB leaves main, short enough for one block of input.
    const std::string tall = flatSum(50'000);
    const std::vector<Run> runs = {
        {"too large to show, an argument",
         true,
         startedBy({}),
         {.arguments = {"--tree", "1", shallowTree(show::nodeLimit + 1), "2"}},
         "ConstantExp 1\nevaluate: argument 2: " + tooLarge + "\nConstantExp 2\n"},
        {"too large to show, a line",
         true,
         startedBy({}),
         {.arguments = {"--dot"}, .input = "1\n" + shallowTree(show::nodeLimit + 1) + "\n2\n"},
         "digraph \"line 1\" [^]*\n}\nevaluate: line 2: " + tooLarge + "\ndigraph \"line 3\" [^]*\n}\n"},
        {"no thread, an argument",
         addressSpaceLimitsApply(),
         oneProcess({"--stack=1048576"}),
         {.arguments = {"1+1", tall, "3"}},
         "2\nevaluate: argument 2: " + noThread + "3\n"},
        {"no thread, a line",
         addressSpaceLimitsApply(),
         oneProcess({"--stack=1048576"}),
         {.input = "1+1\n" + tall + "\n3\n"},
         "2\nevaluate: line 2: " + noThread + "3\n"},
    };
    for (const Run& run : runs) {
        if (!run.applies) {
            continue;
        }
        process::Invocation together = run.invocation;
        together.errToOut = true;
        const Outcome outcome = process::run(run.command, together);
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(run.out)))
            << run.name << ":\n"
            << outcome.out.substr(0, 300) << "\n...\n"
            << outcome.out.substr(outcome.out.size() - std::min<std::size_t>(outcome.out.size(), 300));
        EXPECT_NE(exitCode(outcome), 0) << run.name;
    }
}

// A chain, whose evaluate calls grow with the square of its length, at the limit.
TEST(EvaluateTree, ShowsTheCostliestTreeAtTheLimit)
{
    const Outcome run =
        process::run(evaluateCommand, {.arguments = {"--dot", repeated("-", show::nodeLimit - 1) + "1"}});
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count(run.out, "Exp\\n"), show::nodeLimit);
    EXPECT_NE(run.out.find("\"ConstantExp\\n1\""), std::string::npos);
}

// Each node's evaluate recurses as deep as evaluation does, so a tree too high
// for the calling thread's stack is shown from a thread of its own.
TEST(EvaluateTree, ShowsATreeTooHighForTheStackFromAThreadOfItsOwn)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "resource limits do not apply to this build";
    }
    const std::string chain = repeated("-", show::nodeLimit - 1) + "1";
    const Outcome run = process::run(startedBy({"prlimit", "--stack=65536"}), {.arguments = {"--dot", chain}});
    EXPECT_EQ(exitCode(run), 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count(run.out, "Exp\\n"), show::nodeLimit);
}

TEST(EvaluateTree, FailsATreeWhoseThreadCannotStart)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "resource limits do not apply to this build";
    }
    const std::string chain = repeated("-", show::nodeLimit - 1) + "1";
    const std::vector<const char*> command = oneProcess({"--stack=65536"});
    const Outcome refused = process::run(command, {.arguments = {"--tree", chain}});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "evaluate: argument 1: cannot start a thread for a tree of height " +
                               std::to_string(show::nodeLimit) + ": " + std::string(std::strerror(EAGAIN)) + "\n");
    EXPECT_EQ(exitCode(refused), 2);
}

// A node's label as Graphviz's plain output writes it, its lines joined by \n.
std::string dotLabel(const ModelNode& node)
{
    std::string label =
        std::string(nodeName(node.kind)) + "\\n" +
        (node.kind == Kind::constant ? std::to_string(node.constant) : "= " + std::to_string(node.value));
    if (node.wrapped) {
        label += "\\nwrapped";
    }
    if (node.zeroDivisor) {
        label += "\\ndivided by zero";
    }
    return label;
}

// A graph as Graphviz laid it out, or as it ought to be: each node's label by
// its name, and the edges, tail and head, sorted.
struct Graph {
    std::map<std::string, std::string> labels;
    std::vector<std::pair<std::string, std::string>> edges;
};

// The graphs of dot -Tplain's output, each a "graph" line, then
// "node NAME X Y WIDTH HEIGHT LABEL ..." and "edge TAIL HEAD ..." lines, then "stop".
std::vector<Graph> plainGraphs(const std::string& plain)
{
    const std::regex nodeLine(R"re(node (\S+) \S+ \S+ \S+ \S+ "((?:[^"\\]|\\.)*)" .*)re");
    const std::regex edgeLine(R"re(edge (\S+) (\S+) .*)re");
    std::vector<Graph> graphs(1);
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, nodeLine)) {
            graphs.back().labels.emplace(match[1], match[2]);
        } else if (std::regex_match(line, match, edgeLine)) {
            graphs.back().edges.emplace_back(match[1], match[2]);
        } else if (line == "stop") {
            std::sort(graphs.back().edges.begin(), graphs.back().edges.end());
            graphs.emplace_back();
        }
    }
    graphs.pop_back();
    return graphs;
}

// One node per tree node, named by its place in pre-order, and an edge from each node to each of its operands.
Graph modelGraph(const std::vector<ModelNode>& model)
{
    const auto name = [](std::size_t index) { return std::string(1, 'n').append(std::to_string(index)); };
    Graph graph;
    for (std::size_t index = 0; index < model.size(); ++index) {
        graph.labels.emplace(name(index), dotLabel(model[index]));
        if (index > 0) {
            graph.edges.emplace_back(name(model[index].parent), name(index));
        }
    }
    std::sort(graph.edges.begin(), graph.edges.end());
    return graph;
}

void expectGraphs(const std::vector<Graph>& graphs, const std::vector<Graph>& expected)
{
    ASSERT_EQ(graphs.size(), expected.size()) << "one graph an expression";
    for (std::size_t graph = 0; graph < graphs.size(); ++graph) {
        EXPECT_EQ(graphs[graph].labels, expected[graph].labels) << "expression " << graph + 1;
        EXPECT_EQ(graphs[graph].edges, expected[graph].edges) << "expression " << graph + 1;
    }
}

TEST(EvaluateTree, WritesDotThatGraphvizLaysOut)
{
    if (exitCode(process::run(std::array{"/bin/sh", "-c", "command -v dot"}, {})) != 0) {
        GTEST_SKIP() << "Graphviz's dot is not installed";
    }
    TreeGenerator generator(20261220);
    std::mt19937_64 blanks(11);
    std::string input;
    std::vector<Graph> expected;
    for (int i = 0; i < 100; ++i) {
        const Postfix postfix = generator.tree(i % 8);
        input += expressionText(postfix, Parentheses::minimal, blanks) + "\n";
        expected.push_back(modelGraph(modelPreorder(asParsed(postfix))));
    }
    const Outcome drawn = process::run(evaluateCommand, {.arguments = {"--dot"}, .input = input});
    ASSERT_EQ(exitCode(drawn), 0) << drawn.err;
    const Outcome laidOut = process::run(std::array{"dot", "-Tplain"}, {.input = drawn.out});
    ASSERT_EQ(exitCode(laidOut), 0) << laidOut.err;
    EXPECT_EQ(laidOut.err, "");
    expectGraphs(plainGraphs(laidOut.out), expected);
}

// The exports' table: for each NAME.expression there, what evaluate --json
// prints for it is NAME.json and what --dot prints NAME.dot (none for a
// refusal), byte for byte; the web page's exports are checked against the same files.
TEST(EvaluateJson, PrintsWhatTheExportsTableHolds)
{
    const std::filesystem::path table = EXPRESSION_EXPORTS_DIR;
    std::size_t cases = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(table)) {
        if (entry.path().extension() != ".expression") {
            continue;
        }
        ++cases;
        const auto contents = [](const std::filesystem::path& file) {
            std::ifstream stream(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(stream), {});
        };
        std::string expression = contents(entry.path());
        ASSERT_TRUE(expression.ends_with("\n")) << entry.path();
        expression.pop_back();
        for (const char* option : {"--json", "--dot"}) {
            std::filesystem::path expected = entry.path();
            expected.replace_extension(std::string_view(option).substr(2));
            const Outcome run = withArguments({option, expression});
            EXPECT_EQ(run.out, std::filesystem::exists(expected) ? contents(expected) : "") << expected;
        }
    }
    EXPECT_GE(cases, 4U);
}

bool jqInstalled() { return exitCode(process::run(std::array{"/bin/sh", "-c", "command -v jq"}, {})) == 0; }

// Every expression gets a line that jq reads, whatever its bytes, with the
// messages and exit status of --tree.
TEST(EvaluateJson, WritesALineAnExpressionThatJqReads)
{
    if (!jqInstalled()) {
        GTEST_SKIP() << "jq is not installed";
    }
    const std::string input = "1 + 2\n\n7 / 0\r\n1 +\n\"\\\x01\x7f\n1 \xff\xc3 \xe2\x82\xac\n" +
                              shallowTree(show::nodeLimit + 1) + "\n" + shallowTree(show::nodeLimit) + "\n";
    const Outcome run = process::run(evaluateCommand, {.arguments = {"--json"}, .input = input});
    EXPECT_EQ(exitCode(run), 1);
    const Outcome tree = process::run(evaluateCommand, {.arguments = {"--tree"}, .input = input});
    EXPECT_EQ(run.err, tree.err);
    const Outcome read = process::run(
        std::array{"jq", "-r",
                   R"jq("\(.label): \(if .tree then "\(.tree | length) nodes = \(.value) \(.tree[0].marks)" )jq"
                   R"jq(else "\(.refusal.message) at \(.refusal.column)" end) \(.text | explode | .[:6])")jq"},
        {.input = run.out});
    ASSERT_EQ(exitCode(read), 0) << read.err;
    EXPECT_EQ(read.out,
              "line 1: 3 nodes = 3 [] [49,32,43,32,50]\n"
              "line 3: 3 nodes = 0 [\"zero-divisor\"] [55,32,47,32,48]\n"
              "line 4: expected an operand at 4 [49,32,43]\n"
              "line 5: unexpected character '\"' at 1 [34,92,1,127]\n"
              // Bytes that are not UTF-8 are each the replacement character; the euro sign is kept.
              "line 6: unexpected byte 0xff at 3 [49,32,65533,65533,32,8364]\n"
              "line 7: tree too large to show: 20001 nodes exceed the limit of 20000 at null [40,40,40,40,40,40]\n"
              "line 8: 20000 nodes = -10000 [] [45,40,40,40,40,40]\n");
}

// Each node's span, parsed alone, gives a tree of its value: the spans are
// the text each node was built from.
TEST(EvaluateJson, GivesEachNodeTheSpanOfTextItWasBuiltFrom)
{
    if (!jqInstalled()) {
        GTEST_SKIP() << "jq is not installed";
    }
    TreeGenerator generator(20261221);
    std::mt19937_64 blanks(12);
    std::string input;
    for (int i = 0; i < 100; ++i) {
        input +=
            expressionText(generator.tree(i % 7), i % 2 == 0 ? Parentheses::full : Parentheses::minimal, blanks) + "\n";
    }
    const Outcome shown = process::run(evaluateCommand, {.arguments = {"--json"}, .input = input});
    ASSERT_EQ(exitCode(shown), 0) << shown.err;
    // Constants aside: 2147483648 stands only after a minus.
    const auto spans = [&](const char* field) {
        const std::string filter =
            std::string(".text as $text | .tree[] | select(.class != \"ConstantExp\") | ") + field;
        const Outcome read = process::run(std::array{"jq", "-r", filter.c_str()}, {.input = shown.out});
        EXPECT_EQ(exitCode(read), 0) << read.err;
        return read.out;
    };
    const std::string texts = spans("$text[.span[0]:.span[1]]");
    ASSERT_GT(count(texts, "\n"), 200U);
    const Outcome evaluated = withInput(texts);
    EXPECT_EQ(exitCode(evaluated), 0) << evaluated.err;
    EXPECT_EQ(evaluated.out, spans(".value"));
}

// Lines of every kind: the differential test's random trees as text, and the
// same broken, blank, carried, tall, wide and long; about 600 KB, many chunks.
std::string linesOfEveryKind()
{
    constexpr std::string_view strays("x\0\x7f)(+", 6);
    TreeGenerator generator(20261220);
    std::mt19937_64 random(20261220);
    // A distribution, not %, since size_t is narrower than the engine's result on 32 bits.
    const auto below = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    std::string lines;
    for (int i = 0; i < 4000; ++i) {
        std::string text =
            expressionText(generator.tree(i % 9), i % 2 == 0 ? Parentheses::full : Parentheses::minimal, random);
        switch (random() % 12) {
        case 0: text.insert(below(text.size() + 1), 1, strays.at(below(strays.size()))); break;
        case 1: text.resize(below(text.size() + 1)); break;
        case 2: text += '\r'; break;
        case 3: text = random() % 2 == 0 ? "" : " \t"; break;
        case 4: text = repeated("(", 3000).append(text).append(repeated(")", 3000)); break;
        case 5: text = repeated("-", 1 + below(40)) + "2147483648"; break;
        case 6: text += " / 0"; break;
        default: break;
        }
        lines += text + '\n';
    }
    // A tall chain, a line longer than a chunk, and a last line without a newline.
    return lines + repeated("-", 2000) + "1\n" + flatSum(30'000) + "\n" + lines + "(1";
}

// ARGUMENTS, then MODE unless it is empty.
Outcome withJobs(std::span<const char* const> command, std::vector<std::string> arguments, std::string_view mode,
                 const std::string& input, bool merged)
{
    if (!mode.empty()) {
        arguments.emplace_back(mode);
    }
    return process::run(command, {.arguments = arguments, .input = input, .errToOut = merged});
}

void expectAsOneJob(std::span<const char* const> command, const char* mode, const std::string& input)
{
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(std::string(mode) + (merged ? ", standard error into the output" : ""));
        const Outcome one = withJobs(command, {"-j1"}, mode, input, merged);
        const Outcome four = withJobs(command, {"--jobs=4"}, mode, input, merged);
        EXPECT_TRUE(one.out == four.out) << "the output differs, of " << one.out.size() << " bytes";
        EXPECT_EQ(one.err, four.err);
        EXPECT_EQ(one.status, four.status);
    }
}

// Four jobs print what one does: the same bytes, the same messages with the
// same line numbers, each after the values before it, the same status.
TEST(EvaluateJobs, PrintWhatOneJobPrintsInEveryMode)
{
    const std::string input = linesOfEveryKind();
    for (const char* mode : {"", "--tree", "--ascii", "--dot", "--json", "--hex", "--strict"}) {
        expectAsOneJob(evaluateCommand, mode, input);
    }
    const Outcome run = withInput(input);
    EXPECT_EQ(exitCode(run), 1);
    EXPECT_TRUE(run.err.ends_with("line 8003, column 3: expected ')'\n(1\n  ^\n")) << "the last line's number";
}

// Where one job succeeds under a limit, four succeed alike: with little
// address space, a tall tree's stack and a long line's buffers are had once
// the other jobs have given theirs back; with one process allowed, no thread
// at all, and one job evaluates silently.
TEST(EvaluateJobs, SucceedWhereOneJobDoesUnderLimits)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    const std::string shortLines = repeated("1+2*3\n(4-5)/6\n7 +\n", 5000);
    const std::string input = shortLines + flatSum(900'000) + "\n" + shortLines + repeated("(", 2'000'000) + "-7" +
                              repeated(")", 2'000'000) + "\n" + shortLines;
    for (const std::vector<const char*>& command :
         {startedBy({"prlimit", littleAddressSpace}), oneProcess({"--as=204800000"})}) {
        expectAsOneJob(command, "", input);
    }
    const Outcome one = withJobs(startedBy({"prlimit", littleAddressSpace}), {"-j1"}, "", input, false);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 3 * 10'000 + 2) << "one job evaluates every line here";
}

// A line a worker stops at, its drawing past what a chunk keeps, is drawn
// again as it came: with its CR, which the parse marked the end on.
TEST(EvaluateJobs, EvaluateAgainTheLineAWorkerStopsAtAsItCame)
{
    const std::string shortLines = repeated("1+2\r\n", 10'000);
    expectAsOneJob(evaluateCommand, "--tree", shortLines + repeated("-", 2000) + "1\r\n" + shortLines);
}

// A slow pipe gets each value as soon as its line is complete, also once the
// input has held enough for the jobs to start.
TEST(EvaluateJobs, WriteEachValueBeforeTheNextLineArrives)
{
    Piped evaluate({"-j", "4"});
    // More than a chunk of lines first, each value one byte and a newline.
    const std::string many = repeated("1\n", 20'000);
    std::size_t received = 0;
    for (std::string_view rest = many; !rest.empty();) {
        const ssize_t written = ::write(evaluate.input().get(), rest.data(), rest.size());
        ASSERT_GT(written, 0);
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    while (received < many.size()) {
        std::array<char, 4096> got{};
        const ssize_t length = ::read(evaluate.output().get(), got.data(), got.size());
        ASSERT_GT(length, 0);
        received += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(received, many.size());
    EXPECT_EQ(valueOf("6 * 7", evaluate.input(), evaluate.output()), "42\n");
    EXPECT_EQ(valueOf("-1 - 1", evaluate.input(), evaluate.output()), "-2\n");
    EXPECT_EQ(evaluate.end(), 0);
    EXPECT_EQ(evaluate.errors(), "");
}

// A line a worker stops at, here a drawing larger than a chunk may keep while
// it waits, is evaluated again by the main thread as soon as the lines before
// it are out, not once the next line arrives.
TEST(EvaluateJobs, WriteALineAWorkerStopsAtBeforeTheNextLineArrives)
{
    const std::string lines = repeated("1\n", 20'000) + repeated("-", 2000) + "1\n";
    const std::string expected = withJobs(evaluateCommand, {"-j1"}, "--tree", lines, false).out;
    Piped evaluate({"-j", "4", "--tree"});
    ASSERT_EQ(::write(evaluate.input().get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::string received;
    constexpr int patience = 10'000; // milliseconds
    pollfd ready{evaluate.output().get(), POLLIN, 0};
    while (received.size() < expected.size() && ::poll(&ready, 1, patience) == 1) {
        std::array<char, 1 << 16> got{};
        const ssize_t length = ::read(evaluate.output().get(), got.data(), got.size());
        ASSERT_GT(length, 0);
        received.append(got.data(), static_cast<std::size_t>(length));
    }
    EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size()
                                      << " bytes while the input stays open";
    EXPECT_EQ(evaluate.end(), 0);
    EXPECT_EQ(evaluate.errors(), "");
}

} // namespace
