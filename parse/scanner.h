// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_SCANNER_H
#define EXPRESSION_TREE_SCANNER_H

// The scanner: the only code that looks at the bytes of a text. It reads the
// text as tokens, each a kind, an offset and a value.
//
// It reads a text followed by padding, so that no read needs a bounds check:
// a NUL byte stops every run of digits or blanks, and a literal is read eight
// bytes at a time. Inline, since a parse is little else.

#include "growable.h"
#include "operators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

namespace expression_tree::internal {

enum class TokenKind : std::uint8_t {
    number,      // a literal; its value is its magnitude, or above maxMagnitude if it has over 10 digits,
                 // or for a hexadecimal or binary literal its bits with bitPattern set
    leadingZero, // a literal of two digits or more whose first is 0
    badDigit,    // a hexadecimal or binary literal with no digit, or a digit of the wrong base; see Fault
    prefix,      // a prefix operator, read where an operand starts; its value is its row
    open,        // '('
    sum,         // a binary operator that binds as + and -, as read after an operand; its value is its row
    product,     // one that binds as * and /, the same
    close,       // ')'
    end,         // the end of the text
    other,       // a byte that starts no token; its value is the byte
};

struct Token {
    TokenKind kind;
    std::size_t offset; // in bytes from the start of the text
    std::uint64_t value;
};

// 2^31, the magnitude of the least value, which only a negated literal may have.
inline constexpr std::uint64_t maxMagnitude = std::uint64_t{1} << 31U;

// Set in the value of a hexadecimal or binary literal, above any value a
// decimal one is read as (of 11 digits at most): its low 32 bits are the
// int's, any pattern of them. One too large has a value just above
// maxMagnitude instead, as a decimal literal out of range has.
inline constexpr std::uint64_t bitPattern = std::uint64_t{1} << 40U;

// What is wrong with a badDigit token, its value: its offset is that of the
// byte at fault where an operand may start, and else the literal's, where an
// operator was expected instead.
enum class Fault : std::uint8_t { noHexadecimalDigit, noBinaryDigit, notBinary };
// A notBinary token's value is the fault and the digit, in the byte above.
inline constexpr unsigned faultByteShift = 8;

// The widest read from a token's first byte: a literal's eight bytes at once.
inline constexpr std::size_t widestRead = sizeof(std::uint64_t);

// The bytes the scanner may read past a text's end, the first of which must
// be a NUL byte: those a text parsed in place has after it.
inline constexpr std::size_t textPadding = inPlacePadding;
static_assert(textPadding >= widestRead, "a literal's last digit is read with the bytes after it");

// A copy of the text with the padding the scanner reads past its end.
class PaddedText {
public:
    // Copies TEXT; the copy lasts until the next call.
    std::string_view copy(std::string_view text)
    {
        char* const copied = bytes.room(text.size() + textPadding);
        std::copy(text.begin(), text.end(), copied);
        std::fill_n(std::next(copied, static_cast<std::ptrdiff_t>(text.size())), textPadding, '\0');
        return {copied, text.size()};
    }

