// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_HISTORY_FILE_H
#define EVALUATE_HISTORY_FILE_H

// Where the prompt's history is kept between runs, and its reading and
// writing: $XDG_STATE_HOME/evaluate/history, by default under
// ~/.local/state. Each line is appended as it is entered, in one write, so
// that sessions at once all keep theirs; the file is cut back to the last
// lines by a trimmed copy renamed over it, once it holds well more than them.
// A failure leaves the file as it was and is told to the caller, and the file
// is then left alone for the rest of the run; but for a trimmed copy that
// cannot be made, after which lines are still appended, untrimmed.
//
// The format is libedit's: a first line "_HiStOrY_V2_", then a line for each
// entry, oldest first, with blanks, backslashes and control characters
// written as backslash escapes (strvis(3)), so that an entry holding a
// newline is still one line.

#include "messages.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace evaluate {

class HistoryFile {
public:
    // Lines kept, and the longest kept: a pasted line of megabytes is
    // evaluated, but not kept.
    static constexpr std::size_t lines = 1000;
    static constexpr std::size_t longestLine = 4096;

    // Why the file is no longer used, or, after a trim, no longer trimmed.
    struct Failure {
        HistoryStep step;
        int error;          // an error number, or 0 with a reason:
        const char* reason; // not a history file, not a regular file
    };

    // The file under STATE_HOME (XDG_STATE_HOME) or HOME, either of which
    // may be null; used only when absolute, as the XDG base directory rules
    // ask. With neither, there is none.
    HistoryFile(const char* stateHome, const char* home);

    [[nodiscard]] bool located() const { return !file.empty(); }
    [[nodiscard]] const std::string& path() const { return file; }

    // The last lines of the file, oldest first, into LOADED. A file that does
    // not exist yet, or is empty, is an empty history. Only a regular file is
    // read, and only its last bytes when it is large; a line too long to be
    // one written here is skipped. A file that cannot be read is never
    // written either, so that it is not lost.
    [[nodiscard]] std::optional<Failure> load(std::vector<std::string>& loaded);
    // Appends LINE (up to a null byte, as an entry is kept), creating the
    // file readable and writable by its owner alone, with its missing
    // directories below an existing STATE_HOME or HOME.
    [[nodiscard]] std::optional<Failure> append(std::string_view line);

private:
    std::optional<Failure> stop(Failure failure);
    [[nodiscard]] bool mayMake(std::string_view directory) const;
    [[nodiscard]] int makeDirectories() const;
    std::optional<Failure> openForAppending(int& opened) const;
    std::optional<Failure> trim();
    std::optional<Failure> writeCopy(const std::vector<std::string_view>& last, const struct stat& status);

    std::string file;               // empty when none is located
    std::vector<std::string> bases; // existing directories under which directories may be made
    std::size_t entries = 0;        // lines the file holds, as far as this run knows
    bool usable = true;
    bool trimmable = true;
};

} // namespace evaluate

#endif
