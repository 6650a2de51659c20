// Decodes the input into a tree, evaluates it and checks it against the
// reference model. Any mismatch, trap or sanitizer report is a finding.

#include "tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Bounded so that a tree stays cheap to evaluate and its recursion shallow.
constexpr std::size_t maxNodes = 4096;
constexpr std::size_t maxHeight = 256;

constexpr std::int32_t edges[] = {
    0, 1, -1, 2, -2, 46341, 65536,
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max(),
};

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> input) : input(input) {}

    // Each byte's low three bits choose a token: an operator, a constant read
    // from the next four bytes, or an edge constant chosen by the other bits.
    // An operator that lacks operands, or would make the tree too tall, becomes
    // a constant instead. The tree is the last complete subtree decoded.
    Postfix decode()
    {
        while (!input.empty() && postfix.size() < maxNodes) {
            const std::uint8_t byte = next();
            switch (byte & 7U) {
            case 1: apply(Kind::negative, 1); break;
            case 2: apply(Kind::plus, 2); break;
            case 3: apply(Kind::minus, 2); break;
            case 4: apply(Kind::multiply, 2); break;
            case 5: apply(Kind::divide, 2); break;
            case 6:
            case 7: push(edges[(byte >> 3U) % std::size(edges)]); break;
            default: push(word()); break;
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

    std::int32_t word()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4 && !input.empty(); ++i) {
            bits = (bits << 8U) | next();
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
