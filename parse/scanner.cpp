// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "scanner.h"
#include "uninitialised.h"

#include "expression-tree/parse.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace expression_tree {

namespace internal {

namespace {

// Quotes a visible ASCII character as itself and gives other bytes in hex, so that a control byte
// or part of a UTF-8 sequence cannot garble the message.
std::string unexpected(unsigned char byte)
{
    constexpr unsigned char firstPrintable = '!';
    constexpr unsigned char lastPrintable = '~';
    if (byte >= firstPrintable && byte <= lastPrintable) {
        return std::string("unexpected character '").append(1, static_cast<char>(byte)).append("'");
    }
    constexpr std::string_view hex = "0123456789abcdef";
    // The high four bits, then the low: for byte 195, 195 / 16 = 12 gives 'c' and 195 % 16 = 3
    // gives '3'.
    return std::string("unexpected byte 0x").append(1, hex[byte / hex.size()]).append(1, hex[byte % hex.size()]);
}

} // namespace

std::string misplaced(const Token& token, Expected expected)
{
    // Tested first, so that a stray byte is named whatever was expected; a NUL inside the text has
    // value 0 and reads 0x00.
    if (token.kind == TokenKind::other) {
        return unexpected(static_cast<unsigned char>(token.value));
    }
    // After an operand any literal is misplaced, so "1 02" reports the missing operator instead.
    if (token.kind == TokenKind::leadingZero && expected == Expected::operand) {
        return "leading zero in a number";
    }
    switch (expected) {
    case Expected::operand: return "expected an operand";
    case Expected::operatorOrEnd: return "expected an operator";
    case Expected::operatorOrClose: return "expected an operator or ')'";
    }
    // Reached only if EXPECTED holds none of its enumerators.
    return {};
}

void PaddedText::enlarge(std::size_t size)
{
    capacity = std::max(size, 2 * capacity);
    bytes = uninitialised<char>(capacity); // NOLINT(*-avoid-c-arrays): as the member
}

} // namespace internal

// A blank counts although it starts no token, since the scanner skips blanks before an operand.
bool startsOperand(char byte)
{
    using internal::TokenKind;
    const TokenKind kind = internal::bytes::kindAtOperand(byte);
    return kind == TokenKind::number || kind == TokenKind::negate || kind == TokenKind::open ||
           internal::bytes::isBlank(byte);
}

} // namespace expression_tree
