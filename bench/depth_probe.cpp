// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Evaluates one chain of the given kind and length and prints its value; a
// chain too tall for the stack ends the process with SIGSEGV (or a sanitizer's
// report). bench/depth.sh searches for the tallest chain that evaluates.
//
//   depth_probe [--thread-stack=BYTES] KIND LENGTH
//
// KIND is negation, or left- or right- followed by additions, subtractions,
// multiplications or divisions: the chain is the left or the right operand of
// each operator. With --thread-stack the evaluation runs on a new thread with a
// stack of BYTES instead of on the main thread.

#include "tree.h"

#include <pthread.h>

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

using namespace support;

namespace {

constexpr std::array<std::string_view, 2> sides = {"left-", "right-"};

// The chain NAME names, LENGTH operators tall: of the unary minus, or of a
// binary operator with the chain its left or its right operand. Each operator
// has its own evaluate, whose frame may differ, so the shared chains are
// rebuilt with each (over ones, every value stays defined).
std::optional<Postfix> chainOf(std::string_view name, std::size_t length)
{
    for (const Operator& row : operators) {
        std::optional<Chain> shape;
        if (row.arity == 1 && name == row.chain) {
            shape = Chain::negations;
        } else if (row.arity == 2 && name.starts_with(sides[0]) && name.substr(sides[0].size()) == row.chain) {
            shape = Chain::leftAdditions;
        } else if (row.arity == 2 && name.starts_with(sides[1]) && name.substr(sides[1].size()) == row.chain) {
            shape = Chain::rightAdditions;
        }
        if (shape) {
            Postfix postfix = chain(*shape, length);
            for (Token& token : postfix) {
                token.kind = token.kind == Kind::constant ? Kind::constant : row.kind;
            }
            return postfix;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> number(const char* text)
{
    if (text == nullptr || *text < '0' || *text > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

struct Evaluation {
    const ValueExp* root;
    std::int32_t value;
};

void* evaluateOnThread(void* argument)
{
    auto* evaluation = static_cast<Evaluation*>(argument);
    evaluation->value = evaluation->root->evaluate();
    return nullptr;
}

// The value, evaluated on a thread of STACK bytes; nullopt if no such thread can start.
std::optional<std::int32_t> evaluateWithStack(const ValueExp& root, std::size_t stack)
{
    Evaluation evaluation{&root, 0};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return std::nullopt;
    }
    pthread_t thread{};
    const bool started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
                         pthread_create(&thread, &attributes, evaluateOnThread, &evaluation) == 0;
    static_cast<void>(pthread_attr_destroy(&attributes));
    if (!started || pthread_join(thread, nullptr) != 0) {
        return std::nullopt;
    }
    return evaluation.value;
}

int usage()
{
    static_cast<void>(std::fputs("usage: depth_probe [--thread-stack=BYTES] KIND LENGTH\nkinds:", stderr));
    for (const Operator& row : operators) {
        const auto name = [&row](std::string_view side) {
            static_cast<void>(std::fprintf(stderr, " %.*s%.*s", static_cast<int>(side.size()), side.data(),
                                           static_cast<int>(row.chain.size()), row.chain.data()));
        };
        if (row.arity == 1) {
            name("");
        } else {
            name(sides[0]);
            name(sides[1]);
        }
    }
    static_cast<void>(std::fputs("\n", stderr));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr std::array<option, 2> options = {{{"thread-stack", required_argument, nullptr, 's'}, {}}};
    std::optional<std::size_t> threadStack;
    for (int option = 0; (option = getopt_long(argc, argv, "", options.data(), nullptr)) != -1;) {
        if (option != 's' || !(threadStack = number(optarg))) {
            return usage();
        }
    }
    const auto arguments = std::span(argv, static_cast<std::size_t>(argc)).subspan(static_cast<std::size_t>(optind));
    if (arguments.size() != 2) {
        return usage();
    }
    const std::optional<std::size_t> length = number(arguments[1]);
    const std::optional<Postfix> postfix = length ? chainOf(arguments[0], *length) : std::nullopt;
    if (!postfix) {
        return usage();
    }

    const NodeTree tree(*postfix);
    const std::optional<std::int32_t> value =
        threadStack ? evaluateWithStack(tree.root(), *threadStack) : tree.root().evaluate();
    if (!value) {
        static_cast<void>(std::fputs("depth_probe: cannot start a thread with that stack\n", stderr));
        return 1;
    }
    return std::printf("%d\n", *value) < 0 ? 1 : 0;
}
