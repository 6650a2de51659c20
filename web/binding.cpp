// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What the page's worker asks of the parser, the node classes and the tree's
// drawing, through embind. The nodes, their marks, the text, the DOT, the JSON
// and the size limit are the show library's, as the evaluate command prints them.

#include <expression-tree/parse.h>
#include <expression-tree/show.h>
#include <expression-tree/show_json.h>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using emscripten::val;

// The tallest tree the page takes. The browser's stack would hold more (Chromium
// evaluates chains of about 15,500 levels before it has optimised the module),
// but the text tree indents each line by its depth, so its size grows with
// nodes times height: a chain of 1,000 levels draws 4 MB of text.
constexpr std::size_t heightLimit = 1'000;

// The evaluate command names a lone argument so; the page's DOT and JSON are what it prints for one.
constexpr const char* label = "argument 1";

val refusal(const val& offset, const std::string& message)
{
    val error = val::object();
    error.set("offset", offset);
    error.set("message", message);
    val answer = val::object();
    answer.set("error", error);
    return answer;
}

// A copy, as a typed array of the worker's, of one field of every node.
template <typename Field, typename Get>
val column(const std::vector<show::ShownNode>& shown, const char* type, Get get)
{
    std::vector<Field> values;
    values.reserve(shown.size());
    for (const show::ShownNode& node : shown) {
        values.push_back(static_cast<Field>(get(node)));
    }
    return val::global(type).new_(emscripten::typed_memory_view(values.size(), values.data()));
}

// What the page shows for TEXT:
//   { value, count, text, and a typed array a field: kinds, values, marks,
//     roles, depths, parents, begins, ends } in pre-order, with the node kinds,
//     marks and roles as the show library numbers them, the spans in bytes;
//   { value, tooLarge } for a tree over the show library's limit; or
//   { error: { offset, message } } with the offset in bytes of TEXT's UTF-8
//   (null when no byte is at fault).
val describe(const std::string& text)
{
    try {
        const expression_tree::ParseResult parsed =
            expression_tree::parse(text, heightLimit, expression_tree::Shape::record, show::nodeLimit);
        if (!parsed) {
            return refusal(val(parsed.error().offset), parsed.error().message);
        }
        const expression_tree::ParsedTree& tree = parsed.tree();
        val answer = val::object();
        answer.set("value", tree.evaluate());
        if (const std::optional<std::string> tooLarge = show::refusal(tree)) {
            answer.set("tooLarge", *tooLarge);
            return answer;
        }
        const std::vector<show::ShownNode> shown = show::shownNodes(tree);
        answer.set("count", shown.size());
        answer.set("kinds", column<std::uint8_t>(shown, "Uint8Array", [](const auto& node) { return node.kind; }));
        answer.set("values", column<std::int32_t>(shown, "Int32Array", [](const auto& node) { return node.value; }));
        answer.set("marks", column<std::uint8_t>(shown, "Uint8Array", [](const auto& node) { return node.mark; }));
        answer.set("roles", column<std::uint8_t>(shown, "Uint8Array", [](const auto& node) { return node.role; }));
        answer.set("depths", column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.depth; }));
        answer.set("parents",
                   column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.parent; }));
        answer.set("begins", column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.begin; }));
        answer.set("ends", column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.end; }));
        show::TextSink drawing;
        show::text(shown, show::Charset::unicode, drawing);
        answer.set("text", drawing.text);
        return answer;
    } catch (const std::bad_alloc&) {
        return refusal(val::null(), "out of memory");
    }
}

// What evaluate --dot prints for TEXT as its one argument; empty when it prints nothing.
std::string dot(const std::string& text)
{
    try {
        const expression_tree::ParseResult parsed =
            expression_tree::parse(text, heightLimit, expression_tree::Shape::record, show::nodeLimit);
        if (!parsed || show::refusal(parsed.tree())) {
            return {};
        }
        show::TextSink drawing;
        show::dot(show::shownNodes(parsed.tree()), label, drawing);
        return drawing.text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The show library's names, indexed as describe numbers kinds and marks:
//   { kinds: ["ConstantExp", ...], marks: ["", "wrapped", "divided by zero"] }
val names()
{
    val kinds = val::array();
    for (const expression_tree::NodeKindFacts& kind : expression_tree::nodeKinds) {
        kinds.call<void>("push", std::string(kind.className));
    }
    val marks = val::array();
    for (const show::Mark mark : {show::Mark::none, show::Mark::wrapped, show::Mark::dividedByZero}) {
        marks.call<void>("push", std::string(show::markWords(mark)));
    }
    val answer = val::object();
    answer.set("kinds", kinds);
    answer.set("marks", marks);
    return answer;
}

// What evaluate --json prints for TEXT as its one argument.
std::string json(const std::string& text)
{
    try {
        const expression_tree::ParseResult parsed =
            expression_tree::parse(text, heightLimit, expression_tree::Shape::record, show::nodeLimit);
        if (!parsed) {
            return show::jsonRefusal({label, text}, parsed.error().message, parsed.error().offset + 1);
        }
        if (const std::optional<std::string> tooLarge = show::refusal(parsed.tree())) {
            return show::jsonRefusal({label, text}, *tooLarge, std::nullopt);
        }
        return show::jsonTree(show::shownNodes(parsed.tree()), {label, text});
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

EMSCRIPTEN_BINDINGS(expression_tree)
{
    emscripten::function("describe", &describe);
    emscripten::function("dot", &dot);
    emscripten::function("json", &json);
    emscripten::function("names", &names);
}
