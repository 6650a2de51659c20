// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_HISTORY_FILE_H
#define EVALUATE_HISTORY_FILE_H

// Where the prompt's history is kept between runs, and its reading and
// writing: $XDG_STATE_HOME/evaluate/history, by default under
// ~/.local/state. A file that cannot be read or written costs one line on
// standard error, never the session: the history is then kept in memory only.

#include <string>

#include <histedit.h>

namespace evaluate {

class HistoryFile {
public:
    // The file the environment names; with neither XDG_STATE_HOME nor HOME
    // usable, none, which is said once.
    HistoryFile();

    // Reads the file into HISTORY. A file that does not exist yet is an empty
    // history; one that cannot be read is never written either, so that it
    // is not lost.
    void load(History* history);
    // Writes HISTORY to the file, created readable and writable by its owner
    // alone, with its directories; after the first failure, it stops trying.
    void save(History* history);

private:
    void warn(const char* doing, const char* problem);

    std::string path; // empty once nothing is to be read or written
};

} // namespace evaluate

#endif
