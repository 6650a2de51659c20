// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The evaluate command's line reader, driven directly: the lines it hands on,
// where it keeps them, and what a taker may do to them.

#include "line_reader.h"
#include "process.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace support;

namespace {

using evaluate::Line;
using evaluate::LineReader;

constexpr std::size_t block = LineReader::block;

struct Taken {
    std::vector<std::string> lines;
    int error = 0;
};

// Every line the reader hands on from DESCRIPTOR. Each line is checked to lie
// in the buffer with its spare bytes after it (AddressSanitizer sees a read
// past the buffer), then overwritten, with the byte after it, as a parser
// working in place may.
Taken takeAll(int descriptor)
{
    LineReader reader(descriptor);
    Taken taken;
    std::size_t expected = 0;
    const auto take = [&](const Line& line) {
        EXPECT_TRUE(line.held);
        EXPECT_EQ(line.number, ++expected);
        const std::string padded(line.text.data(), line.text.size() + LineReader::spare);
        taken.lines.push_back(padded.substr(0, line.text.size()));
        std::fill_n(line.text.data(), line.text.size() + 1, '\n');
        return true;
    };
    while (reader.next(take)) {
    }
    taken.error = reader.error();
    return taken;
}

Taken takeAll(const std::string& input)
{
    const process::Fd file = process::fileHolding(input);
    return takeAll(file.get());
}

// INPUT's lines as the command reads them: split at each newline, a last
// line without one kept.
std::vector<std::string> linesOf(std::string_view input)
{
    std::vector<std::string> lines;
    while (!input.empty()) {
        const std::size_t newline = std::min(input.find('\n'), input.size());
        lines.emplace_back(input.substr(0, newline));
        input.remove_prefix(std::min(newline + 1, input.size()));
    }
    return lines;
}

TEST(LineReader, HandsOnEveryLineWithoutItsNewline)
{
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    };
    const std::string atBlockEnd(block - 1, '7');
    const std::string wholeBlock(block, '8');
    const std::string twoBlocks = repeated("1+", block) + "1";
    const std::string fiveBlocks(5 * block, '5');
    const std::vector<Case> cases = {
        {"nothing", "", {}},
        {"one line", "1 + 2\n", {"1 + 2"}},
        {"a last line without a newline", "1\n2 * 4", {"1", "2 * 4"}},
        {"empty lines", "\n\n\n", {"", "", ""}},
        {"a carriage return is the taker's", "1\r\n\r\n", {"1\r", "\r"}},
        {"any byte but the newline", std::string("a\0b\r\t\xff\n", 7), {std::string("a\0b\r\t\xff", 6)}},
        {"a line ending at the block's end", atBlockEnd + "\n2\n", {atBlockEnd, "2"}},
        {"a last line filling the block", wholeBlock, {wholeBlock}},
        {"a line filling the block, then more", wholeBlock + "\n3", {wholeBlock, "3"}},
        {"a line across blocks", "1\n" + twoBlocks + "\n" + twoBlocks, {"1", twoBlocks, twoBlocks}},
        {"lines of every size after a long one, as its buffer shrinks",
         fiveBlocks + "\n1\n" + twoBlocks + "\n" + atBlockEnd + "\n\n" + wholeBlock + "\n2",
         {fiveBlocks, "1", twoBlocks, atBlockEnd, "", wholeBlock, "2"}},
    };
    for (const Case& testCase : cases) {
        const Taken taken = takeAll(testCase.input);
        EXPECT_EQ(taken.lines, testCase.lines) << testCase.name;
        EXPECT_EQ(taken.error, 0) << testCase.name;
    }
}

// A taker overwriting each line and the byte after it changes nothing of the
// lines after it, wherever the blocks end.
TEST(LineReader, KeepsTheLinesAfterOneItsTakerOverwrote)
{
    std::mt19937_64 random(20261220);
    std::string input;
    while (input.size() < 3 * block) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 40)(random);
        for (std::size_t i = 0; i < length; ++i) {
            input += static_cast<char>(std::uniform_int_distribution<int>('0', '9')(random));
        }
        input += '\n';
    }
    input += "last";
    const Taken taken = takeAll(input);
    EXPECT_EQ(taken.lines, linesOf(input));
}

// From a pipe, lines arrive in pieces of any size, and each is handed on whole.
TEST(LineReader, JoinsTheLinesOfAPipeThatArriveInPieces)
{
    std::string input;
    for (int i = 0; i < 20'000; ++i) {
        input += std::to_string(i) + (i % 7 == 0 ? repeated(" + 1", 5'000) : "") + "\n";
    }
    std::array<int, 2> ends{};
    process::checkCall(::pipe2(ends.data(), O_CLOEXEC), "pipe2");
    const process::Fd readEnd(ends[0]);
    process::Fd writeEnd(ends[1]);
    std::thread writer([&input, &writeEnd] {
        std::mt19937_64 random(7);
        for (std::string_view rest = input; !rest.empty();) {
            const std::size_t piece =
                std::min(rest.size(), std::uniform_int_distribution<std::size_t>(1, 9'000)(random));
            const ssize_t written = ::write(writeEnd.get(), rest.data(), piece);
            if (written < 0 && errno != EINTR) {
                break;
            }
            rest.remove_prefix(written > 0 ? static_cast<std::size_t>(written) : 0);
        }
        writeEnd.reset();
    });
    const Taken taken = takeAll(readEnd.get());
    writer.join();
    EXPECT_EQ(taken.lines, linesOf(input));
    EXPECT_EQ(taken.error, 0);
}

TEST(LineReader, StopsWhenItsTakerSaysSo)
{
    const process::Fd file = process::fileHolding("1\n2\n3\n4\n");
    LineReader reader(file.get());
    std::vector<std::size_t> numbers;
    const auto take = [&numbers](const Line& line) {
        numbers.push_back(line.number);
        return line.number < 2;
    };
    EXPECT_FALSE(reader.next(take));
    EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2}));
}

TEST(LineReader, SaysWhyReadingFailed)
{
    const process::Fd directory(process::checkCall(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /"));
    const Taken taken = takeAll(directory.get());
    EXPECT_TRUE(taken.lines.empty());
    EXPECT_EQ(taken.error, EISDIR);
}

} // namespace
