// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_SAME_PARSE_H
#define SUPPORT_SAME_PARSE_H

// Test support: two parses of one text that must agree, compared on what
// every parse gives.

#include <expression-tree/parse.h>

#include <gtest/gtest.h>

namespace support {

// The same tree's value, size and height, or the same error at the same
// offset; true when both gave a tree, for a caller that compares more of it.
inline bool expectSameParse(const expression_tree::ParseResult& got, const expression_tree::ParseResult& expected)
{
    EXPECT_EQ(got.hasTree(), expected.hasTree());
    if (got.hasTree() != expected.hasTree()) {
        return false;
    }
    if (!expected) {
        EXPECT_EQ(got.error().offset, expected.error().offset);
        EXPECT_EQ(got.error().message, expected.error().message);
        return false;
    }
    EXPECT_EQ(got.tree().evaluate(), expected.tree().evaluate());
    EXPECT_EQ(got.tree().size(), expected.tree().size());
    EXPECT_EQ(got.tree().height(), expected.tree().height());
    return true;
}

} // namespace support

#endif