    // Frees a copy of a long text, which a caller parsing short lines need not keep.
    void trim() { bytes.trim(); }

private:
    Growable<char> bytes;
};

// The token kind of a binary operator that binds as BINDING.
constexpr TokenKind kindOf(Binding binding) { return binding == Binding::sum ? TokenKind::sum : TokenKind::product; }

// How tightly the operator a token kind names binds; none for the rest.
constexpr Binding bindingOf(TokenKind kind)
{
    switch (kind) {
    case TokenKind::sum: return Binding::sum;
    case TokenKind::product: return Binding::product;
    case TokenKind::open: return Binding::group;
    case TokenKind::prefix: return Binding::prefix;
    case TokenKind::number:
    case TokenKind::leadingZero:
    case TokenKind::badDigit:
    case TokenKind::close:
    case TokenKind::end:
    case TokenKind::other: break;
    }
    return Binding::none;
}

namespace bytes {

// What a byte starts: its token's kind and value, a binary operator's row or
// else the byte itself.
struct Meaning {
    TokenKind kind;
    std::uint8_t value;
};

// Each byte's meaning where an operator may stand; a NUL byte is the end if the text ends there.
constexpr std::array<Meaning, 256> afterOperand = [] {
    std::array<Meaning, 256> meanings{};
    for (std::size_t byte = 0; byte < meanings.size(); ++byte) {
        meanings.at(byte) = {TokenKind::other, static_cast<std::uint8_t>(byte)};
    }
    for (char digit = '0'; digit <= '9'; ++digit) {
        meanings.at(static_cast<unsigned char>(digit)).kind = TokenKind::number;
    }
    meanings.at(openSymbol) = {TokenKind::open, openSymbol};
    for (std::size_t row = 0; row < binaryOperators.size(); ++row) {
        const BinaryOperator& binary = binaryOperators.at(row);
        meanings.at(static_cast<unsigned char>(binary.symbol)) = {kindOf(binary.binding),
                                                                  static_cast<std::uint8_t>(row)};
    }
    meanings.at(closeSymbol) = {TokenKind::close, closeSymbol};
    meanings.at(0) = {TokenKind::end, 0};
    return meanings;
}();

// The same where an operand starts, where a prefix operator stands.
constexpr std::array<Meaning, 256> operand = [] {
    std::array<Meaning, 256> meanings = afterOperand;
    for (std::size_t row = 0; row < prefixOperators.size(); ++row) {
        meanings.at(static_cast<unsigned char>(prefixOperators.at(row).symbol)) = {TokenKind::prefix,
                                                                                   static_cast<std::uint8_t>(row)};
    }
    return meanings;
}();

constexpr bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
constexpr bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// 1 if a byte after a 0 makes it a hexadecimal or binary literal's prefix
// (x, X, b or B), else 0: a count to add, where a test would branch.
constexpr std::size_t startsBits(char byte)
{
    constexpr unsigned lowerCase = 0x20;
    const unsigned lower = static_cast<unsigned char>(byte) | lowerCase;
    return static_cast<std::size_t>(lower == 'x') | static_cast<std::size_t>(lower == 'b');
}

// A hexadecimal digit's value, or -1 for any other byte.
constexpr int hexadecimalDigit(char byte)
{
    constexpr int ten = 10;
    if (isDigit(byte)) {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + ten;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + ten;
    }
    return -1;
}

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
constexpr const Meaning& atOperand(char byte) { return operand[index(byte)]; }
constexpr const Meaning& afterAnOperand(char byte) { return afterOperand[index(byte)]; }
constexpr std::uint8_t skipped(char byte) { return blank[index(byte)]; }
// NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)

} // namespace bytes

// A run of decimal digits, read eight bytes at once.
namespace digits {

// The most digits run() reads, and the most a decimal literal in range has.
inline constexpr std::size_t most = sizeof(std::uint64_t);
inline constexpr std::size_t mostDecimal = 10;

inline constexpr unsigned byteBits = 8;
inline constexpr std::uint64_t ones = 0x0101'0101'0101'0101;

constexpr std::uint64_t swapped(std::uint64_t word)
{
    constexpr std::uint64_t lowByte = 0xFF;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < most; ++i) {
        result = (result << byteBits) | ((word >> (byteBits * i)) & lowByte);
    }
    return result;
}

// Eight bytes from WHERE, the first in the lowest byte whatever the machine's order.
inline std::uint64_t load(const char* where)
{
    std::uint64_t word = 0;
    std::memcpy(&word, where, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = swapped(word);
    }
    return word;
}

// The value of eight digits, each a byte from 0 to 9, the first the most
// significant; zero bytes moved in before them count as leading zeros.
inline std::uint64_t eightDigits(std::uint64_t digits)
{
    constexpr std::uint64_t decimal = 10;
    constexpr unsigned halfBits = 32;
    constexpr std::uint64_t lowBytes = 0x0000'00FF'0000'00FF;
    constexpr std::uint64_t hundredAndMillion = 100 + (std::uint64_t{1'000'000} << halfBits);
    constexpr std::uint64_t oneAndTenThousand = 1 + (std::uint64_t{10'000} << halfBits);
    // Pairs of digits, then quadruples in the upper halves of two products.
    const std::uint64_t pairs = digits * decimal + (digits >> byteBits);
    return ((pairs & lowBytes) * hundredAndMillion + ((pairs >> (2 * byteBits)) & lowBytes) * oneAndTenThousand) >>
           halfBits;
}

// The digits at START, whose first byte is a digit, up to eight of them: how
// many, and their value. The usual literal has fewer, and its length then
// costs no branch.
struct Run {
    std::size_t count;
    std::uint64_t value;
};

inline Run run(const char* start)
{
    // Each byte less '0'. A borrow out of a byte that is no digit reaches
    // only the bytes after it, which are not read.
    const std::uint64_t lanes = load(start) - '0' * ones;
    // A byte's high bit is set if it was no digit: below '0' it borrowed,
    // above '9' adding 0x76 carries into the high bit.
    const std::uint64_t others = (lanes | (lanes + 0x76 * ones)) & (0x80 * ones);
    const auto count = static_cast<std::size_t>(std::countr_zero(others)) / byteBits;
    return {count, eightDigits(lanes << (byteBits * (most - count)))};
}

} // namespace digits

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): a cursor over
// the copy, which the padding keeps in bounds, and which a parse moves a byte
// at a time; an index would cost a register more in the parser's loop.
class Scanner {
public:
    // TEXT is followed by textPadding bytes, the first of them a NUL byte.
    explicit Scanner(std::string_view text) : begin(text.data()), end(text.data() + text.size()), cursor(text.data()) {}

