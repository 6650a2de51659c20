// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses the input as text and checks the tree against an independent
// evaluation of the same text: both must agree on whether it is an expression
// and on its value. Any mismatch, trap or sanitizer report is a finding. Each
// input is parsed alone and by a context kept from input to input, as the
// evaluate command keeps one from line to line. That kept context also runs
// out of memory at a point the input picks, and must then parse as before.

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using namespace support;

namespace {

void check(const expression_tree::ParseResult& result, const std::string& text,
           const std::optional<std::int32_t>& expected)
{
    if (result.hasTree() != expected.has_value()) {
        std::abort();
    }
    if (result ? result.tree().evaluate() != *expected
               : result.error().offset > text.size() || result.error().message.empty()) {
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
    check(expression_tree::parse(text, limit), text, expected);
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
