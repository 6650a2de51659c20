// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What the page asks of the parser, the node classes and the tree's drawing,
// through embind. The nodes, their marks, the text and the size limit are the
// show library's, as the evaluate command's --tree draws them.

#include <expression-tree/parse.h>
#include <expression-tree/show.h>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using emscripten::val;

// The tallest tree the page takes. The browser's stack would hold more (Chromium
// evaluates chains of about 15,500 levels before it has optimised the module),
// but the text tree indents each line by its depth, so its size grows with
// nodes times height: a chain of 1,000 levels is drawn in about 0.6 s, one of
// 5,000 in 10 s, and at 10,000 the text no longer fits in memory.
constexpr std::size_t heightLimit = 1'000;

val refusal(const val& offset, const std::string& message)
{
    val error = val::object();
    error.set("offset", offset);
    error.set("message", message);
    val answer = val::object();
    answer.set("error", error);
    return answer;
}

// The page's name for a mark, as its tests and tools read it.
val markName(show::Mark mark)
{
    switch (mark) {
    case show::Mark::none: return val::null();
    case show::Mark::wrapped: return val("wrapped");
    case show::Mark::dividedByZero: return val("zero-divisor");
    }
    return val::null();
}

val nodeList(const std::vector<show::ShownNode>& shown)
{
    val nodes = val::array();
    for (const show::ShownNode& node : shown) {
        val item = val::object();
        item.set("kind", std::string(show::className(node.kind)));
        item.set("value", node.value);
        item.set("mark", markName(node.mark));
        item.set("note", std::string(show::markWords(node.mark)));
        item.set("parent", node.parent);
        nodes.call<void>("push", item);
    }
    return nodes;
}

// What the page shows for TEXT:
//   { value, nodes: [{ kind, value, mark, note, parent }], text } in pre-order,
//   { value, tooLarge } for a tree over the show library's limit, or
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
        answer.set("nodes", nodeList(shown));
        show::TextSink drawing;
        show::text(shown, show::Charset::unicode, drawing);
        answer.set("text", drawing.text);
        return answer;
    } catch (const std::bad_alloc&) {
        return refusal(val::null(), "out of memory");
    }
}

} // namespace

EMSCRIPTEN_BINDINGS(expression_tree) { emscripten::function("describe", &describe); }
