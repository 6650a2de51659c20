// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_EVALUATOR_H
#define EVALUATE_EVALUATOR_H

// One expression at a time, from its text to what is printed for it: its
// value, its tree drawn, or a message saying why neither.

#include "line_reader.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "stack.h"

#include <expression-tree/parse.h>
#include <expression-tree/show.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace evaluate {

class Evaluator {
public:
    Evaluator(Display shownAs, Drawing drawing, Output& output, Messages& messages, StackRunner stack = StackRunner(),
              Choices chosen = {})
        : display(shownAs), charset(drawing == Drawing::boxes ? show::Charset::unicode : show::Charset::ascii),
          numbers(formatOf(chosen.numbers)), strict(chosen.strict), out(output), said(messages), runner(stack)
    {
    }

    // Each of these returns false once the output has failed.

    // Parses, evaluates and prints the expression TEXT from SOURCE; NOTE goes with a refusal.
    bool expression(std::string_view text, Source source, Note note = Note::none);
    // A line of input: a carriage return before its end is dropped, and a
    // blank line is skipped.
    bool line(const Line& line);

    // Trees drawn so far, after the first of which each has a blank line
    // before it: set by a job that takes over the output of others.
    [[nodiscard]] std::size_t treesDrawn() const { return trees; }
    void treesDrawn(std::size_t count) { trees = count; }

private:
    // What comes of the parse PARSED gives for TEXT from SOURCE.
    // NOTE goes with a refusal.
    template <typename Parse>
    bool evaluated(std::string_view text, Source source, Note note, Parse&& parsed);
    static show::NumberFormat formatOf(Numbers numbers);
    // The walk, for a drawing or for --strict; a drawing's no larger than it shows.
    [[nodiscard]] expression_tree::Shape shape() const
    {
        return display == Display::value && !strict ? expression_tree::Shape::skip : expression_tree::Shape::record;
    }
    [[nodiscard]] std::size_t recorded() const
    {
        return display == Display::value ? expression_tree::unlimited : show::nodeLimit;
    }
    // For --strict, refuses a tree whose evaluation wrapped or divided by
    // zero: nothing if it is not refused, else whether the output still stands.
    std::optional<bool> refusedAsStrict(const expression_tree::ParsedTree& tree, std::string_view text, Source source);
    bool value(const expression_tree::ParsedTree& tree, Source source);
    bool drawing(const expression_tree::ParsedTree& tree, std::string_view text, Source source);
    bool shown(const std::vector<show::ShownNode>& nodes, std::string_view text, Source source);
    // With --json, a refused expression's line too.
    bool refusedLine(std::string_view text, Source source, std::string_view message, std::optional<std::size_t> column);
    bool failed(const Ran& ran, Source source, std::size_t height);
    bool outOfMemory(Source source);

    expression_tree::ParseContext parser; // reused line after line
    Display display;
    show::Charset charset;
    show::NumberFormat numbers;
    bool strict;
    Output& out;
    Messages& said;
    StackRunner runner;
    std::size_t trees = 0; // drawn so far
};

} // namespace evaluate

#endif
