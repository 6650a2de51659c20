// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses the input as text and checks the tree against an independent
// evaluation of the same text: both must agree on whether it is an expression
// and on its value. Any mismatch, trap or sanitizer report is a finding. Each
// input is parsed alone and by a context kept from input to input, as the
// evaluate command keeps one from line to line. A message, which a terminal
// may show, is valid UTF-8 without a control. The quick parse of a short text
// for its value and the full one for its walk agree. That kept context also
// runs out of memory at a point the input picks, and must then parse as before.

#include "allocations.h"
#include "text.h"

#include <expression-tree/parse.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using namespace support;

namespace {

// Valid UTF-8 without a C0 or C1 control or DEL; overlong forms and
// surrogates are left to the parser's own tests.
bool plain(std::string_view message)
{
    constexpr unsigned char space = 0x20;
    constexpr unsigned char del = 0x7f;
    constexpr unsigned char continuation = 0x80;
    constexpr unsigned char twoBytes = 0xc2;
    constexpr unsigned char lastC1 = 0x9f;
    for (std::size_t at = 0; at < message.size();) {
        const auto lead = static_cast<unsigned char>(message[at]);
        if (lead < continuation) {
            if (lead < space || lead == del) {
                return false;
            }
            ++at;
            continue;
        }
        const std::size_t length = lead < twoBytes ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
        if (length == 0 || at + length > message.size()) {
            return false;
        }
        for (std::size_t next = at + 1; next < at + length; ++next) {
            if ((static_cast<unsigned char>(message[next]) & 0xc0U) != continuation) {
                return false;
            }
        }
        if (lead == twoBytes && static_cast<unsigned char>(message[at + 1]) <= lastC1) {
            return false;
        }
        at += length;
    }
    return true;
}

void check(const expression_tree::ParseResult& result, const std::string& text,
           const std::optional<std::int32_t>& expected)
{
    if (result.hasTree() != expected.has_value()) {
        std::abort();
    }
    if (result
            ? result.tree().evaluate() != *expected
            : result.error().offset > text.size() || result.error().message.empty() || !plain(result.error().message)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Keeps the independent evaluator's recursion within its guard.
    if (size > maxTextNesting) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const std::string text(input.begin(), input.end());
    // A tree has at most one node a byte, so this limit never refuses one.
    const std::size_t limit = text.size() + 1;
    const std::optional<std::int32_t> expected = textValue(text);
    const expression_tree::ParseResult quick = expression_tree::parse(text, limit);
    check(quick, text, expected);
    // A short text parsed for its value alone takes the quick path, and for
    // its walk the full parser: the same tree, or the same error.
    const expression_tree::ParseResult full = expression_tree::parse(text, limit, expression_tree::Shape::record);
    if (quick.hasTree() != full.hasTree() ||
        (quick ? quick.tree().size() != full.tree().size() || quick.tree().height() != full.tree().height() ||
                     quick.tree().evaluate() != full.tree().evaluate()
               : quick.error().offset != full.error().offset || quick.error().message != full.error().message)) {
        std::abort();
    }
    static expression_tree::ParseContext context;
    check(context.parse(text, limit), text, expected);

    // A text twice as long, so that the failed parse was growing buffers that
    // the next parse of it fills.
    if (size > 0 && support::allocations::counted()) {
        constexpr std::size_t points = 16;
        const auto shape = (input[0] & 1U) != 0 ? expression_tree::Shape::record : expression_tree::Shape::skip;
        const std::string doubled = text + text;
        const expression_tree::ParseResult alone = expression_tree::parse(doubled, 2 * limit, shape);
        support::allocations::failAfter((input[0] >> 1U) % points);
        try {
            static_cast<void>(context.parse(doubled, 2 * limit, shape));
        } catch (const std::bad_alloc&) {
            if (!support::allocations::failedAndDisarm()) {
                std::abort(); // a failure nobody asked for
            }
        }
        static_cast<void>(support::allocations::failedAndDisarm());
        const expression_tree::ParseResult& again = context.parse(doubled, 2 * limit, shape);
        if (again.hasTree() != alone.hasTree() || again.tree().size() != alone.tree().size() ||
            again.tree().walk().size() != alone.tree().walk().size() ||
            (again && again.tree().evaluate() != alone.tree().evaluate())) {
            std::abort();
        }
        check(context.parse(text, limit, shape), text, expected);
    }
    return 0;
}
