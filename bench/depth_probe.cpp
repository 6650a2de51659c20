// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Evaluates one chain of the given kind and length and prints its value; a
// chain too tall for the stack ends the process with SIGSEGV. bench/depth.sh
// searches for the tallest chain that evaluates.
//
//   depth_probe negation|left-additions|right-additions LENGTH

#include "tree.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

// LENGTH operators over LENGTH + (0 or 1) constants.
Postfix chain(std::string_view kind, std::size_t length)
{
    Postfix postfix{{Kind::constant, 1}};
    if (kind == "negation") {
        postfix.insert(postfix.end(), length, {Kind::negative, 0});
    } else if (kind == "left-additions") { // ((1 + 1) + 1) + ...: the left operand is the chain
        for (std::size_t i = 0; i < length; ++i) {
            postfix.push_back({Kind::constant, 1});
            postfix.push_back({Kind::plus, 0});
        }
    } else if (kind == "right-additions") { // 1 + (1 + (1 + ...)): the right operand is the chain
        postfix.insert(postfix.end(), length, {Kind::constant, 1});
        postfix.insert(postfix.end(), length, {Kind::plus, 0});
    } else {
        postfix.clear();
    }
    return postfix;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const Postfix postfix =
        arguments.size() == 3 ? chain(arguments[1], std::strtoull(arguments[2], nullptr, 10)) : Postfix{};
    if (postfix.empty()) {
        static_cast<void>(std::fputs("usage: depth_probe negation|left-additions|right-additions LENGTH\n", stderr));
        return 2;
    }
    const NodeTree tree(postfix);
    return std::printf("%d\n", tree.root().evaluate()) < 0 ? 1 : 0;
}
