// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_OUTPUT_H
#define EVALUATE_OUTPUT_H

// The command's standard output: values and drawings collect in a buffer and
// leave in few write(2) calls; the first failure is kept, and everything after
// it is dropped.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace evaluate {

class Output {
public:
    // Large, so that a system call is rare next to the work of a line.
    static constexpr std::size_t block = std::size_t{64} << 10;

    explicit Output(int descriptor) : fd(descriptor) {}

    // Appends VALUE in decimal and a newline; false once the output has failed.
    // Here, so that the call a line inlines into the caller.
    bool put(std::int32_t value)
    {
        if (buffer.size() - used < longestValue && !flush()) {
            return false;
        }
        const std::span<char> free = std::span(buffer).subspan(used);
        // The space was checked, so the conversion cannot fail.
        const char* const end = std::to_chars(free.data(), std::to_address(free.end()), value).ptr;
        const auto length = static_cast<std::size_t>(end - free.data());
        free[length] = '\n';
        used += length + 1;
        return true;
    }
    // Appends TEXT; false once the output has failed.
    bool put(std::string_view text);
    // Writes out what is buffered; false, with the error kept, if that fails.
    bool flush();

    // The error number of the failure, or 0.
    [[nodiscard]] int error() const { return failure; }

private:
    // "-2147483648" and the newline.
    static constexpr std::size_t longestValue = 12;

    bool writeAll(std::span<const char> rest);

    int fd;
    std::vector<char> buffer = std::vector<char>(block);
    std::size_t used = 0;
    int failure = 0;
};

} // namespace evaluate

#endif
