// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace evaluate {

bool Output::put(std::string_view text)
{
    // The subtraction cannot wrap, since used never passes the buffer's size. Text that does not
    // fit sends the held bytes first, which keeps the order.
    if (buffer.size() - used < text.size()) {
        if (!flush()) {
            return false;
        }
        if (buffer.size() < text.size()) {
            return send(text);
        }
    }
    std::copy(text.begin(), text.end(), std::span(buffer).subspan(used).begin());
    used += text.size();
    return true;
}

bool Output::flush()
{
    // On failure used stays as it is, so total() still counts the held bytes and take() can still
    // hand them over.
    if (!send(std::span(buffer).first(used))) {
        return false;
    }
    used = 0;
    return true;
}

int writeAll(int descriptor, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A descriptor left non-blocking, as a terminal the prompt reads
            // may be, is waited on until it takes more.
            if (errno == EAGAIN) { // EWOULDBLOCK too, the same on Linux
                pollfd writable{descriptor, POLLOUT, 0};
                // Waits without limit; an interrupted wait just tries the write again.
                if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) {
                    continue;
                }
            }
            return errno;
        }
        // A write may take only part: after 300 of 1000 bytes the loop goes on with the last 700.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

bool Output::send(std::span<const char> rest)
{
    if (fd < 0) {
        // Once set, it stays set until take(), so a shorter piece cannot follow a dropped one and
        // leave a gap.
        tooMuch = tooMuch || rest.size() > keepLimit - kept.size();
        if (!tooMuch) {
            kept.insert(kept.end(), rest.begin(), rest.end());
        }
        return !tooMuch;
    }
    if (failure == 0) {
        failure = writeAll(fd, rest);
    }
    return failure == 0;
}

} // namespace evaluate

namespace evaluate {

std::vector<char> Output::take(std::size_t size)
{
    // With 100 bytes kept and 50 buffered, size 120 takes 20 from the buffer and size 80 none; the
    // inner min stops the subtraction from wrapping.
    const std::span<const char> held = std::span(buffer).first(std::min(used, size - std::min(size, kept.size())));
    kept.resize(std::min(size, kept.size()));
    kept.insert(kept.end(), held.begin(), held.end());
    tooMuch = false;
    used = 0;
    return std::exchange(kept, {});
}

} // namespace evaluate
