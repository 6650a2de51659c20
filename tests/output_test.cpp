// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The evaluate command's output buffer: values in decimal, text of any
// length, and a failure kept.

#include "output.h"
#include "process.h"
#include "tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>

using namespace support;

namespace {

using evaluate::Output;

// Every length of value, each side of every power of ten, the edges, and random values.
std::vector<std::int32_t> values()
{
    std::vector<std::int32_t> all(edgeValues.begin(), edgeValues.end());
    // The 64-bit counter lets the last step reach 10,000,000,000 and end the loop, where 32 bits
    // would overflow. The highest neighbour, 1,000,000,001, still fits the cast.
    for (std::int64_t power = 1; power <= std::numeric_limits<std::int32_t>::max(); power *= 10) {
        for (const std::int64_t near : {power - 1, power, power + 1}) {
            all.push_back(static_cast<std::int32_t>(near));
            all.push_back(static_cast<std::int32_t>(-near));
        }
    }
    std::mt19937 random(20261220);
    for (int i = 0; i < 100'000; ++i) {
        // As many of each length as of any other.
        std::int64_t bound = 10;
        // The length is drawn once, in the initialiser, and the loop then multiplies digits - 1
        // times: a draw of 3 gives a bound of 1000, so values from -999 to 999.
        for (int digits = std::uniform_int_distribution<int>(1, 10)(random); digits > 1; --digits) {
            bound *= 10;
        }
        // Ten digits give 9,999,999,999, which must be capped before the cast.
        const auto most =
            static_cast<std::int32_t>(std::min<std::int64_t>(bound - 1, std::numeric_limits<std::int32_t>::max()));
        all.push_back(std::uniform_int_distribution<std::int32_t>(-most, most)(random));
    }
    // The symmetric ranges above stop at -2147483647, one short of the minimum.
    all.push_back(std::numeric_limits<std::int32_t>::min());
    return all;
}

TEST(Output, WritesEachValueInDecimalOnALineOfItsOwn)
{
    const process::Fd file = process::temporaryFile();
    std::string expected;
    {
        Output output(file.get());
        for (const std::int32_t value : values()) {
            ASSERT_TRUE(output.put(value));
            expected += std::to_string(value) + "\n";
        }
        // Values may still be buffered, so the flush has to come before the file is read back.
        ASSERT_TRUE(output.flush());
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, each over 100,000
    // lines.
    EXPECT_TRUE(process::fileContents(file.get()) == expected);
}

TEST(Output, WritesTextLongerThanItsBuffer)
{
    const process::Fd file = process::temporaryFile();
    const std::string longer(3 * Output::block + 5, 'x');
    Output output(file.get());
    // A short value goes first so that the long text meets a buffer already in use.
    ASSERT_TRUE(output.put(std::int32_t{-7}));
    ASSERT_TRUE(output.put(longer));
    ASSERT_TRUE(output.put("end\n"));
    ASSERT_TRUE(output.flush());
    EXPECT_TRUE(process::fileContents(file.get()) == "-7\n" + longer + "end\n");
}

TEST(Output, KeepsItsFirstFailure)
{
    // Opening /dev/full succeeds; it is writes to it that fail, with ENOSPC.
    const process::Fd full(process::checkCall(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full"));
    Output output(full.get());
    EXPECT_TRUE(output.put(std::int32_t{1})); // buffered
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(output.error(), ENOSPC);
    EXPECT_FALSE(output.put(std::string(2 * Output::block, 'x')));
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(output.error(), ENOSPC);
}

} // namespace
