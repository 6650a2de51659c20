// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "history_file.h"

#include "output.h"
#include "uninterrupted.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace evaluate {

namespace {

constexpr std::string_view cookie = "_HiStOrY_V2_\n";
// An escape takes at most four bytes for one ("\040", libedit's "\M-^A").
constexpr std::size_t longestWritten = 4 * HistoryFile::longestLine;
// Read from the end of a larger file: what the lines kept take at their
// longest, so that none is lost, and little time to read.
constexpr std::size_t mostRead = HistoryFile::lines * (longestWritten + 1);
// The file is trimmed once it holds this many times the lines kept.
constexpr std::size_t grownPast = 2;

constexpr const char* notRegular = "not a regular file";
constexpr const char* notHistory = "not a history file";

// A directory the environment names, used only when absolute, as the XDG
// base directory rules ask.
const char* absoluteDirectory(const char* value)
{
    return value != nullptr && std::string_view(value).starts_with('/') ? value : nullptr;
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            static_cast<void>(::close(fd));
        }
    }

    [[nodiscard]] int get() const { return fd; }
    // Closes it: 0, or the error number.
    int close() { return ::close(std::exchange(fd, -1)) == 0 ? 0 : errno; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

// 0 when a file may grow to SIZE bytes, or else EFBIG: a write past the
// file-size limit would end the program by SIGXFSZ, where a failure of the
// history is only told, and would leave a line cut short.
int fits(off_t size)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        static_cast<rlim_t>(size) <= limit.rlim_cur) {
        return 0;
    }
    return EFBIG;
}

bool sameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// An entry as a line of the file: printable ASCII and bytes beyond ASCII as
// they are, the rest as three octal digits, which every reader of the format
// decodes.
void encode(std::string_view entry, std::string& line)
{
    constexpr unsigned char delete_ = 0177;
    constexpr unsigned char ascii = 0200;
    constexpr unsigned digit = 3; // bits
    constexpr unsigned lowDigit = 07;
    for (const char character : entry) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte > ' ' && byte < delete_ && byte != '\\') || byte >= ascii) {
            line.push_back(character);
        } else {
            line.push_back('\\');
            line.push_back(static_cast<char>('0' + (byte >> (2 * digit))));
            line.push_back(static_cast<char>('0' + ((byte >> digit) & lowDigit)));
            line.push_back(static_cast<char>('0' + (byte & lowDigit)));
        }
    }
}

// The escape after a backslash at the start of REST, as strunvis(3) reads
// it, onto ENTRY: the bytes it takes, or 0 when it is not well formed.
std::size_t unescape(std::string_view rest, std::string& entry)
{
    constexpr unsigned meta = 0200;
    constexpr std::size_t octalDigits = 3;
    constexpr unsigned octal = 8;
    const auto control = [](char character) {
        constexpr unsigned bits = 037;
        return character == '?' ? '\177' : static_cast<char>(static_cast<unsigned char>(character) & bits);
    };
    const auto push = [&entry](char character, unsigned high) {
        entry.push_back(static_cast<char>(static_cast<unsigned char>(character) | high));
    };
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < octalDigits && digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '7') {
        value = value * octal + static_cast<unsigned>(rest[digits++] - '0');
    }
    if (digits > 0) {
        push(static_cast<char>(value & (meta | (meta - 1))), 0);
        return digits;
    }
    const std::string_view meant = rest.substr(0, 3);
    if (meant.size() == 3 && meant.starts_with("M-")) {
        push(meant[2], meta);
        return 3;
    }
    if (meant.size() == 3 && meant.starts_with("M^")) {
        push(control(meant[2]), meta);
        return 3;
    }
    if (meant.size() >= 2 && meant[0] == '^') {
        push(control(meant[1]), 0);
        return 2;
    }
    if (meant.starts_with('$')) {
        return 1; // stands for nothing
    }
    // The one-letter escapes, each followed by what it stands for.
    constexpr std::string_view letters = "\\\\n\nr\rb\ba\av\vt\tf\fs E\033";
    for (std::size_t letter = 0; !meant.empty() && letter < letters.size(); letter += 2) {
        if (letters[letter] == meant[0]) {
            push(letters[letter + 1], 0);
            return 1;
        }
    }
    return 0;
}

