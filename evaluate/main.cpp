// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// evaluate: evaluates integer expressions, given as arguments or read from
// standard input one a line, and prints their values.

#include "height_limit.h"
#include "show.h"

#include <expression-tree/parse.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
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
#include <utility>
#include <vector>

#include <getopt.h>
#include <langinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

    // Appends TEXT; false once the output has failed.
    bool put(std::string_view text)
    {
        if (buffer.size() - used < text.size()) {
            if (!flush()) {
                return false;
            }
            if (buffer.size() < text.size()) {
                return writeAll(text);
            }
        }
        std::copy(text.begin(), text.end(), std::span(buffer).subspan(used).begin());
        used += text.size();
        return true;
    }

    // Writes out what is buffered; false, with the error kept, if that fails.
    bool flush()
    {
        if (!writeAll(std::span(buffer).first(used))) {
            return false;
        }
        used = 0;
        return true;
    }

    [[nodiscard]] int error() const { return failure; }

private:
    bool writeAll(std::span<const char> rest)
    {
        if (failure != 0) {
            return false;
        }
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
        return true;
    }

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

// The stack main may still use, from the limit it really has: what the kernel
// puts above main, the arguments and the environment, takes at most a quarter
// of RLIMIT_STACK, and the auxiliary vector and the start-up's frames a little
// more. An unlimited stack counts as the usual 8 MiB.
std::uint64_t mainStackLeft()
{
    constexpr std::uint64_t usual = std::uint64_t{8} << 20;
    constexpr std::uint64_t besideArguments = std::uint64_t{64} << 10;
    rlimit limit{};
    const std::uint64_t size =
        ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : usual;
    const std::uint64_t belowArguments = size - size / 4;
    return belowArguments > besideArguments ? belowArguments - besideArguments : 0;
}

// What running on a thread of its own gave: nothing, or the call that failed
// and its error, or a std::bad_alloc the work threw.
struct OwnThread {
    enum class Failure : std::uint8_t { none, stack, thread, memory };
    Failure failed = Failure::none;
    int error = 0;
};

// Runs WORK on a new thread with a stack of at least STACK bytes, reserved
// here rather than by the thread library, so that a failure names its real
// cause: the address space, or the thread.
template <typename Work>
OwnThread onOwnThread(Work& work, std::size_t stack)
{
    struct Job {
        Work& work;
        bool outOfMemory;
    } job{work, false};
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    const std::size_t size = (stack + guard - 1) / guard * guard + guard;
    void* const memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return {OwnThread::Failure::stack, errno};
    }
    // The lowest page cannot be touched, so that an overrun faults.
    if (::mprotect(memory, guard, PROT_NONE) != 0) {
        const int error = errno;
        static_cast<void>(::munmap(memory, size));
        return {OwnThread::Failure::stack, error};
    }
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstack(&attributes, memory, size);
        pthread_t thread{};
        if (error == 0) {
            error = pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                    auto& taken = *static_cast<Job*>(argument);
                    try {
                        taken.work();
                    } catch (const std::bad_alloc&) {
                        taken.outOfMemory = true;
                    }
                    return nullptr;
                },
                &job);
        }
        static_cast<void>(pthread_attr_destroy(&attributes));
        if (error == 0) {
            error = pthread_join(thread, nullptr);
        }
    }
    static_cast<void>(::munmap(memory, size));
    if (error != 0) {
        return {OwnThread::Failure::thread, error};
    }
    return {job.outOfMemory ? OwnThread::Failure::memory : OwnThread::Failure::none, 0};
}

// What is printed for an expression: its value, or its tree as text or DOT.
enum class Display : std::uint8_t { value, tree, dot };

class Evaluator {
public:
    Evaluator(Display shownAs, show::Charset characters) : display(shownAs), charset(characters)
    {
        message.reserve(longestMessage);
    }

