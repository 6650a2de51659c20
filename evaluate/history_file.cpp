// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "history_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace evaluate {

namespace {

// A directory the environment names, used only when absolute, as the XDG
// base directory rules ask.
const char* absoluteDirectory(const char* variable)
{
    const char* const value = std::getenv(variable);
    return value != nullptr && std::string_view(value).starts_with('/') ? value : nullptr;
}

} // namespace

HistoryFile::HistoryFile()
{
    if (const char* const state = absoluteDirectory("XDG_STATE_HOME")) {
        path.assign(state);
    } else if (const char* const home = absoluteDirectory("HOME")) {
        path.assign(home).append("/.local/state");
    } else {
        static_cast<void>(std::fputs(
            "evaluate: no history file: neither XDG_STATE_HOME nor HOME is an absolute directory\n", stderr));
        return;
    }
    path.append("/evaluate/history");
}

void HistoryFile::load(History* history)
{
    if (path.empty()) {
        return;
    }
    // Opened first so that a missing file, a new history, is told from one
    // that cannot be read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno != ENOENT) {
            warn("read", std::strerror(errno));
        }
        return;
    }
    static_cast<void>(::close(descriptor));
    HistEvent event{};
    errno = 0;
    if (::history(history, &event, H_LOAD, path.c_str()) < 0) {
        warn("read", errno != 0 ? std::strerror(errno) : "not a history file");
    }
}

void HistoryFile::save(History* history)
{
    if (path.empty()) {
        return;
    }
    // Each directory on the way, as mkdir -p makes them; a failure shows
    // when the file cannot be opened.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        path[slash] = '\0';
        static_cast<void>(::mkdir(path.c_str(), S_IRWXU));
        path[slash] = '/';
    }
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        warn("write", std::strerror(errno));
        return;
    }
    std::FILE* const file = ::fdopen(descriptor, "w");
    if (file == nullptr) {
        warn("write", std::strerror(errno));
        static_cast<void>(::close(descriptor));
        return;
    }
    HistEvent event{};
    errno = 0;
    bool failed = ::history(history, &event, H_SAVE_FP, file) < 0 || std::ferror(file) != 0;
    int error = errno;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the file is fdopen's, closed here once.
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed) {
        warn("write", std::strerror(error != 0 ? error : EIO));
    }
}

void HistoryFile::warn(const char* doing, const char* problem)
{
    static_cast<void>(
        std::fprintf(stderr, "evaluate: cannot %s the history file %s: %s\n", doing, path.c_str(), problem));
    path.clear();
}

} // namespace evaluate