// A line of the file as its entry: false for one that is not well formed.
bool decode(std::string_view line, std::string& entry)
{
    entry.clear();
    while (!line.empty()) {
        const std::size_t backslash = line.find('\\');
        entry.append(line.substr(0, backslash));
        if (backslash == std::string_view::npos) {
            break;
        }
        const std::size_t taken = unescape(line.substr(backslash + 1), entry);
        if (taken == 0) {
            return false;
        }
        line.remove_prefix(backslash + 1 + taken);
    }
    // As kept: a string of C, up to a null byte.
    entry.resize(std::min(entry.size(), entry.find('\0')));
    return true;
}

// What the file on a descriptor holds, as far as it is read.
struct Contents {
    std::optional<HistoryFile::Failure> failure;
    std::string bytes;
    std::vector<std::string_view> last; // the last lines, oldest first, as written
    std::size_t lines = 0;              // in the bytes read
    bool whole = true;                  // read from its start
};

int readAt(int descriptor, std::span<char> into, off_t offset, std::size_t& got)
{
    got = 0;
    while (got < into.size()) {
        const ssize_t length = uninterrupted([&] {
            return ::pread(descriptor, std::next(into.data(), static_cast<std::ptrdiff_t>(got)), into.size() - got,
                           offset + static_cast<off_t>(got));
        });
        if (length < 0) {
            return errno;
        }
        if (length == 0) {
            break;
        }
        got += static_cast<std::size_t>(length);
    }
    return 0;
}

// Only a regular file is read; of a large one, only the end. Its first line
// must be the format's.
Contents readFile(int descriptor, HistoryStep step)
{
    Contents contents;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        contents.failure = HistoryFile::Failure{step, errno, nullptr};
        return contents;
    }
    if (!S_ISREG(status.st_mode)) {
        contents.failure = HistoryFile::Failure{step, 0, notRegular};
        return contents;
    }
    std::array<char, cookie.size()> head{};
    std::size_t got = 0;
    if (const int error = readAt(descriptor, head, 0, got); error != 0) {
        contents.failure = HistoryFile::Failure{step, error, nullptr};
        return contents;
    }
    if (got == 0) {
        return contents; // empty: an empty history
    }
    if (std::string_view(head.data(), got) != cookie) {
        contents.failure = HistoryFile::Failure{step, 0, notHistory};
        return contents;
    }
    // From the byte before, so that a line that starts where the reading does is whole.
    const std::size_t size = std::max(static_cast<std::size_t>(status.st_size), cookie.size());
    const std::size_t from = size > cookie.size() + mostRead ? size - mostRead - 1 : cookie.size();
    contents.whole = from == cookie.size();
    contents.bytes.resize(size - from);
    if (const int error = readAt(descriptor, contents.bytes, static_cast<off_t>(from), got); error != 0) {
        contents.failure = HistoryFile::Failure{step, error, nullptr};
        return contents;
    }
    contents.bytes.resize(got);
    std::string_view text(contents.bytes);
    if (!contents.whole) {
        text.remove_prefix(std::min(text.size(), text.find('\n') + 1));
    }
    // A last line without its newline is being written, or was cut: not an entry.
    text = text.substr(0, text.rfind('\n') + 1);
    contents.lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    while (!text.empty() && contents.last.size() < HistoryFile::lines) {
        text.remove_suffix(1);
        const std::size_t start = text.rfind('\n') + 1; // 0 past the first
        const std::string_view line = text.substr(start);
        text.remove_suffix(line.size());
        if (!line.empty() && line.size() <= longestWritten) {
            contents.last.push_back(line);
        }
    }
    std::reverse(contents.last.begin(), contents.last.end());
    return contents;
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.empty() ? "/" : path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

HistoryFile::HistoryFile(const char* stateHome, const char* home)
{
    const char* const state = absoluteDirectory(stateHome);
    const char* const homeDirectory = absoluteDirectory(home);
    for (const char* base : {state, homeDirectory}) {
        if (base != nullptr) {
            std::string& added = bases.emplace_back(base);
            added.resize(added.find_last_not_of('/') + 1); // "/" becomes ""
        }
    }
    if (state != nullptr) {
        file.assign(state);
    } else if (homeDirectory != nullptr) {
        file.assign(homeDirectory).append("/.local/state");
    } else {
        return;
    }
    file.append("/evaluate/history");
}