    // Parses, evaluates and prints one expression; UNIT and NUMBER name it in a
    // message. False once the output has failed.
    bool evaluateText(std::string_view text, const char* unit, std::size_t number)
    {
        try {
            const expression_tree::ParseResult& result =
                parser.parse(text, evaluate::heightLimit,
                             display == Display::value ? expression_tree::Shape::skip : expression_tree::Shape::record);
            if (!result) {
                refused = true;
                return report(text, unit, number, result.error());
            }
            const expression_tree::ParsedTree& tree = result.tree();
            const bool fitsHere = tree.height() * evaluate::stackPerLevel + evaluate::stackMargin <= stackHere;
            if (display == Display::value && fitsHere) {
                return output.put(tree.evaluate());
            }
            if (display != Display::value && !show::fits(tree.size())) {
                refused = true;
                return say(unit, number, show::tooLargeMessage(tree.size()).c_str());
            }
            // Evaluation, or every node's, recurses as deep as the tree is high.
            std::int32_t value = 0;
            std::vector<show::ShownNode> nodes;
            auto work = [&] {
                if (display == Display::value) {
                    value = tree.evaluate();
                } else {
                    nodes = show::shownNodes(tree);
                }
            };
            if (fitsHere) {
                work();
                return showTree(nodes, unit, number);
            }
            const std::size_t stack = tree.height() * evaluate::stackPerLevel + evaluate::threadBase;
            const OwnThread own = onOwnThread(work, stack);
            std::array<char, longestProblem> problem{};
            switch (own.failed) {
            case OwnThread::Failure::none:
                return display == Display::value ? output.put(value) : showTree(nodes, unit, number);
            case OwnThread::Failure::memory: return outOfMemory(unit, number);
            case OwnThread::Failure::stack:
                static_cast<void>(std::snprintf(
                    problem.data(), problem.size(), "cannot reserve a stack of %zu MiB for a tree of height %zu: %s",
                    (stack + mebibyte - 1) / mebibyte, tree.height(), std::strerror(own.error)));
                break;
            case OwnThread::Failure::thread:
                static_cast<void>(std::snprintf(problem.data(), problem.size(),
                                                "cannot start a thread for a tree of height %zu: %s", tree.height(),
                                                std::strerror(own.error)));
                break;
            }
            return fail(unit, number, problem.data());
        } catch (const std::bad_alloc&) {
            // Its memory goes back with the parse context it is held in.
            return outOfMemory(unit, number);
        }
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

    // Standard input, one expression a line, read in large blocks.
    void input()
    {
        Reading reading;
        while (true) {
            if (!evaluateWholeLines(reading) || !makeRoom(reading)) {
                return;
            }
            // Before waiting for more, so that values come out as their lines go in.
            if (!output.flush()) {
                return;
            }
            const std::span<char> free = std::span(reading.buffer).subspan(reading.filled);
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
                if (reading.filled > 0 && !reading.skipping) {
                    static_cast<void>(
                        evaluateLine(std::string_view(reading.buffer.data(), reading.filled), ++reading.line));
                }
                static_cast<void>(output.flush());
                return;
            }
            reading.filled += static_cast<std::size_t>(got);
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
        if (troubled) {
            return statusTrouble;
        }
        return refused ? statusRefused : statusSuccess;
    }

private:
    // The message with the longest text shown: the text, a caret line as long, and the rest.
    static constexpr std::size_t longestMessage = 512;
    static constexpr std::size_t longestProblem = 160;

    // Standard input as read so far: the buffer grows only for a line longer than itself.
    struct Reading {
        std::vector<char> buffer = std::vector<char>(inputBlock);
        std::size_t start = 0;   // of the line being read
        std::size_t scanned = 0; // up to here, the line has no newline
        std::size_t filled = 0;
        std::size_t line = 0;  // lines whole so far
        bool skipping = false; // the rest of a line too long for memory
    };

    // The lines the buffer holds whole; false once the output has failed.
    bool evaluateWholeLines(Reading& reading)
    {
        const std::string_view data(reading.buffer.data(), reading.filled);
        for (std::size_t newline = 0; (newline = data.find('\n', reading.scanned)) != std::string_view::npos;) {
            ++reading.line;
            if (!std::exchange(reading.skipping, false) &&
                !evaluateLine(data.substr(reading.start, newline - reading.start), reading.line)) {
                return false;
            }
            reading.start = reading.scanned = newline + 1;
        }
        reading.scanned = reading.filled;
        return true;
    }

    // Space after the line being read, by moving it to the front or growing the
    // buffer; false once the output has failed.
    bool makeRoom(Reading& reading)
    {
        if (reading.skipping) {
            reading.filled = reading.scanned = 0;
        } else if (reading.start > 0) {
            std::copy(reading.buffer.begin() + static_cast<std::ptrdiff_t>(reading.start),
                      reading.buffer.begin() + static_cast<std::ptrdiff_t>(reading.filled), reading.buffer.begin());
            reading.filled -= reading.start;
            reading.scanned -= reading.start;
            reading.start = 0;
        } else if (reading.filled == reading.buffer.size() && !grow(reading.buffer)) {
            // The line cannot be held: it is reported now, and read to its end unheld.
            reading.skipping = true;
            reading.filled = reading.scanned = 0;
            return outOfMemory("line", reading.line + 1);
        }
        return true;
    }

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

    // Doubles the buffer, keeping what it holds; false, with the buffer back at
    // its first size and empty, when memory runs out.
    static bool grow(std::vector<char>& buffer)
    {
        try {
            buffer.resize(2 * buffer.size());
            return true;
        } catch (const std::bad_alloc&) {
            buffer = std::vector<char>(); // released first, so that the first size can be had again
            buffer.resize(inputBlock);
            return false;
        }
    }

    // One message, written at once, after the values before it, so that the two
    // keep their order when they go to one place. Built in storage reserved at
    // the start, so that it needs no memory when memory has run out.
    bool report(std::string_view text, const char* unit, std::size_t number, const expression_tree::ParseError& error)
    {
        const bool flushed = output.flush();
        message.assign(programName).append(": ").append(unit).append(1, ' ').append(std::to_string(number));
        message.append(", column ").append(std::to_string(error.offset + 1)).append(": ").append(error.message);
        message.append(1, '\n');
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

    // A one-line message about the expression UNIT NUMBER, after the values
    // before it. It needs no memory of the heap, which may have run out.
    bool say(const char* unit, std::size_t number, const char* problem)
    {
        const bool flushed = output.flush();
        static_cast<void>(std::fprintf(stderr, "%s: %s %zu: %s\n", programName, unit, number, problem));
        return flushed;
    }

    // The same, for an expression whose memory or stack ran out.
    bool fail(const char* unit, std::size_t number, const char* problem)
    {
        troubled = true;
        return say(unit, number, problem);
    }

    // What the parse held, the tree among it, goes with the context, so that the
    // lines after this one start with the memory it took back.
    bool outOfMemory(const char* unit, std::size_t number)
    {
        {
            const expression_tree::ParseContext released = std::move(parser);
        }
        return fail(unit, number, "out of memory");
    }

    // A blank line between trees; a large one leaves in blocks as it is drawn.
    bool showTree(const std::vector<show::ShownNode>& nodes, const char* unit, std::size_t number)
    {
        std::string text = shown++ > 0 ? "\n" : "";
        if (display == Display::dot) {
            return output.put(text.append(show::dot(nodes, unit + (' ' + std::to_string(number)))));
        }
        show::TextDrawing drawing(charset);
        for (const show::ShownNode& node : nodes) {
            drawing.appendLine(text, node);
            if (text.size() >= outputBlock) {
                if (!output.put(text)) {
                    return false;
                }
                text.clear();
            }
        }
        return output.put(text);
    }

    expression_tree::ParseContext parser; // reused line after line
    Output output;
    Display display;
    show::Charset charset;
    std::size_t shown = 0; // trees
    std::string message;
    std::uint64_t stackHere = mainStackLeft(); // evaluation runs on main's thread
    bool refused = false;
    bool troubled = false; // an expression ran out of memory or could not get its stack
    int inputFailure = 0;
};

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
                     "none, expressions are read from standard input, one a line.\n"
                     "\n"
                     "Options come before the first expression. An argument that begins with '-'\n"
                     "followed by a digit, '(', '-', a space or a tab is an expression, except that\n"
                     "'--' alone ends the options and '--' followed by a letter is a long option.\n"
                     "\n"
                     "      --tree     print each expression's tree instead of its value: a node a\n"
                     "                   line with its subtree's value, marked where it wrapped or\n"
                     "                   divided by zero; a tree too large to show is refused\n"
                     "      --dot      print the same trees as Graphviz digraphs\n"
                     "      --ascii    --tree, drawn in ASCII whatever the locale\n"
                     "  -h, --help     display this help and exit\n"
                     "      --version  output version information and exit\n"
                     "\n"
                     "Exit status is 0 if every expression was evaluated, 1 if any was refused,\n"
                     "and 2 on a usage error, when input cannot be read or output written, or when\n"
                     "an expression ran out of memory or could not get the stack it needs.\n");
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

