// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// Generates random expressions in postfix order, writes them as text, and evaluates such text
// without building a tree. TreeGenerator emits operands before their operator; Writer turns that
// sequence into infix text with a stack of pieces, adding random blanks and the parentheses
// needed; Reader computes the value of a text by recursive descent. All three take symbols,
// arities and bindings from the shared operator table, so its rows decide both how text is written
// and how it is read. asParsed() rewrites a postfix sequence to match the way Writer spells
// negative decimal constants.
Postfix TreeGenerator::tree(int maxDepth)
{
    Postfix postfix;
    grow(maxDepth, postfix);
    return postfix;
}

void TreeGenerator::grow(int depth, Postfix& postfix)
{
    // Depth 0 forces a constant, which bounds the recursion; above it, one call in four stops
    // early. The depth must start at zero or more, since the test is for equality.
    if (depth == 0 || pick(0, 3) == 0) {
        const std::int32_t value = constant();
        postfix.push_back({Kind::constant, value, notation()});
        return;
    }
    const Operator& row = operators.at(pick(0, operators.size() - 1));
    // The operands go in before their operator, which makes the sequence postfix. With depth 1 and
    // a binary row, this gives two constants and then the operator.
    for (std::size_t operand = 0; operand < row.arity; ++operand) {
        grow(depth - 1, postfix);
    }
    const Kind kind = row.kind;
    postfix.push_back({kind, 0});
}

std::int32_t TreeGenerator::constant()
{
    // Half of the constants come from the edge values, which a uniform draw over 2^32 values would
    // hardly ever hit.
    if (pick(0, 1) == 0) {
        return edgeValues.at(pick(0, edgeValues.size() - 1));
    }
    return std::uniform_int_distribution<std::int32_t>(std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max())(random);
}

Notation TreeGenerator::notation()
{
    // Of eight equally likely draws, two give hexadecimal, one binary and five decimal.
    switch (pick(0, 7)) {
    case 0:
    case 1: return Notation::hexadecimal;
    case 2: return Notation::binary;
    default: return Notation::decimal;
    }
}

std::size_t TreeGenerator::pick(std::size_t low, std::size_t high)
{
    // Both ends are included, which is why callers pass size() - 1, and the container must not be
    // empty.
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

namespace {

// How tightly a piece of text holds together, as Operator::binding does, and a
// literal or a parenthesised piece most. An operator puts an operand in
// parentheses when it holds less tightly than the operator needs.
constexpr int unary = operatorOf(Kind::negative).binding;
// One above the tightest operator, so a piece of this binding never needs parentheses.
constexpr int atom = unary + 1;

// The text of a finished subexpression, with the binding that decides whether an operator around
// it must add parentheses.
struct Piece {
    std::string text;
    int binding;
};

// Each operator token pops its operands' pieces and pushes the combined one, so a well-formed
// postfix sequence leaves a single piece, the whole text.
class Writer {
public:
    Writer(Parentheses parentheses, std::mt19937_64& blanks) : full(parentheses == Parentheses::full), random(blanks) {}

    std::string write(const Postfix& postfix)
    {
        std::vector<Piece> pieces;
        // The stack must not be empty: the postfix sequence has to supply enough operands for each
        // operator.
        auto pop = [&pieces] {
            Piece top = std::move(pieces.back());
            pieces.pop_back();
            return top;
        };
        for (const Token& token : postfix) {
            if (token.kind == Kind::constant) {
                pieces.push_back(token.notation == Notation::decimal ? constant(token.value) : bits(token));
            } else if (const Operator& row = operatorOf(token.kind); row.arity == 1) {
                // An operand that is itself a negation has an equal binding and stays bare, as in
                // --5, while a sum is wrapped, as in -(1+2).
                const Piece operand = pop();
                pieces.push_back(finish(
                    join({row.symbol, blanks(), parenthesised(operand, operand.binding < row.binding)}), row.binding));
            } else {
                // The right operand was pushed last, so it comes off first.
                const Piece right = pop();
                const Piece left = pop();
                // The two comparisons differ because operators of equal binding group from the
                // left. The left operand of (1-2)-3 can go bare as 1-2-3, but 1-(2-3) must keep
                // its parentheses, so an equal binding on the right counts as too loose.
                pieces.push_back(finish(join({parenthesised(left, left.binding < row.binding), blanks(), row.symbol,
                                              blanks(), parenthesised(right, right.binding <= row.binding)}),
                                        row.binding));
            }
        }
        return blanks() + pieces.back().text + blanks();
    }

private:
    Piece constant(std::int32_t value)
    {
        if (value >= 0) {
            return {std::to_string(value), atom};
        }
        // A negative decimal is written as a minus sign and a magnitude, so it binds as a negation
        // and not as an atom. Widening to 64 bits comes first because the magnitude of -2^31 does
        // not fit in 32.
        return finish(join({operatorOf(Kind::negative).symbol, blanks(), std::to_string(-std::int64_t{value})}), unary);
    }

    Piece bits(const Token& token)
    {
        const bool hexadecimal = token.notation == Notation::hexadecimal;
        const unsigned digitBits = hexadecimal ? 4 : 1;
        const auto value = static_cast<std::uint32_t>(token.value);
        std::string digits;
        // Takes digits from the top down: the shifts are 28, 24 and so on to 0 for hexadecimal,
        // and 31 down to 0 for binary.
        for (unsigned shift = 32; shift > 0;) {
            shift -= digitBits;
            digits += std::string_view("0123456789abcdef").at((value >> shift) & ((1U << digitBits) - 1U));
        }
        // Strips leading zeros but keeps one digit: for 0 the search finds nothing, and the
        // minimum limits the erasure to all but the last digit.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // Puts back up to two zeros, so that readers also meet literals with redundant leading
        // zeros.
        digits.insert(0, std::uniform_int_distribution<std::size_t>(0, 2)(random), '0');
        // One draw settles the case of both prefix and digits, so 255 appears as 0xff or 0XFF but
        // not mixed.
        const bool upper = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        if (upper) {
            for (char& digit : digits) {
                digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
            }
        }
        const char prefix = hexadecimal ? 'x' : 'b';
        return {std::string("0").append(1, upper ? static_cast<char>(std::toupper(prefix)) : prefix).append(digits),
                atom};
    }

    // In full parentheses every operation is an atom.
    Piece finish(std::string text, int binding)
    {
        if (full) {
            return {parenthesised({std::move(text), binding}, true), atom};
        }
        return {std::move(text), binding};
    }

    std::string parenthesised(const Piece& piece, bool needed)
    {
        return needed ? join({"(", blanks(), piece.text, blanks(), ")"}) : piece.text;
    }

    std::string blanks()
    {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 2)(random), ' ');
        for (char& blank : text) {
            blank = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? ' ' : '\t';
        }
        return text;
    }

    // The parts arrive in a braced list, which is evaluated from left to right, so the random
    // blanks among them are drawn in the order they are written.
    static std::string join(std::initializer_list<std::string_view> parts)
    {
        std::string text;
        for (const std::string_view part : parts) {
            text.append(part);
        }
        return text;
    }

    bool full;
    // A reference to the caller's generator: each draw advances it, and it must outlive the
    // writer.
    std::mt19937_64& random;
};

