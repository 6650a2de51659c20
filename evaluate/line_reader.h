// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_LINE_READER_H
#define EVALUATE_LINE_READER_H

// Input read in large blocks and handed on a whole line at a time, without a
// copy: the line stays in the reader's buffer, which grows only for a line
// longer than itself and shrinks once the line is handed on, so memory follows
// the longest line, not the input, and only while that line is read.

#include <expression-tree/parse.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace evaluate {

// A line of input, without its newline.
struct Line {
    std::size_t number; // from 1
    // The line's bytes. The taker may overwrite them and the byte after them,
    // and the spare bytes after the line lie in the reader's buffer too, for
    // reading past the end, whatever they hold, for a last line without a
    // newline as well. Empty when not held.
    std::span<char> text;
    // False for a line too long for the memory left: it is handed on before
    // the rest of it is read, and the rest is skipped.
    bool held;
};

class LineReader {
public:
    // Bytes that stay in the buffer after the end of every line handed on:
    // those a line parsed where it lies needs.
    static constexpr std::size_t spare = expression_tree::inPlacePadding;
    // What is read at once, and the buffer's first size.
    static constexpr std::size_t block = std::size_t{128} << 10;

    explicit LineReader(int descriptor) : fd(descriptor) {}

    // Reads the next block of the input, waiting for it, and hands TAKE each
    // line it completes, in order: TAKE(const Line&) returns false to stop.
    // Returns false once the input has ended, with its last line, even without
    // a newline, handed on; once reading has failed (error()); or once TAKE
    // has returned false. Nothing but TAKE is called.
    template <typename Take>
    bool next(Take&& take);

    // The error number of the read that failed, or 0.
    [[nodiscard]] int error() const { return failure; }

private:
    enum class Read : std::uint8_t { more, end, failed };
    // Reads into the buffer after what it holds, keeping the spare bytes.
    Read fill();
    // Room after the line being read, by moving it to the front or growing the
    // buffer; false when the line cannot be held, and is then skipped.
    bool makeRoom();
    // What is left after a long line, moved to the front of a buffer half as
    // large or less, so that the lines after it take no more memory than after
    // a short one.
    void shrink();

    int fd;
    std::vector<char> buffer = std::vector<char>(block + spare);
    std::size_t start = 0;   // of the line being read
    std::size_t scanned = 0; // up to here, the line has no newline
    std::size_t filled = 0;
    std::size_t lines = 0;  // lines whole so far
    bool skipping = false;  // the rest of a line too long for memory
    bool shrinkable = true; // false once a smaller buffer could not be had, until the next block
    int failure = 0;
};

template <typename Take>
bool LineReader::next(Take&& take)
{
    switch (fill()) {
    case Read::more: break;
    case Read::end:
        if (filled > 0 && !skipping) {
            static_cast<void>(take(Line{++lines, std::span(buffer).subspan(start, filled - start), true}));
        }
        return false;
    case Read::failed: return false;
    }
    std::string_view data(buffer.data(), filled);
    for (std::size_t newline = 0; (newline = data.find('\n', scanned)) != std::string_view::npos;) {
        ++lines;
        if (!std::exchange(skipping, false) &&
            !take(Line{lines, std::span(buffer).subspan(start, newline - start), true})) {
            return false;
        }
        start = scanned = newline + 1;
        if (buffer.size() > block + spare && 2 * (filled - start) < buffer.size() - spare && shrinkable) [[unlikely]] {
            shrink();
            data = std::string_view(buffer.data(), filled);
        }
    }
    scanned = filled;
    if (!makeRoom()) {
        return take(Line{lines + 1, {}, false});
    }
    return true;
}

} // namespace evaluate

#endif