    enum : int { versionOption = 256, treeOption, dotOption, asciiOption };
    // clang-format off
    const std::array longOptions = {
        option{"help", no_argument, nullptr, 'h'},
        option{"version", no_argument, nullptr, versionOption},
        option{"tree", no_argument, nullptr, treeOption},
        option{"dot", no_argument, nullptr, dotOption},
        option{"ascii", no_argument, nullptr, asciiOption},
        option{nullptr, 0, nullptr, 0},
    };
    // clang-format on
    Display display = Display::value;
    bool ascii = false;
    // "+": options end at the first operand; an expression may begin with a minus.
    while (optind < count && !isExpression(arguments.at(static_cast<std::size_t>(optind)))) {
        const int chosen = getopt_long(count, arguments.data(), "+h", longOptions.data(), nullptr);
        if (chosen == -1) {
            break;
        }
        switch (chosen) {
        case 'h': return help();
        case versionOption: return version();
        case treeOption: display = Display::tree; break;
        case dotOption: display = Display::dot; break;
        case asciiOption:
            ascii = true;
            display = Display::tree;
            break;
        default:
            static_cast<void>(std::fprintf(stderr, "Try '%s --help' for more information.\n", programName));
            return statusTrouble;
        }
    }

    const std::span<char* const> expressions =
        std::span(arguments).subspan(static_cast<std::size_t>(optind), static_cast<std::size_t>(count - optind));
    // The locale is read only to draw a tree, so that evaluation starts as before.
    show::Charset charset = show::Charset::ascii;
    if (display == Display::tree && !ascii && std::setlocale(LC_CTYPE, "") != nullptr &&
        std::string_view(nl_langinfo(CODESET)) == "UTF-8") {
        charset = show::Charset::unicode;
    }
    try {
        Evaluator evaluator(display, charset);
        if (expressions.empty()) {
            evaluator.input();
        } else {
            evaluator.arguments(expressions);
        }
        return evaluator.finish();
    } catch (const std::bad_alloc&) {
        // Only the first buffers, before any expression, come here.
        static_cast<void>(std::fprintf(stderr, "%s: out of memory\n", programName));
        return statusTrouble;
    }
}