std::optional<HistoryFile::Failure> HistoryFile::load(std::vector<std::string>& loaded)
{
    if (!usable || file.empty()) {
        return std::nullopt;
    }
    // O_NONBLOCK, so that opening a FIFO does not wait for a writer.
    Descriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    bool whole = true;
    if (descriptor.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt; // a new history
        }
        return stop({HistoryStep::reading, errno, nullptr});
    }
    try {
        const Contents contents = readFile(descriptor.get(), HistoryStep::reading);
        if (contents.failure) {
            return stop(*contents.failure);
        }
        std::string entry;
        for (const std::string_view line : contents.last) {
            if (decode(line, entry) && !entry.empty()) {
                loaded.push_back(entry);
            }
        }
        entries = contents.lines;
        whole = contents.whole;
    } catch (const std::bad_alloc&) {
        loaded = {};
        return stop({HistoryStep::reading, ENOMEM, nullptr});
    }
    if (!whole || entries > grownPast * lines) {
        static_cast<void>(descriptor.close());
        return trim();
    }
    return std::nullopt;
}

std::optional<HistoryFile::Failure> HistoryFile::append(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    if (!usable || file.empty() || line.empty()) {
        return std::nullopt;
    }
    int opened = -1;
    if (const std::optional<Failure> failure = openForAppending(opened)) {
        return stop(*failure);
    }
    Descriptor descriptor(opened);
    // Appends are one at a time, under the lock openForAppending took, so
    // that the size is where this one starts.
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        return stop({HistoryStep::writing, errno, nullptr});
    }
    // After a line cut short, by a program that wrote the file otherwise.
    std::array<char, 1> last{};
    std::size_t got = 0;
    if (status.st_size > 0) {
        if (const int error = readAt(descriptor.get(), last, status.st_size - 1, got); error != 0) {
            return stop({HistoryStep::writing, error, nullptr});
        }
    }
    std::string text;
    try {
        if (status.st_size == 0) {
            text = cookie;
        } else if (got == 1 && last[0] != '\n') {
            text.push_back('\n');
        }
        encode(line, text);
        text.push_back('\n');
    } catch (const std::bad_alloc&) {
        return stop({HistoryStep::writing, ENOMEM, nullptr});
    }
    if (const int error = fits(status.st_size + static_cast<off_t>(text.size())); error != 0) {
        return stop({HistoryStep::writing, error, nullptr});
    }
    if (const int error = writeAll(descriptor.get(), text); error != 0) {
        // What was written of it goes, so that no line is left cut.
        static_cast<void>(uninterrupted([&] { return ::ftruncate(descriptor.get(), status.st_size); }));
        return stop({HistoryStep::writing, error, nullptr});
    }
    if (const int error = descriptor.close(); error != 0 && error != EINTR) {
        return stop({HistoryStep::writing, error, nullptr});
    }
    if (++entries > grownPast * lines && trimmable) {
        return trim();
    }
    return std::nullopt;
}

std::optional<HistoryFile::Failure> HistoryFile::stop(Failure failure)
{
    usable = false;
    return failure;
}

// Under an existing base, never the base itself or above it: HOME=/nonexistent makes nothing.
bool HistoryFile::mayMake(std::string_view directory) const
{
    return std::any_of(bases.begin(), bases.end(), [directory](const std::string& base) {
        return directory.size() > base.size() && directory.starts_with(base) && directory[base.size()] == '/' &&
               isDirectory(base);
    });
}

