// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "line_reader.h"

#include "uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include <unistd.h>

namespace evaluate {

namespace {

// Doubles what the buffer holds data in, keeping what it holds; false, with
// the buffer back at its first size and empty, when memory runs out.
bool grow(std::vector<char>& buffer)
{
    try {
        buffer.resize(2 * (buffer.size() - LineReader::spare) + LineReader::spare);
        return true;
    } catch (const std::bad_alloc&) {
        buffer = std::vector<char>(); // released first, so that the first size can be had again
        buffer.resize(LineReader::block + LineReader::spare);
        return false;
    }
}

} // namespace

void LineReader::shrink()
{
    const std::size_t left = filled - start;
    std::size_t size = block;
    while (size <= left) {
        size *= 2;
    }
    try {
        std::vector<char> smaller(size + spare);
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled), smaller.begin());
        buffer = std::move(smaller);
    } catch (const std::bad_alloc&) {
        shrinkable = false; // not tried again for each line of this block, each time in vain
        return;
    }
    filled = left;
    start = scanned = 0;
}

LineReader::Read LineReader::fill()
{
    const std::span<char> free = std::span(buffer).subspan(filled, buffer.size() - spare - filled);
    const ssize_t got = uninterrupted([&] { return ::read(fd, free.data(), free.size()); });
    if (got > 0) {
        filled += static_cast<std::size_t>(got);
        return Read::more;
    }
    if (got == 0) {
        return Read::end;
    }
    failure = errno;
    return Read::failed;
}

bool LineReader::makeRoom()
{
    shrinkable = true; // tried again with the next block
    if (skipping) {
        filled = scanned = 0;
    } else if (start > 0) {
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
        filled -= start;
        scanned -= start;
        start = 0;
    } else if (filled == buffer.size() - spare && !grow(buffer)) {
        skipping = true;
        filled = scanned = 0;
        return false;
    }
    return true;
}

} // namespace evaluate
