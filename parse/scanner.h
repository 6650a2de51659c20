// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_SCANNER_H
#define EXPRESSION_TREE_SCANNER_H

// The scanner: the only code that looks at the bytes of a text. It reads the
// text as tokens, each a kind, an offset and a value, and words the error for
// a token found where it cannot stand.
//
// It reads a copy of the text followed by padding, so that no read needs a
// bounds check: a NUL byte stops every run of digits or blanks, and a literal
// is read eight bytes at a time. Inline, since a parse is little else.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace expression_tree::internal {

enum class TokenKind : std::uint8_t {
    number,      // a literal; its value is its magnitude, or above maxMagnitude if it has over 10 digits
    leadingZero, // a literal of two digits or more whose first is 0
    negate,      // '-' where an operand starts
    open,        // '('
    plus,        // the binary operators, as read after an operand
    minus,
    multiply,
    divide,
    close, // ')'
    end,   // the end of the text
    other, // a byte that starts no token; its value is the byte
};

struct Token {
    TokenKind kind;
    std::size_t offset; // in bytes from the start of the text
    std::uint64_t value;
};

// 2^31, the magnitude of the least value, which only a negated literal may have.
inline constexpr std::uint64_t maxMagnitude = std::uint64_t{1} << 31U;

// What the parser expects where it found a token that cannot stand there.
enum class Expected : std::uint8_t { operand, operatorOrEnd, operatorOrClose };

// The message for TOKEN where EXPECTED was due, as parse.h documents them.
[[nodiscard]] std::string misplaced(const Token& token, Expected expected);

// A copy of the text with the padding the scanner reads past its end.
class PaddedText {
public:
    // Enough for the widest read past a token's first byte.
    static constexpr std::size_t padding = 16;

    // Copies TEXT; the copy lasts until the next call.
    std::string_view copy(std::string_view text)
    {
        if (text.size() + padding > capacity) [[unlikely]] {
            enlarge(text.size() + padding);
        }
        const std::span<char> copied(bytes.get(), text.size() + padding);
        std::copy(text.begin(), text.end(), copied.begin());
        std::fill_n(copied.last<padding>().begin(), padding, '\0');
        return {copied.data(), copied.size()};
    }

    // Frees a copy of a long text, which a caller parsing short lines need not keep.
    void trim()
    {
        if (capacity > keptBytes) [[unlikely]] {
            bytes.reset();
            capacity = 0;
        }
    }

private:
    static constexpr std::size_t keptBytes = std::size_t{64} << 10;

    void enlarge(std::size_t size);

    std::unique_ptr<char[]> bytes; // NOLINT(*-avoid-c-arrays): sized at run time, left uninitialised
    std::size_t capacity = 0;
};

namespace bytes {

// Each byte's token, where an operator may stand; a NUL byte is the end if the text ends there.
constexpr std::array<TokenKind, 256> afterOperand = [] {
    std::array<TokenKind, 256> kinds{};
    kinds.fill(TokenKind::other);
    for (char digit = '0'; digit <= '9'; ++digit) {
        kinds.at(static_cast<unsigned char>(digit)) = TokenKind::number;
    }
    kinds.at('(') = TokenKind::open;
    kinds.at('+') = TokenKind::plus;
    kinds.at('-') = TokenKind::minus;
    kinds.at('*') = TokenKind::multiply;
    kinds.at('/') = TokenKind::divide;
    kinds.at(')') = TokenKind::close;
    kinds.at(0) = TokenKind::end;
    return kinds;
}();

// The same where an operand starts, where '-' negates.
constexpr std::array<TokenKind, 256> operand = [] {
    std::array<TokenKind, 256> kinds = afterOperand;
    kinds.at('-') = TokenKind::negate;
    return kinds;
}();

constexpr bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
constexpr bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr unsigned char index(char byte) { return static_cast<unsigned char>(byte); }

// 1 for a space or a tab, 0 for any other byte: a count to skip, where a test would branch.
constexpr std::array<std::uint8_t, 256> blank = [] {
    std::array<std::uint8_t, 256> counts{};
    counts.at(' ') = 1;
    counts.at('\t') = 1;
    return counts;
}();

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index): a byte indexes
// a table of 256, unchecked, as the scanner reads every byte through them.
constexpr TokenKind kindAtOperand(char byte) { return operand[index(byte)]; }
constexpr TokenKind kindAfterOperand(char byte) { return afterOperand[index(byte)]; }
constexpr std::uint8_t skipped(char byte) { return blank[index(byte)]; }
// NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)

} // namespace bytes

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): a cursor over
// the copy, which the padding keeps in bounds, and which a parse moves a byte
// at a time; an index would cost a register more in the parser's loop.
class Scanner {
public:
    // PADDED is a PaddedText's copy: SIZE bytes of text, then the padding.
    Scanner(std::string_view padded, std::size_t size)
        : begin(padded.data()), end(padded.data() + size), cursor(padded.data())
    {
    }

