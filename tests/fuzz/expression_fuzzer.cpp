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

namespace {

// Bounded so that a tree stays cheap to evaluate and its recursion shallow.
constexpr std::size_t maxNodes = 4096;
constexpr std::size_t maxHeight = 256;

// What a byte's low bits ask for; the other bits pick an edge constant.
enum Code : std::uint8_t { word, negative, plus, minus, multiply, divide, edge, otherEdge };
constexpr unsigned codeBits = 3;
constexpr unsigned codeMask = (1U << codeBits) - 1;
constexpr unsigned byteBits = 8;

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
            switch (byte & codeMask) {
            case Code::word: push(readWord()); break;
            case Code::negative: apply(Kind::negative, 1); break;
            case Code::plus: apply(Kind::plus, 2); break;
            case Code::minus: apply(Kind::minus, 2); break;
            case Code::multiply: apply(Kind::multiply, 2); break;
            case Code::divide: apply(Kind::divide, 2); break;
            case Code::edge:
            case Code::otherEdge: push(edgeValues.at((byte >> codeBits) % edgeValues.size())); break;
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
