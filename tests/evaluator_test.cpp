// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The evaluate command's evaluator, driven directly: what it prints and says
// for an expression or a line, and where it works on a tree.

#include "drawings.h"
#include "evaluator.h"
#include "line_reader.h"
#include "messages.h"
#include "output.h"
#include "process.h"
#include "stack.h"
#include "text.h"

#include <sanitizers.h>

#include <expression-tree/show.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace support;

namespace {

using evaluate::Display;
using evaluate::Evaluator;
using evaluate::Line;
using evaluate::StackRunner;

// Where the messages go: a file of their own, or the values' file.
enum class Messages : std::uint8_t { apart, withValues };

// An evaluator whose values and messages go to files, read once it is done.
class Evaluation {
public:
    explicit Evaluation(Display display, StackRunner stack = StackRunner(), Messages where = Messages::apart)
        : together(where == Messages::withValues), evaluator(display, evaluate::Drawing::ascii, output, messages, stack)
    {
    }

    // The statuses' sum, and what was written.
    int finish()
    {
        static_cast<void>(output.flush());
        return messages.finish();
    }
    [[nodiscard]] std::string out() const { return process::fileContents(outFile.get()); }
    [[nodiscard]] std::string err() const { return process::fileContents(errFile.get()); }

    process::Fd outFile = process::temporaryFile();
    process::Fd errFile = process::temporaryFile();
    bool together;
    evaluate::Output output{outFile.get()};
    evaluate::Messages messages{output, together ? outFile.get() : errFile.get()};
    Evaluator evaluator;
};

// The arguments' way in.
void expressions(Evaluator& evaluator, const std::vector<std::string>& texts)
{
    std::size_t number = 0;
    for (const std::string& text : texts) {
        EXPECT_TRUE(evaluator.expression(text, {"argument", ++number})) << text;
    }
}

// The input's way in: each text a line held whole, or, when unheld, one the reader could not hold.
constexpr std::string_view unheld("\0", 1);

void lines(Evaluator& evaluator, std::vector<std::string> texts)
{
    std::size_t number = 0;
    for (std::string& text : texts) {
        ++number;
        const bool held = text != unheld;
        const std::size_t length = held ? text.size() : 0;
        text.append(evaluate::LineReader::spare + 1, '\n'); // as the reader leaves them
        EXPECT_TRUE(evaluator.line(Line{number, std::span(text).first(length), held}));
    }
}

TEST(Evaluator, PrintsValuesAndSaysWhyAnExpressionIsRefused)
{
    Evaluation run(Display::value);
    expressions(run.evaluator, {"1 + 1", "2 *", "-2147483648 / -1"});
    EXPECT_EQ(run.finish(), evaluate::statusRefused);
    EXPECT_EQ(run.out(), "2\n-2147483648\n");
    EXPECT_EQ(run.err(), "evaluate: argument 2, column 4: expected an operand\n2 *\n   ^\n");
}

// The caret goes a column a character, so that it lands under the column
// on a terminal where a character before it takes more than one byte.
TEST(Evaluator, PutsTheCaretACharacterAColumn)
{
    Evaluation run(Display::value);
    EXPECT_TRUE(run.messages.refused({"line", 1}, "\u00e9\t\u2212 x", {7, "unexpected character 'x'"}));
    EXPECT_EQ(run.finish(), evaluate::statusRefused);
    EXPECT_EQ(run.err(), "evaluate: line 1, column 8: unexpected character 'x'\n\u00e9\t\u2212 x\n \t  ^\n");
}

TEST(Evaluator, TakesLinesAsTheManualPageSays)
{
    Evaluation run(Display::value);
    lines(run.evaluator, {"6 * 7\r", "", " \t ", "\r", "1 +\r", std::string(unheld), "-5"});
    EXPECT_EQ(run.finish(), evaluate::statusTrouble);
    EXPECT_EQ(run.out(), "42\n-5\n");
    // The carriage return is no part of the text shown, and a line that could
    // not be held is out of memory without a word of its text.
    EXPECT_EQ(run.err(), "evaluate: line 5, column 4: expected an operand\n1 +\n   ^\n"
                         "evaluate: line 6: out of memory\n");
}

// With no stack to spare here, every tree is worked on a thread of its own,
// and gives what it gives on the calling thread.
TEST(Evaluator, WorksOnAThreadOfItsOwnWhereTheStackHereIsTooSmall)
{
    // A tall chain, within the limit of every build (ThreadSanitizer's is lowest).
    const std::size_t terms = std::min<std::size_t>(100'000, evaluate::heightLimit);
    const std::vector<std::string> texts = {"1 + 2 * 3", "-(2147483647 + 1)", repeated("1+", terms - 1) + "1"};
    const std::string values = "7\n-2147483648\n" + std::to_string(terms) + "\n";
    for (const std::uint64_t here : {std::uint64_t{0}, std::uint64_t{8} << 20}) {
        Evaluation run(Display::value, StackRunner(here));
        expressions(run.evaluator, texts);
        EXPECT_EQ(run.finish(), evaluate::statusSuccess) << here;
        EXPECT_EQ(run.out(), values) << here;
        EXPECT_EQ(run.err(), "") << here;
    }
    Evaluation drawn(Display::tree, StackRunner(0));
    expressions(drawn.evaluator, {std::string(sampleDrawing.expression)});
    EXPECT_EQ(drawn.finish(), evaluate::statusSuccess);
    EXPECT_EQ(drawn.out(), sampleDrawing.ascii);
}

TEST(Evaluator, NamesEachDigraphAfterItsSource)
{
    Evaluation run(Display::dot);
    expressions(run.evaluator, {"1"});
    lines(run.evaluator, {"2"});
    EXPECT_EQ(run.finish(), evaluate::statusSuccess);
    const std::string out = run.out();
    EXPECT_EQ(out.find("digraph \"argument 1\" {\n"), 0U) << out;
    EXPECT_NE(out.find("}\n\ndigraph \"line 1\" {\n"), std::string::npos) << out;
}

// The address space this process has mapped, in bytes: VmSize in /proc/self/status.
rlim_t mappedBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return static_cast<rlim_t>(std::stoull(line.substr(line.find_first_of("0123456789")))) << 10U;
        }
    }
    return 0;
}

