// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>

#include <unistd.h>

namespace evaluate {

bool Output::put(std::string_view text)
{
    if (buffer.size() - used < text.size()) {
        if (!flush()) {
            return false;
        }
        if (buffer.size() < text.size()) {
            return writeAll(text);
        }
    }
    std::copy(text.begin(), text.end(), std::span(buffer).subspan(used).begin());
    used += text.size();
    return true;
}

bool Output::flush()
{
    if (!writeAll(std::span(buffer).first(used))) {
        return false;
    }
    used = 0;
    return true;
}

bool Output::writeAll(std::span<const char> rest)
{
    if (failure != 0) {
        return false;
    }
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = errno;
            return false;
        }
        rest = rest.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace evaluate