// Reduced modulo 2^32 into the range of std::int32_t.
std::int64_t wrapped(std::int64_t exact) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(exact)); }

// The binding of the loosest binary operator: a whole expression is made of them.
constexpr int loosest = [] {
    int least = unary;
    for (const Operator& row : operators) {
        least = row.arity == 2 && row.binding < least ? row.binding : least;
    }
    return least;
}();

// Recursive descent over the grammar, a level for each binding of the binary
// operators, from the loosest:
//   expression(level) = expression(level + 1) {operator of level, expression(level + 1)}
//   expression(unary) = factor
//   factor            = {"-"} (literal | "(" expression(loosest) ")")
// Each level computes exactly in 64 bits and wraps its result to 32.
class Reader {
public:
    explicit Reader(std::string_view input) : text(input) {}

    std::optional<std::int32_t> value()
    {
        const std::optional<std::int64_t> result = expression(loosest);
        // Anything left over makes the text invalid: in "1 2" the expression ends after 1, and the
        // 2 is still there.
        if (!result || peek() != end) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*result);
    }

private:
    // Bytes are returned as 0 to 255, so -1 cannot be confused with one.
    static constexpr int end = -1;

    // The next byte after spaces and tabs, or end.
    int peek()
    {
        // The position itself moves past the blanks, so after a call the callers can use it
        // directly as the start of the token.
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
        return at < text.size() ? static_cast<unsigned char>(text[at]) : end;
    }

    // The binary operator of LEVEL that BYTE writes, if any.
    static const Operator* binary(int level, int byte)
    {
        for (const Operator& row : operators) {
            if (row.arity == 2 && row.binding == level && byte == static_cast<unsigned char>(row.symbol.front())) {
                return &row;
            }
        }
        return nullptr;
    }

    std::optional<std::int64_t> expression(int level)
    {
        if (level == unary) {
            return factor();
        }
        // The loop folds from the left: 10-4-3 becomes 6 and then 3. The right operand is read one
        // level tighter, so it cannot swallow the next operator of this level.
        std::optional<std::int64_t> left = expression(level + 1);
        for (const Operator* row = binary(level, peek()); left && row != nullptr; row = binary(level, peek())) {
            at += row->symbol.size();
            const std::optional<std::int64_t> right = expression(level + 1);
            if (!right) {
                return std::nullopt;
            }
            // Wrapping after each step keeps both operands in the 32-bit range, so even a product,
            // at most 2^62 in magnitude, is exact in 64 bits.
            left = wrapped(row->exact(*left, *right));
        }
        return left;
    }

    std::optional<std::int64_t> factor()
    {
        const Operator& minus = operatorOf(Kind::negative);
        // Minus signs are counted in a loop rather than by recursion, so a long run of them does
        // not deepen the stack.
        std::size_t minuses = 0;
        for (; peek() == static_cast<unsigned char>(minus.symbol.front()); at += minus.symbol.size()) {
            ++minuses;
        }
        std::optional<std::int64_t> value;
        if (peek() == '(') {
            // Counts the parentheses open at this point. Too many throw instead of giving no
            // value, so that the limit is not taken for a syntax error.
            if (++depth > maxTextNesting) {
                throw std::length_error("expression text nested too deeply for textValue");
            }
            ++at;
            value = expression(loosest);
            --depth;
            if (!value || peek() != ')') {
                return std::nullopt;
            }
            ++at;
        } else {
            value = literal(minuses > 0);
        }
        // Applied one at a time with wrapping. For --2147483648 the first gives -2^31, and the
        // second gives 2^31, which wraps to -2^31 again.
        for (; value && minuses > 0; --minuses) {
            value = wrapped(minus.exact(*value, 0));
        }
        return value;
    }

    // A decimal literal has at most 10 digits and no leading zero, and passes
    // 2^31 - 1 only as 2^31 right after a minus sign, which makes -2^31.
    // 0x or 0b and at least one digit of their base, whose value fits in 32
    // bits, is the int of those bits; a decimal digit straight after a binary
    // literal is refused with it, as the text after a literal otherwise is.
    std::optional<std::int64_t> literal(bool afterMinus)
    {
        if (at + 1 < text.size() && text[at] == '0') {
            const char prefix = text[at + 1];
            if (prefix == 'x' || prefix == 'X') {
                return bits(16);
            }
            if (prefix == 'b' || prefix == 'B') {
                return bits(2);
            }
        }
        constexpr std::size_t maxDigits = 10;
        const std::size_t start = at;
        // Lets an eleventh digit through and then stops, which is enough for the size test below
        // to refuse the literal without scanning a long run.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start <= maxDigits) {
            ++at;
        }
        const std::string_view digits = text.substr(start, at - start);
        if (digits.empty() || digits.size() > maxDigits || (digits.size() > 1 && digits.front() == '0')) {
            return std::nullopt;
        }
        // At most ten digits reach this conversion, so it cannot overflow 64 bits.
        const std::int64_t magnitude = std::stoll(std::string(digits));
        const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + (afterMinus ? 1 : 0);
        if (magnitude > limit) {
            return std::nullopt;
        }
        return magnitude;
    }

    std::optional<std::int64_t> bits(int base)
    {
        const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "01";
        // Skips the zero and the base letter that literal() has already recognised.
        at += 2;
        const std::size_t start = at;
        while (at < text.size() && digits.find(text[at]) != std::string_view::npos) {
            ++at;
        }
        std::string_view value = text.substr(start, at - start);
        if (value.empty() || (at < text.size() && text[at] >= '0' && text[at] <= '9')) {
            return std::nullopt;
        }
        // Leading zeros do not count toward the limit, so 0x000000001 is accepted as one digit. A
        // literal of zeros alone becomes empty here and is read as 0 below.
        value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
        // Eight hexadecimal or 32 binary digits fill exactly 32 bits.
        const std::size_t most = base == 16 ? 8 : 32;
        if (value.size() > most) {
            return std::nullopt;
        }
        // Reinterprets the bits as signed: 0xffffffff is read as 4294967295 and wraps to -1.
        return wrapped(value.empty() ? 0 : std::stoll(std::string(value), nullptr, base));
    }

    std::string_view text;
    // The offset of the next unread byte, which only moves forward.
    std::size_t at = 0;
    std::size_t depth = 0;
};

} // namespace

std::string expressionText(const Postfix& postfix, Parentheses parentheses, std::mt19937_64& blanks)
{
    return Writer(parentheses, blanks).write(postfix);
}

std::optional<std::int32_t> textValue(std::string_view text) { return Reader(text).value(); }

Postfix asParsed(const Postfix& postfix)
{
    Postfix parsed;
    for (const Token& token : postfix) {
        // Only decimals are split, since the other notations write the sign within their bits. A
        // constant of -5 becomes 5 followed by a negation.
        if (token.kind == Kind::constant && token.value < 0 && token.notation == Notation::decimal) {
            // The value -2^31 has no positive counterpart in 32 bits, so the constant stays as it
            // is; the negation after it wraps back to the same value.
            const bool least = token.value == std::numeric_limits<std::int32_t>::min();
            parsed.push_back({Kind::constant, least ? token.value : -token.value});
            parsed.push_back({Kind::negative, 0});
        } else {
            parsed.push_back(token);
        }
    }
    return parsed;
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    // Takes the whole length at once, so the appends need not reallocate; a count of zero gives an
    // empty string.
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text.append(piece);
    }
    return text;
}

} // namespace support