// A message of one line about an expression whose memory or stack ran out
// follows the values before it, which are still in the output's buffer. In a
// child process, whose address space is limited to a little more than it has
// mapped once everything is set up.
TEST(Evaluator, KeepsAMessageOfMemoryOrStackAfterTheValuesBeforeIt)
{
#if defined(EXPRESSION_ADDRESS_SANITIZER) || defined(EXPRESSION_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#elif defined(EXPRESSION_TEST_EMULATED)
    GTEST_SKIP() << "an emulator reserves the address space itself";
#endif
    Evaluation run(Display::value, StackRunner(), Messages::withValues);
    // Another evaluator, writing to the same places, that works on every tree on a thread of its own.
    Evaluator onThreads(Display::value, evaluate::Drawing::ascii, run.output, run.messages, StackRunner(0));
    const std::string huge = repeated("1+", 2'000'000) + "1";
    static_cast<void>(run.evaluator.expression("0", {"argument", 0}));
    static_cast<void>(onThreads.expression("0", {"argument", 0})); // so that each has its storage
    static_cast<void>(run.output.flush());
    const pid_t child = process::checkCall(::fork(), "fork");
    if (child == 0) {
        constexpr rlim_t room = rlim_t{256} << 10U; // less than a thread's stack
        const rlimit limit{mappedBytes() + room, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(100);
        }
        bool written = true;
        for (std::size_t number = 1; number <= 3; ++number) {
            written = written && run.evaluator.expression(std::to_string(number), {"argument", number});
        }
        written = written && onThreads.expression("4", {"argument", 4});
        written = written && run.evaluator.expression("5", {"argument", 5});
        written = written && run.evaluator.expression(huge, {"argument", 6});
        written = written && run.evaluator.expression("7", {"argument", 7});
        ::_exit(written ? run.finish() : 101);
    }
    int status = 0;
    process::checkCall(::waitpid(child, &status, 0), "waitpid");
    EXPECT_EQ(process::exitCode(status), evaluate::statusTrouble);
    const std::string out = run.out();
    EXPECT_TRUE(std::regex_match(out, std::regex("0\n0\n1\n2\n3\n"
                                                 "evaluate: argument 4: cannot reserve a stack of 2 MiB for a tree of "
                                                 "height 1: .*\n5\n"
                                                 "evaluate: argument 6: out of memory\n7\n")))
        << out;
}

} // namespace
