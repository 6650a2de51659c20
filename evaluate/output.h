// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_OUTPUT_H
#define EVALUATE_OUTPUT_H

// The command's standard output: values and drawings collect in a buffer and
// leave in few write(2) calls; the first failure is kept, and everything after
// it is dropped.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace evaluate {

// Writes the whole of BYTES to DESCRIPTOR, again after an interrupted call,
// and once a non-blocking one takes more; 0, or the error number of the
// write that failed.
int writeAll(int descriptor, std::span<const char> bytes);

class Output {
public:
    // Large, so that a system call is rare next to the work of a line.
    static constexpr std::size_t block = std::size_t{64} << 10;

    explicit Output(int descriptor) : fd(descriptor) {}
    // Kept in memory instead, up to LIMIT bytes, for a job whose output waits
    // its turn: more fails as a write would, with overflowed() set.
    struct Keep {
        std::size_t limit;
    };
    explicit Output(Keep keep) : fd(-1), keepLimit(keep.limit) {}

    // Appends VALUE in decimal and a newline; false once the output has failed.
    // Here, so that the call a line inlines into the caller.
    bool put(std::int32_t value)
    {
        if (buffer.size() - used < valueRoom && !flush()) {
            return false;
        }
        used += decimalLine(value, std::span(buffer).subspan(used).first<valueRoom>());
        return true;
    }
    // Appends TEXT; false once the output has failed.
    bool put(std::string_view text);
    // Writes out what is buffered; false, with the error kept, if that fails.
    bool flush();

    // The error number of the failure, or 0.
    [[nodiscard]] int error() const { return failure; }

    // Kept in memory: the bytes put so far, and whether more was put than the limit.
    [[nodiscard]] std::size_t total() const { return kept.size() + used; }
    [[nodiscard]] bool overflowed() const { return tooMuch; }
    // What was kept, the first SIZE bytes of it, leaving this output empty and sound.
    std::vector<char> take(std::size_t size);

private:
    // What a value's line may touch: the sign, then a fixed copy of digits.
    static constexpr std::size_t mostDigits = 10; // of 2147483648
    static constexpr std::size_t digitCopy = 16;
    static constexpr std::size_t valueRoom = 1 + digitCopy;

    // Writes VALUE and a newline at the start of OUT and returns their length.
    // Every value takes the same steps, with no branch on its digits, which
    // would mispredict on values of random length: ten digits are made two at
    // a time, the sign is written whether or not it stays, and the digits
    // after the leading zeros are copied in one piece of fixed size.
    static std::size_t decimalLine(std::int32_t value, std::span<char, valueRoom> out)
    {
        constexpr std::uint32_t ten = 10;
        constexpr std::uint32_t hundred = ten * ten;
        static constexpr auto powers = [] {
            std::array<std::uint32_t, mostDigits> power{};
            std::uint32_t next = 1;
            for (std::uint32_t& each : power) {
                each = std::exchange(next, next * ten);
            }
            return power;
        }();
        // The two digits of each number under a hundred.
        static constexpr auto pairs = [] {
            std::array<std::array<char, 2>, hundred> pair{};
            for (std::uint32_t number = 0; number < hundred; ++number) {
                pair.at(number) = {static_cast<char>('0' + number / ten), static_cast<char>('0' + number % ten)};
            }
            return pair;
        }();
        // log10 from log2, times 1233 / 4096, which is just over log10(2); one comparison corrects it.
        constexpr std::size_t log10Of2 = 1233;
        constexpr unsigned log10Shift = 12;
        const auto bits = static_cast<std::uint32_t>(value);
        const std::uint32_t negative = bits >> 31U;
        const std::uint32_t magnitude = (bits ^ (0U - negative)) + negative;
        const auto width =
            static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::digits - std::countl_zero(magnitude | 1U));
        const std::size_t rough = width * log10Of2 >> log10Shift;
        const std::size_t digits = rough + ((magnitude | 1U) >= powers.at(rough) ? 1 : 0);
        std::array<char, mostDigits + digitCopy> made{};
        std::uint32_t rest = magnitude;
        for (std::size_t pair = mostDigits / 2; pair-- > 0;) {
            const std::array<char, 2>& two = pairs.at(rest % hundred);
            made.at(2 * pair) = two[0];
            made.at(2 * pair + 1) = two[1];
            rest /= hundred;
        }
        out[0] = '-';
        std::copy_n(std::next(made.begin(), static_cast<std::ptrdiff_t>(mostDigits - digits)), digitCopy,
                    std::next(out.begin(), static_cast<std::ptrdiff_t>(negative)));
        out[negative + digits] = '\n';
        return negative + digits + 1;
    }

    // Writes REST out unless the output has failed; false, with the error kept, if that fails.
    bool send(std::span<const char> rest);

    int fd;
    std::vector<char> buffer = std::vector<char>(block);
    std::size_t used = 0;
    int failure = 0;
    std::size_t keepLimit = 0;
    std::vector<char> kept;
    bool tooMuch = false;
};

} // namespace evaluate

#endif
