// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Decodes the input into a tree, evaluates it and checks it against the
// reference model. Any mismatch, trap or sanitizer report is a finding.

#include "tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using namespace support;

namespace {

// Bounded so that a tree stays cheap to evaluate and its recursion shallow.
constexpr std::size_t maxNodes = 4096;
constexpr std::size_t maxHeight = 256;

// What a byte's low bits ask for: 0 a constant read from the next four bytes,
// 1 and on each operator of the table in turn, and the codes after them an
// edge constant, which the other bits pick.
constexpr unsigned codeBits = 3;
constexpr unsigned codeMask = (1U << codeBits) - 1;
constexpr unsigned byteBits = 8;
static_assert(operators.size() < codeMask, "a code for a word, each operator, and an edge constant");

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> input) : input(input) {}

    // Each byte's low bits choose a token: an operator, a constant read from
    // the next four bytes (big-endian), or an edge constant.
    // An operator that lacks operands, or would make the tree too tall, becomes
    // a constant instead. The tree is the last complete subtree decoded.
    Postfix decode()
    {
        while (!input.empty() && postfix.size() < maxNodes) {
            const std::uint8_t byte = next();
            const std::size_t code = byte & codeMask;
            if (code == 0) {
                push(readWord());
            } else if (code <= operators.size()) {
                apply(operators.at(code - 1).kind, operators.at(code - 1).arity);
            } else {
                push(edgeValues.at((byte >> codeBits) % edgeValues.size()));
            }
        }
        if (subtrees.empty()) {
            push(0);
        }
        postfix.erase(postfix.begin(), postfix.begin() + static_cast<std::ptrdiff_t>(subtrees.back().start));
        return postfix;
    }

private:
    std::uint8_t next()
    {
        const std::uint8_t byte = input.front();
        input = input.subspan(1);
        return byte;
    }

    std::int32_t readWord()
    {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < sizeof bits && !input.empty(); ++i) {
            bits = (bits << byteBits) | next();
        }
        return static_cast<std::int32_t>(bits);
    }

    void push(std::int32_t value)
    {
        subtrees.push_back({postfix.size(), 1});
        postfix.push_back({Kind::constant, value});
    }

    void apply(Kind kind, std::size_t arity)
    {
        if (subtrees.size() < arity) {
            push(1);
            return;
        }
        const auto operands = subtrees.end() - static_cast<std::ptrdiff_t>(arity);
        const Subtree combined{operands->start, 1 + std::max(operands->height, subtrees.back().height)};
        if (combined.height > maxHeight) {
            push(-1);
            return;
        }
        subtrees.erase(operands, subtrees.end());
        subtrees.push_back(combined);
        postfix.push_back({kind, 0});
    }

    struct Subtree {
        std::size_t start; // of its tokens in the postfix sequence
        std::size_t height;
    };

    std::span<const std::uint8_t> input;
    Postfix postfix;
    std::vector<Subtree> subtrees; // not yet taken as operands, in order
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Postfix postfix = Decoder({data, size}).decode();
    const NodeTree tree(postfix);
    if (tree.root().evaluate() != referenceValue(postfix)) {
        std::abort();
    }
    return 0;
}
