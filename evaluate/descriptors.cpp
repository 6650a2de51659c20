// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "descriptors.h"

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace evaluate {

// Keeps a descriptor off 0 to 2 by duplicating a low one at 3 or above; wakePipe passes both pipe
// ends through it.
int aboveStandard(int descriptor)
{
    if (descriptor < 0 || descriptor > STDERR_FILENO) {
        return descriptor;
    }
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // Closed even when the copy failed, so -1 leaves nothing open.
    static_cast<void>(::close(descriptor));
    return moved;
}

std::array<int, 2> wakePipe()
{
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return {-1, -1};
    }
    // A moved end stays non-blocking: the copy shares its file status flags.
    for (int& end : ends) {
        end = aboveStandard(end);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        // One end may have survived the other's failure.
        for (const int end : ends) {
            if (end >= 0) {
                static_cast<void>(::close(end));
            }
        }
        return {-1, -1};
    }
    return ends;
}

} // namespace evaluate
