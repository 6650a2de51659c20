// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "evaluator.h"

#include <expression-tree/show_json.h>

#include <expression-tree/parse.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace evaluate {

namespace {

// The most nodes a tree may have to be kept until the next parse.
constexpr std::size_t keptNodes = std::size_t{1} << 16;

} // namespace

template <typename Parse>
bool Evaluator::evaluated(std::string_view text, Source source, Note note, Parse&& parsed)
{
    try {
        expression_tree::ParseResult& result = parsed();
        if (!result) {
            return refusedLine(text, source, result.error().message, result.error().offset + 1) &&
                   said.refused(source, text, result.error(), note);
        }
        bool written = true;
        if (display != Display::value) {
            written = drawing(result.tree(), text, source);
        } else if (strict) [[unlikely]] {
            const std::optional<bool> refused = refusedAsStrict(result.tree(), text, source);
            written = refused ? *refused : value(result.tree(), source);
        } else {
            written = value(result.tree(), source);
        }
        // A large tree goes now, not with the next line's parse, so that its
        // memory is back while the input is awaited; a small one stays, and
        // with it the storage that spares the next line an allocation.
        if (result.tree().size() > keptNodes) {
            const expression_tree::ParsedTree gone = std::move(result).tree();
        }
        return written;
    } catch (const std::bad_alloc&) {
        return outOfMemory(source);
    }
}

bool Evaluator::expression(std::string_view text, Source source, Note note)
{
    return evaluated(text, source, note, [&]() -> expression_tree::ParseResult& {
        return parser.parse(text, heightLimit, shape(), recorded());
    });
}

bool Evaluator::line(const Line& line)
{
    const Source source{"line", line.number};
    if (!line.held) {
        return outOfMemory(source);
    }
    std::string_view text(line.text.data(), line.text.size());
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    // Usually decided at the first byte, without a call.
    if (std::all_of(text.begin(), text.end(), [](char byte) { return byte == ' ' || byte == '\t'; })) {
        return true;
    }
    // Parsed where it lies, the reader's spare bytes after it.
    return evaluated(text, source, Note::none, [&]() -> expression_tree::ParseResult& {
        return parser.parseInPlace({.buffer = line.text.data(),
                                    .bufferSize = line.text.size() + LineReader::spare,
                                    .textSize = text.size(),
                                    .maxHeight = heightLimit,
                                    .shape = shape(),
                                    .maxRecorded = recorded()});
    });
}

// Evaluation recurses as deep as the tree is high. Inlined into the line's
// work, which a call more would cost a frame a line.
[[gnu::always_inline]] inline bool Evaluator::value(const expression_tree::ParsedTree& tree, Source source)
{
    std::int32_t result = 0;
    auto work = [&] { result = tree.evaluate(); };
    const Ran ran = runner.run(tree.height(), work);
    if (!ran) {
        return failed(ran, source, tree.height());
    }
    if (numbers == show::NumberFormat::decimal) [[likely]] {
        return out.put(result);
    }
    return out.put(show::numberText(result, numbers)) && out.put("\n");
}

// The walk's marks say, from the node that returned first.
std::optional<bool> Evaluator::refusedAsStrict(const expression_tree::ParsedTree& tree, std::string_view text,
                                               Source source)
{
    const std::optional<show::Marked> marked = show::firstMarked(tree, text);
    if (!marked) {
        return std::nullopt;
    }
    const expression_tree::TreeNode& node = tree.walk()[marked->index];
    const expression_tree::ParseError error{
        node.begin, std::string(show::className(node.kind)).append(" ").append(show::markWords(marked->mark))};
    return refusedLine(text, source, error.message, error.offset + 1) && said.refused(source, text, error, Note::none);
}

show::NumberFormat Evaluator::formatOf(Numbers numbers)
{
    switch (numbers) {
    case Numbers::decimal: break;
    case Numbers::hexadecimal: return show::NumberFormat::hexadecimal;
    case Numbers::binary: return show::NumberFormat::binary;
    case Numbers::unsignedDecimal: return show::NumberFormat::unsignedDecimal;
    }
    return show::NumberFormat::decimal;
}

// So does every node's evaluate, which the drawing shows.
bool Evaluator::drawing(const expression_tree::ParsedTree& tree, std::string_view text, Source source)
{
    if (const std::optional<std::string> refusal = show::refusal(tree)) {
        return refusedLine(text, source, *refusal, std::nullopt) && said.refused(source, *refusal);
    }
    if (strict) {
        if (const std::optional<bool> refused = refusedAsStrict(tree, text, source)) {
            return *refused;
        }
    }
    std::vector<show::ShownNode> nodes;
    auto work = [&] { nodes = show::shownNodes(tree); };
    const Ran ran = runner.run(tree.height(), work);
    return ran ? shown(nodes, text, source) : failed(ran, source, tree.height());
}

namespace {

// "argument 1", "line 3": a digraph's name and a JSON line's label.
std::string label(Source source) { return source.unit + (' ' + std::to_string(source.number)); }

// The output as a drawing's sink: a large drawing leaves in blocks as it is drawn.
class OutputSink final : public show::Sink {
public:
    explicit OutputSink(Output& output) : out(output) {}
    bool put(std::string_view piece) override { return out.put(piece); }

private:
    Output& out;
};

} // namespace

// A blank line between trees; a JSON line each.
bool Evaluator::shown(const std::vector<show::ShownNode>& nodes, std::string_view text, Source source)
{
    if (display == Display::json) {
        return out.put(show::jsonTree(nodes, {label(source), text}));
    }
    if (trees++ > 0 && !out.put("\n")) {
        return false;
    }
    OutputSink sink(out);
    if (display == Display::dot) {
        return show::dot(nodes, label(source), sink, numbers);
    }
    return show::text(nodes, charset, sink, numbers);
}

bool Evaluator::refusedLine(std::string_view text, Source source, std::string_view message,
                            std::optional<std::size_t> column)
{
    return display != Display::json || out.put(show::jsonRefusal({label(source), text}, message, column));
}

bool Evaluator::failed(const Ran& ran, Source source, std::size_t height)
{
    switch (ran.failed) {
    case Ran::Failure::none: break;
    case Ran::Failure::memory: return outOfMemory(source);
    case Ran::Failure::stack: return said.noStack(source, ran.stack, height, ran.error);
    case Ran::Failure::thread: return said.noThread(source, height, ran.error);
    }
    return true;
}

// What the parse held, the tree among it, goes with the context, so that the
// lines after this one start with the memory it took back.
bool Evaluator::outOfMemory(Source source)
{
    {
        const expression_tree::ParseContext released = std::move(parser);
    }
    return said.outOfMemory(source);
}

} // namespace evaluate
