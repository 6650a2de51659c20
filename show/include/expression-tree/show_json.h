// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_SHOW_JSON_H
#define EXPRESSION_TREE_SHOW_JSON_H

// An expression as one line of JSON (JSON Lines), as evaluate --json prints
// it and the web page exports it: its label, its text, and its value and tree
// or its refusal. The text's bytes that are not UTF-8 are written as U+FFFD,
// the replacement character, so that every line is valid JSON whatever the
// input; JSON's escaping is the JSON library's.
//
//   {"label":"argument 1","text":"1 + 2","value":3,"tree":[
//     {"class":"PlusExp","value":3,"marks":[],"span":[0,5],"operands":[1,2]},
//     {"class":"ConstantExp","value":1,"marks":[],"span":[0,1],"operands":[]}, ...]}
//   {"label":"line 2","text":"1 +","refusal":{"message":"expected an operand","column":4}}
//
// (each on one line). The tree is its nodes in pre-order, the root first,
// each naming its operands in order by their index in the list: nested
// objects would nest as deep as the tree, deeper than jq and others read. A
// node's marks are "wrapped" or "zero-divisor"; its span is the bytes
// [begin, end) of the text it was built from. A refusal's column counts
// bytes from 1, as the command's message does; it is null where no byte is
// at fault, as for a tree too large to show.

#include <expression-tree/show.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace show {

// An expression's text, and the label it goes by: "argument 1", "line 3".
struct Labelled {
    std::string_view label;
    std::string_view text;
};

// The line, with its newline, for EXPRESSION, whose tree's NODES are a shownNodes list.
[[nodiscard]] std::string jsonTree(std::span<const ShownNode> nodes, Labelled expression);

// The line, with its newline, for EXPRESSION refused with MESSAGE at COLUMN.
[[nodiscard]] std::string jsonRefusal(Labelled expression, std::string_view message, std::optional<std::size_t> column);

} // namespace show

#endif