// Each missing directory on the way that may be made, as mkdir -p makes them: 0, or the error number.
int HistoryFile::makeDirectories() const
{
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        const std::string directory = file.substr(0, slash);
        if (mayMake(directory) && ::mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// The file, created if need be, locked against a trim, and still the one the
// path names: a trim in another session may have renamed a copy over it.
std::optional<HistoryFile::Failure> HistoryFile::openForAppending(int& opened) const
{
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        // O_NONBLOCK, so that opening a FIFO does not wait for a reader.
        const auto openFile = [this] {
            return ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
        };
        int descriptor = uninterrupted(openFile);
        if (descriptor < 0 && errno == ENOENT) {
            if (const int error = makeDirectories(); error != 0) {
                return Failure{HistoryStep::writing, error, nullptr};
            }
            descriptor = uninterrupted(openFile);
        }
        if (descriptor < 0) {
            return Failure{HistoryStep::writing, errno, nullptr};
        }
        Descriptor owned(descriptor);
        // Best effort: without locks, as on some network file systems, a trim may lose a line.
        static_cast<void>(uninterrupted([descriptor] { return ::flock(descriptor, LOCK_EX); }));
        struct stat status {};
        struct stat named {};
        if (::fstat(descriptor, &status) != 0) {
            return Failure{HistoryStep::writing, errno, nullptr};
        }
        if (!S_ISREG(status.st_mode)) {
            return Failure{HistoryStep::writing, 0, notRegular};
        }
        if (attempt == attempts || (::stat(file.c_str(), &named) == 0 && sameFile(status, named))) {
            opened = owned.release();
            return std::nullopt;
        }
    }
}

// A copy of the last lines beside the file the path names (through any
// symbolic link), readable and writable by its owner alone, renamed over it;
// on any failure, the file stays as it was. One whose copy cannot be made,
// in a directory that cannot be written, say, is still appended to.
std::optional<HistoryFile::Failure> HistoryFile::trim()
{
    Descriptor current(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (current.get() < 0) {
        return stop({HistoryStep::writing, errno, nullptr});
    }
    // Appends in other sessions wait until the copy is in place.
    static_cast<void>(uninterrupted([&current] { return ::flock(current.get(), LOCK_EX); }));
    struct stat status {};
    struct stat named {};
    if (::fstat(current.get(), &status) != 0 || ::stat(file.c_str(), &named) != 0) {
        return stop({HistoryStep::writing, errno, nullptr});
    }
    if (!sameFile(status, named)) {
        entries = lines; // another session trimmed it first
        return std::nullopt;
    }
    std::optional<Failure> failure;
    try {
        const Contents contents = readFile(current.get(), HistoryStep::writing);
        if (contents.failure) {
            return stop(*contents.failure);
        }
        failure = writeCopy(contents.last, status);
        if (!failure) {
            entries = contents.last.size();
        }
    } catch (const std::bad_alloc&) {
        failure = Failure{HistoryStep::trimming, ENOMEM, nullptr};
    }
    if (failure) {
        trimmable = false;
    }
    return failure;
}

// The copy of the lines LAST, of a file of STATUS, renamed over it.
std::optional<HistoryFile::Failure> HistoryFile::writeCopy(const std::vector<std::string_view>& last,
                                                           const struct stat& status)
{
    const auto failed = [](int error) { return Failure{HistoryStep::trimming, error, nullptr}; };
    // realpath, not std::filesystem: that library doubles a static program's start-up relocations.
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(file.c_str(), resolved.data()) == nullptr) {
        return failed(errno);
    }
    const std::string real(resolved.data());
    std::string copyName = real + ".XXXXXX"; // beside the file a link names
    std::string text(cookie);
    for (const std::string_view line : last) {
        text.append(line).push_back('\n');
    }
    Descriptor copy(::mkostemp(copyName.data(), O_CLOEXEC));
    if (copy.get() < 0) {
        return failed(errno);
    }
    int error = ::fchmod(copy.get(), S_IRUSR | S_IWUSR) != 0 ? errno : 0;
    // Root trimming another's file keeps it theirs.
    if (error == 0 && (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) &&
        ::fchown(copy.get(), status.st_uid, status.st_gid) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = fits(static_cast<off_t>(text.size()));
    }
    if (error == 0) {
        error = writeAll(copy.get(), text);
    }
    if (error == 0 && ::fsync(copy.get()) != 0) {
        error = errno;
    }
    if (const int closed = copy.close(); error == 0) {
        error = closed;
    }
    if (error == 0 && ::rename(copyName.c_str(), real.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        static_cast<void>(::unlink(copyName.c_str()));
        return failed(error);
    }
    return std::nullopt;
}

} // namespace evaluate