    // The token where an operand starts.
    Token operand() { return next<true>(); }
    // The token after an operand.
    Token afterOperand() { return next<false>(); }
    // Where the next token's search starts: just past the last token.
    [[nodiscard]] std::size_t position() const { return offset(cursor); }

private:
    static constexpr std::uint64_t decimal = 10;

    template <bool atOperand>
    Token next()
    {
        skipBlanks();
        const char* const start = cursor;
        const bytes::Meaning meaning = atOperand ? bytes::atOperand(*start) : bytes::afterAnOperand(*start);
        if (meaning.kind == TokenKind::number) {
            return number<atOperand>(start);
        }
        cursor = start + 1;
        if (meaning.kind == TokenKind::end && start != end) [[unlikely]] {
            return {TokenKind::other, offset(start), 0}; // a NUL byte in the text
        }
        return {meaning.kind, offset(start), meaning.value};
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

    // The literal at START, whose first byte is a digit.
    template <bool atOperand>
    Token number(const char* start)
    {
        const digits::Run run = digits::run(start);
        const std::size_t count = run.count;
        std::uint64_t value = run.value;
        cursor = start + count;
        if (count == digits::most) [[unlikely]] {
            for (; bytes::isDigit(*cursor) && offset(cursor) - offset(start) <= digits::mostDecimal; ++cursor) {
                value = value * decimal + static_cast<std::uint64_t>(*cursor - '0');
            }
            value = offset(cursor) - offset(start) > digits::mostDecimal ? maxMagnitude + 1 : value;
        }
        // A 0 with more digits, or with x or b after it: the test of a
        // leading zero, with no branch more.
        if (*start == '0' && count + bytes::startsBits(start[1]) > 1) [[unlikely]] {
            if (count > 1) {
                return {TokenKind::leadingZero, offset(start), 0};
            }
            const Bits read = readBits(start);
            cursor = read.end;
            // A fault is at its byte where an operand may start, and else where an operator was expected.
            const bool atFault = atOperand && read.kind == TokenKind::badDigit;
            return {read.kind, offset(atFault ? read.end : start), read.value};
        }
        return {TokenKind::number, offset(start), value};
    }

    // What readBits found: the token's kind and value, and where it stopped,
    // past the literal or at the byte at fault.
    struct Bits {
        TokenKind kind;
        std::uint64_t value;
        const char* end;
    };

    // The hexadecimal or binary literal at START, "0x" or "0b" and its digits,
    // off the path of a decimal one. Its value stops growing once past 32
    // bits, so that any number of digits, leading zeros too, cannot overflow
    // it. Static, so that the scanner's state stays in registers.
    [[gnu::noinline]] static Bits readBits(const char* start)
    {
        constexpr std::uint64_t most = 0xFFFF'FFFF;
        const bool hexadecimal = start[1] == 'x' || start[1] == 'X';
        const unsigned shift = hexadecimal ? 4 : 1;
        const char* const first = start + 2;
        const char* digitAt = first;
        std::uint64_t value = 0;
        for (;; ++digitAt) {
            const int digit = bytes::hexadecimalDigit(*digitAt);
            if (digit < 0 || (!hexadecimal && digit > 1)) {
                break;
            }
            if (value <= most) {
                value = (value << shift) | static_cast<std::uint64_t>(digit);
            }
        }
        if (!hexadecimal && bytes::isDigit(*digitAt)) {
            return {TokenKind::badDigit, fault(Fault::notBinary, *digitAt), digitAt};
        }
        if (digitAt == first) {
            return {TokenKind::badDigit, fault(hexadecimal ? Fault::noHexadecimalDigit : Fault::noBinaryDigit, '\0'),
                    digitAt};
        }
        return {TokenKind::number, value > most ? maxMagnitude + 1 : value | bitPattern, digitAt};
    }

    // A badDigit token's value.
    static constexpr std::uint64_t fault(Fault what, char byte)
    {
        return (std::uint64_t{static_cast<unsigned char>(byte)} << faultByteShift) | static_cast<std::uint8_t>(what);
    }

    const char* begin;
    const char* end;
    const char* cursor;
};
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)

} // namespace expression_tree::internal

#endif
