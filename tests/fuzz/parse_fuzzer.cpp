// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses the input as text and checks the tree against an independent
// evaluation of the same text: both must agree on whether it is an expression
// and on its value. Any mismatch, trap or sanitizer report is a finding.

#include "text.h"

#include <expression-tree/parse.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Keeps the independent evaluator's recursion within its guard.
    if (size > maxTextNesting) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const std::string text(input.begin(), input.end());
    // A tree has at most one node a byte, so this limit never refuses one.
    const expression_tree::ParseResult result = expression_tree::parse(text, text.size() + 1);
    const std::optional<std::int32_t> expected = textValue(text);
    if (result.hasTree() != expected.has_value()) {
        std::abort();
    }
    if (result ? result.tree().evaluate() != *expected
               : result.error().offset > text.size() || result.error().message.empty()) {
        std::abort();
    }
    return 0;
}
