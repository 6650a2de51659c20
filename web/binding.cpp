// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What the page asks of the parser and the node classes, through embind.

#include <expression-tree/parse.h>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <new>
#include <string>

namespace {

using emscripten::val;

// Evaluation recurses once a level on the browser's own stack: Chromium 156 on
// x86-64, before its compiler has optimised the module, holds about 15,500
// levels of every kind (measured with chains of each operator). This leaves a
// third of that to spare.
constexpr std::size_t heightLimit = 10'000;

val refusal(const val& offset, const std::string& message)
{
    val error = val::object();
    error.set("offset", offset);
    error.set("message", message);
    val answer = val::object();
    answer.set("error", error);
    return answer;
}

// TEXT's value, as { value }, or why it has none, as { error: { offset, message } }
// with the offset in bytes of TEXT's UTF-8 (or null when no byte is at fault).
val describe(const std::string& text)
{
    try {
        const expression_tree::ParseResult parsed = expression_tree::parse(text, heightLimit);
        if (!parsed) {
            return refusal(val(parsed.error().offset), parsed.error().message);
        }
        val answer = val::object();
        answer.set("value", parsed.tree().evaluate());
        return answer;
    } catch (const std::bad_alloc&) {
        return refusal(val::null(), "out of memory");
    }
}

} // namespace

EMSCRIPTEN_BINDINGS(expression_tree) { emscripten::function("describe", &describe); }
