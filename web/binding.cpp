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

// The tallest tree the page takes: any it can show. The nodes' own recursive
// evaluate runs on the browser's stack, which holds a tree this high of some
// shapes only; worker.js says so of one it cannot hold.
constexpr std::size_t heightLimit = show::nodeLimit;

// The text tree draws this many levels of a deeper line's indentation, and
// says how many it left out, so that its size grows with the nodes alone.
constexpr std::size_t drawnLevels = 24;
constexpr std::size_t levelWidth = 4; // characters a level: "│   "

// The drawing of the show library, a line at a time, with the levels above
// the last drawnLevels of a deep line folded into a count.
std::string foldedText(const std::vector<show::ShownNode>& shown)
{
    show::TextDrawing drawing(show::Charset::unicode);
    show::TextSink line;
    std::string text;
    for (const show::ShownNode& node : shown) {
        line.text.clear();
        drawing.line(node, line);
        if (node.depth <= drawnLevels) {
            text += line.text;
            continue;
        }
        // Skips the characters of the folded levels: the prefix is box drawing and spaces, each a UTF-8 sequence.
        std::size_t characters = (node.depth - drawnLevels) * levelWidth;
        std::size_t at = 0;
        while (characters > 0 && at < line.text.size()) {
            ++at;
            while (at < line.text.size() && (static_cast<unsigned char>(line.text[at]) & 0xC0U) == 0x80U) {
                ++at;
            }
            --characters;
        }
        text.append("\u22EF").append(std::to_string(node.depth - drawnLevels)).append(" levels\u22EF ");
        text.append(line.text, at);
    }
    return text;
}

// The evaluate command names a lone argument so; the page's DOT and JSON are what it prints for one.
constexpr const char* label = "argument 1";

// Each node's operand SLOT as an index in pre-order, or -1 where its kind has none.
val operandColumn(const std::vector<show::ShownNode>& shown, std::size_t slot)
{
    std::vector<std::int32_t> values;
    values.reserve(shown.size());
    for (const show::ShownNode& node : shown) {
        values.push_back(
            slot < expression_tree::factsOf(node.kind).arity ? static_cast<std::int32_t>(node.operands.at(slot)) : -1);
    }
    return val::global("Int32Array").new_(emscripten::typed_memory_view(values.size(), values.data()));
}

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
//     roles, depths, parents, firsts, seconds (the operands, or -1), begins,
//     ends } in pre-order, with the node kinds,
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
        answer.set("firsts", operandColumn(shown, 0));
        answer.set("seconds", operandColumn(shown, 1));
        answer.set("begins", column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.begin; }));
        answer.set("ends", column<std::uint32_t>(shown, "Uint32Array", [](const auto& node) { return node.end; }));
        answer.set("text", foldedText(shown));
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

// The library's facts, indexed as describe numbers kinds and marks:
//   { kinds: [{ name: "ConstantExp", arity: 0 }, ...],
//     marks: [{ words: "", name: "" }, { words: "wrapped", name: "wrapped" }, ...] }
val names()
{
    val kinds = val::array();
    for (const expression_tree::NodeKindFacts& facts : expression_tree::nodeKinds) {
        val kind = val::object();
        kind.set("name", std::string(facts.className));
        kind.set("arity", facts.arity);
        kinds.call<void>("push", kind);
    }
    val marks = val::array();
    for (const show::MarkFacts& facts : show::marks) {
        val mark = val::object();
        mark.set("words", std::string(facts.words));
        mark.set("name", std::string(facts.name));
        marks.call<void>("push", mark);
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
