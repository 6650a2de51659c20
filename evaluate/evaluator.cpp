// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "evaluator.h"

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

static_assert(LineReader::spare >= expression_tree::inPlacePadding, "a line is parsed where the reader holds it");

namespace {

// The most nodes a tree may have to be kept until the next parse.
constexpr std::size_t keptNodes = std::size_t{1} << 16;

} // namespace

template <typename Parse>
bool Evaluator::evaluated(std::string_view text, Source source, Parse&& parsed)
{
    try {
        expression_tree::ParseResult& result = parsed();
        if (!result) {
            return said.refused(source, text, result.error());
        }
        const bool written = display == Display::value ? value(result.tree(), source) : drawing(result.tree(), source);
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

bool Evaluator::expression(std::string_view text, Source source)
{
    return evaluated(text, source, [&]() -> expression_tree::ParseResult& {
        return parser.parse(text, heightLimit, shape(), show::nodeLimit);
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
    return evaluated(text, source, [&]() -> expression_tree::ParseResult& {
        return parser.parseInPlace(line.text.data(), line.text.size() + LineReader::spare, text.size(), heightLimit,
                                   shape(), show::nodeLimit);
    });
}

// Evaluation recurses as deep as the tree is high.
bool Evaluator::value(const expression_tree::ParsedTree& tree, Source source)
{
    std::int32_t result = 0;
    auto work = [&] { result = tree.evaluate(); };
    const Ran ran = runner.run(tree.height(), work);
    return ran ? out.put(result) : failed(ran, source, tree.height());
}

// So does every node's evaluate, which the drawing shows.
bool Evaluator::drawing(const expression_tree::ParsedTree& tree, Source source)
{
    if (const std::optional<std::string> refusal = show::refusal(tree)) {
        return said.refused(source, *refusal);
    }
    std::vector<show::ShownNode> nodes;
    auto work = [&] { nodes = show::shownNodes(tree); };
    const Ran ran = runner.run(tree.height(), work);
    return ran ? shown(nodes, source) : failed(ran, source, tree.height());
}

namespace {

// The output as a drawing's sink: a large drawing leaves in blocks as it is drawn.
class OutputSink final : public show::Sink {
public:
    explicit OutputSink(Output& output) : out(output) {}
    bool put(std::string_view piece) override { return out.put(piece); }

private:
    Output& out;
};

} // namespace

// A blank line between trees.
bool Evaluator::shown(const std::vector<show::ShownNode>& nodes, Source source)
{
    if (trees++ > 0 && !out.put("\n")) {
        return false;
    }
    OutputSink sink(out);
    if (display == Display::dot) {
        return show::dot(nodes, source.unit + (' ' + std::to_string(source.number)), sink);
    }
    return show::text(nodes, charset, sink);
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