    // The token where an operand starts.
    Token operand() { return next<true>(); }
    // The token after an operand.
    Token afterOperand() { return next<false>(); }
    // Where the next token's search starts: just past the last token.
    [[nodiscard]] std::size_t position() const { return offset(cursor); }

private:
    static constexpr std::uint64_t ones = 0x0101'0101'0101'0101;
    static constexpr unsigned byteBits = 8;
    static constexpr std::uint64_t decimal = 10;
    static constexpr std::size_t maxDigits = 10;
    static constexpr std::size_t chunkBytes = sizeof(std::uint64_t);
    static constexpr std::uint64_t lowByte = 0xFF;
    static constexpr unsigned halfBits = 32;

    template <bool atOperand>
    Token next()
    {
        skipBlanks();
        const char* const start = cursor;
        TokenKind kind = atOperand ? bytes::kindAtOperand(*start) : bytes::kindAfterOperand(*start);
        if (kind == TokenKind::number) {
            return number(start);
        }
        if (kind == TokenKind::end && start != end) [[unlikely]] {
            kind = TokenKind::other; // a NUL byte in the text
        }
        cursor = start + 1;
        return {kind, offset(start), bytes::index(*start)};
    }

    [[nodiscard]] std::size_t offset(const char* where) const { return static_cast<std::size_t>(where - begin); }

    // Spaces and tabs: usually one or none, which costs no branch.
    void skipBlanks()
    {
        cursor += bytes::skipped(*cursor);
        while (bytes::skipped(*cursor) != 0) {
            ++cursor;
        }
    }

    // The literal at START, whose first byte is a digit. Eight bytes at once:
    // the usual literal has fewer digits, and its length then costs no branch.
    Token number(const char* start)
    {
        const std::uint64_t chunk = load(start);
        // Each byte less '0'. A borrow out of a byte that is no digit reaches
        // only the bytes after it, which are not read.
        const std::uint64_t digits = chunk - '0' * ones;
        // A byte's high bit is set if it was no digit: below '0' it borrowed,
        // above '9' adding 0x76 carries into the high bit.
        const std::uint64_t others = (digits | (digits + 0x76 * ones)) & (0x80 * ones);
        const auto count = static_cast<std::size_t>(std::countr_zero(others)) / byteBits;
        std::uint64_t value = eightDigits(digits << (byteBits * (chunkBytes - count)));
        cursor = start + count;
        if (count == chunkBytes) [[unlikely]] {
            for (; bytes::isDigit(*cursor) && offset(cursor) - offset(start) <= maxDigits; ++cursor) {
                value = value * decimal + static_cast<std::uint64_t>(*cursor - '0');
            }
        }
        if (*start == '0' && count > 1) [[unlikely]] {
            return {TokenKind::leadingZero, offset(start), 0};
        }
        return {TokenKind::number, offset(start),
                offset(cursor) - offset(start) > maxDigits ? maxMagnitude + 1 : value};
    }

    // Eight bytes from WHERE, the first in the lowest byte whatever the machine's order.
    static std::uint64_t load(const char* where)
    {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, where, sizeof chunk);
        if constexpr (std::endian::native == std::endian::big) {
            chunk = swapped(chunk);
        }
        return chunk;
    }

    static constexpr std::uint64_t swapped(std::uint64_t chunk)
    {
        std::uint64_t result = 0;
        for (std::size_t i = 0; i < chunkBytes; ++i) {
            result = (result << byteBits) | ((chunk >> (byteBits * i)) & lowByte);
        }
        return result;
    }

    // The value of eight digits, each a byte from 0 to 9, the first the most
    // significant; zero bytes moved in before them count as leading zeros.
    static std::uint64_t eightDigits(std::uint64_t digits)
    {
        constexpr std::uint64_t lowBytes = 0x0000'00FF'0000'00FF;
        constexpr std::uint64_t hundredAndMillion = 100 + (std::uint64_t{1'000'000} << halfBits);
        constexpr std::uint64_t oneAndTenThousand = 1 + (std::uint64_t{10'000} << halfBits);
        // Pairs of digits, then quadruples in the upper halves of two products.
        const std::uint64_t pairs = digits * decimal + (digits >> byteBits);
        return ((pairs & lowBytes) * hundredAndMillion + ((pairs >> (2 * byteBits)) & lowBytes) * oneAndTenThousand) >>
               halfBits;
    }

    const char* begin;
    const char* end;
    const char* cursor;
};
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)

} // namespace expression_tree::internal

#endif
