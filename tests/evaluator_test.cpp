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
#include "show.h"
#include "stack.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace support;

namespace {

using evaluate::Display;
using evaluate::Evaluator;
using evaluate::Line;
using evaluate::StackRunner;

// An evaluator whose values and messages go to files of their own, read once it is done.
class Evaluation {
public:
    explicit Evaluation(Display display, StackRunner stack = StackRunner())
        : evaluator(display, show::Charset::ascii, output, messages, stack)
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
    evaluate::Output output{outFile.get()};
    evaluate::Messages messages{output, errFile.get()};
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
    const std::vector<std::string> texts = {"1 + 2 * 3", "-(2147483647 + 1)", repeated("1+", 99'999) + "1"};
    const std::string values = "7\n-2147483648\n100000\n";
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

} // namespace
