// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The prompt's history file, driven directly: its format, read and written
// as libedit reads and writes it, appends from several writers, the trim to
// the lines kept, and the files it must not read or make.

#include "history_file.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace process = support::process;
using evaluate::HistoryFile;

// Runs HistoryFile against real files below a temporary directory that the fixture owns. A test
// puts raw bytes in place through write(), a stream or libedit, or starts with no file at all,
// then calls load and append and compares the decoded entries, the bytes left on disk, or both.
// Loading can rewrite the file as well as read it, so the order of load() and contents() within a
// test is part of what it checks. Expected sizes are derived from HistoryFile::lines and
// HistoryFile::longestLine and follow a change of either.
constexpr std::string_view cookie = "_HiStOrY_V2_\n";

// Entries that are no plain line: blanks, escapes, control characters, bytes beyond ASCII.
std::vector<std::string> awkwardEntries()
{
    // Some entries look like the format itself: "\040 as typed" must come back as those characters
    // and not as a blank, and the last entry spells the file's first line without its newline.
    return {
        "6 * 7",
        "a\\b",
        "\\040 as typed",
        "ends in a backslash\\",
        "tab\tand\rreturn",
        "new\nline",
        std::string("\x01\x1b\x7f", 3),
        "7 \xe2\x88\x92 2",
        "\xff\x80\xc0",
        "_HiStOrY_V2_",
    };
}

// GoogleTest makes a new fixture for each test, so each has a directory of its own. Only that
// directory exists at first: the state directory and those below it appear once write(), a test or
// an append makes them.
class HistoryFileTest : public testing::Test {
protected:
    [[nodiscard]] const fs::path& directory() const { return temporary.path(); }
    [[nodiscard]] fs::path state() const { return directory() / "state"; }
    [[nodiscard]] fs::path path() const { return state() / "evaluate" / "history"; }
    // The first argument is the state directory, the second the home directory that is used when
    // the first is null.
    [[nodiscard]] HistoryFile history() const { return {state().c_str(), directory().c_str()}; }

    void write(const std::string& text) const
    {
        fs::create_directories(path().parent_path());
        // Replaces what the file held. The unnamed stream closes at the end of the statement, so
        // the bytes are in the file before a test loads it.
        std::ofstream(path(), std::ios::binary) << text;
    }
    [[nodiscard]] std::string contents() const { return contentsOf(path()); }
    // Takes the file as an argument so that a test can also read the target of a symbolic link. A
    // file that cannot be opened reads as empty.
    static std::string contentsOf(const fs::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    // What a new run loads, or the failure.
    [[nodiscard]] std::vector<std::string> load() const
    {
        // A new object each time, so the entries come from the disk and not from what an earlier
        // object remembers. The load may also trim the file.
        HistoryFile file = history();
        std::vector<std::string> loaded;
        const std::optional<HistoryFile::Failure> failure = file.load(loaded);
        // The message is evaluated only if the expectation fails, that is when there is a failure
        // to dereference. Its reason may be null, which a stream must not be given.
        EXPECT_FALSE(failure) << failure->error << ' ' << (failure->reason != nullptr ? failure->reason : "");
        return loaded;
    }

private:
    process::TemporaryDirectory temporary{"history-file-test"};
};

// Lines numbered from FIRST to LAST, one a line of the file.
std::string numbered(std::size_t first, std::size_t last)
{
    std::string text;
    for (std::size_t number = first; number <= last; ++number) {
        text.append(std::to_string(number)).append("+0\n");
    }
    return text;
}

// The entries that numbered() writes for the same range, both ends included: 1 to 3 gives "1+0",
// "2+0" and "3+0". No character in them needs an escape, so a line of the file and its entry are
// the same text.
std::vector<std::string> numberedEntries(std::size_t first, std::size_t last)
{
    std::vector<std::string> entries;
    for (std::size_t number = first; number <= last; ++number) {
        entries.push_back(std::to_string(number) + "+0");
    }
    return entries;
}

// libedit's own reading and writing of the file, as the prompt used them before it appended.
class Libedit {
public:
    Libedit() : history(::history_init())
    {
        HistEvent event{};
        // libedit drops the oldest entries beyond this size, so it has to be set before any are
        // entered or loaded.
        static_cast<void>(::history(history, &event, H_SETSIZE, static_cast<int>(HistoryFile::lines)));
    }
    // The handle has one owner: a copy would end the same history twice.
    Libedit(const Libedit&) = delete;
    Libedit& operator=(const Libedit&) = delete;
    Libedit(Libedit&&) = delete;
    Libedit& operator=(Libedit&&) = delete;
    ~Libedit() { ::history_end(history); }

    void save(const std::vector<std::string>& entries, const fs::path& file) const
    {
        HistEvent event{};
        for (const std::string& entry : entries) {
            // A fatal assertion needs a function that returns void, and leaves only this function,
            // not the test that called it.
            ASSERT_GE(::history(history, &event, H_ENTER, entry.c_str()), 0);
        }
        ASSERT_GE(::history(history, &event, H_SAVE, file.c_str()), 0);
    }
    [[nodiscard]] std::vector<std::string> load(const fs::path& file) const
    {
        HistEvent event{};
        EXPECT_GE(::history(history, &event, H_LOAD, file.c_str()), 0);
        std::vector<std::string> entries;
        // In libedit the last entry is the oldest and the previous one is newer, so this walk
        // gives the entries in the order of the file. It ends when a call no longer returns 0.
        for (int found = ::history(history, &event, H_LAST); found == 0; found = ::history(history, &event, H_PREV)) {
            entries.emplace_back(event.str);
        }
        return entries;
    }

private:
    History* history;
};

// Sets LC_CTYPE for the test, and back.
class Locale {
public:
    // Given a null name, setlocale only reports the current setting. The result is copied since a
    // later call may overwrite it, and taken before the body changes the locale.
    explicit Locale(const char* name) : before(std::setlocale(LC_CTYPE, nullptr))
    {
        if (std::setlocale(LC_CTYPE, name) == nullptr) {
            process::fail(ENOENT, name);
        }
    }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;
    Locale(Locale&&) = delete;
    Locale& operator=(Locale&&) = delete;
    ~Locale() { static_cast<void>(std::setlocale(LC_CTYPE, before.c_str())); }

private:
    std::string before;
};

TEST_F(HistoryFileTest, KeepsEveryEntryOnALineOfItsOwn)
{
    const std::vector<std::string> awkward = awkwardEntries();
    HistoryFile file = history();
    std::vector<std::string> none;
    // No file exists yet, and that is no failure.
    ASSERT_FALSE(file.load(none));
    for (const std::string& entry : awkward) {
        ASSERT_FALSE(file.append(entry)) << entry;
    }
    EXPECT_EQ(load(), awkward);
    const std::string text = contents();
    EXPECT_TRUE(text.starts_with(cookie));
    // One newline ends the cookie and one each entry: 11 for the ten entries. The newline inside
    // "new\nline" would make it 12 if it were written unescaped.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), awkward.size() + 1) << text;
}

// Files written before lines were appended stay readable, and libedit reads those written now.
TEST_F(HistoryFileTest, ReadsAndWritesLibeditsFormat)
{
    const std::vector<std::string> awkward = awkwardEntries();
    for (const char* locale : {"C", "C.UTF-8"}) {
        const Locale set(locale);
        // Starts each locale without the file of the one before. The directories are then made by
        // hand, as libedit is given only a file name to save to.
        fs::remove_all(state());
        fs::create_directories(path().parent_path());
        Libedit().save(awkward, path());
        EXPECT_EQ(load(), awkward) << locale << ":\n" << contents();

        // Without this the appended lines would follow those libedit saved, and each entry would
        // be read twice.
        fs::remove(path());
        HistoryFile file = history();
        for (const std::string& entry : awkward) {
            ASSERT_FALSE(file.append(entry));
        }
        EXPECT_EQ(Libedit().load(path()), awkward) << locale << ":\n" << contents();
    }
}

TEST_F(HistoryFileTest, DecodesEachEscapeOfTheFormat)
{
    write(std::string(cookie) + "\\040\\^A\\^?\\M-b\\M^H\\M^?\\\\\\n\\s\\$x\\1\\0123\n" + "bad\\q\n" + "cut\\M\n" +
          "kept\n");
    // \M sets the high bit: \M-b is 0x62 with 0x80, so 0xe2, and \M^H is 0x08 with 0x80, so 0x88.
    // \$ stands for nothing, and an octal escape ends after three digits, so \0123 is a newline
    // and then "3". A line with an unknown or unfinished escape is dropped whole, and the line
    // after it is still read.
    EXPECT_EQ(load(), (std::vector<std::string>{"\x20\x01\x7f\xe2\x88\xff\\\n x\x01\n3", "kept"}));
}

TEST_F(HistoryFileTest, AnEmptyFileIsAnEmptyHistory)
{
    write("");
    HistoryFile file = history();
    std::vector<std::string> loaded;
    EXPECT_FALSE(file.load(loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(file.append("1"));
    // The first append to an empty file writes the cookie before the entry.
    EXPECT_EQ(contents(), std::string(cookie) + "1\n");
}

TEST_F(HistoryFileTest, RefusesWhatIsNoHistoryAndLeavesItAlone)
{
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;
    };
    // A plain open of a FIFO without a writer would block, and /dev/zero never ends, so a reader
    // that did not check the file's type could hang here. The last case differs from the cookie
    // only in its version digit.
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& file) { process::checkCall(::mkfifo(file.c_str(), 0600), "mkfifo"); },
         "not a regular file"},
        {"a directory", [](const fs::path& file) { fs::create_directory(file); }, "not a regular file"},
        {"a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
        {"another file", [](const fs::path& file) { std::ofstream(file) << "_HiStOrY_V1_\n6*7\n"; },
         "not a history file"},
    };
    for (const Case& test : cases) {
        fs::remove_all(state());
        fs::create_directories(path().parent_path());
        test.make(path());
        HistoryFile file = history();
        std::vector<std::string> loaded;
        const std::optional<HistoryFile::Failure> failure = file.load(loaded);
        ASSERT_TRUE(failure) << test.name;
        EXPECT_EQ(failure->step, evaluate::HistoryStep::reading) << test.name;
        // Zero because no system call failed: the reason text tells what is wrong instead.
        EXPECT_EQ(failure->error, 0) << test.name;
        EXPECT_STREQ(failure->reason, test.reason) << test.name;
        // After the refused load an append reports nothing more, and the check after the loop
        // shows that it wrote nothing to the last case's file either.
        EXPECT_FALSE(file.append("1")) << test.name << ": said again";
    }
    EXPECT_EQ(contents(), "_HiStOrY_V1_\n6*7\n");
}

TEST_F(HistoryFileTest, AppendsFromSeveralWritersKeepEveryLine)
{
    std::vector<HistoryFile> sessions;
    sessions.push_back(history());
    sessions.push_back(history());
    std::vector<std::string> typed;
    for (std::size_t line = 0; line < 10; ++line) {
        typed.push_back(std::to_string(line));
        // The sessions take turns, one the even lines and the other the odd. A session that wrote
        // at a position it remembered would overwrite the other's lines.
        ASSERT_FALSE(sessions[line % 2].append(typed.back()));
    }
    EXPECT_EQ(load(), typed);
}

TEST_F(HistoryFileTest, ALineCutShortIsNeitherReadNorJoined)
{
    write(std::string(cookie) + "1+1\n2+");
    HistoryFile file = history();
    std::vector<std::string> loaded;
    ASSERT_FALSE(file.load(loaded));
    EXPECT_EQ(loaded, std::vector<std::string>{"1+1"});
    ASSERT_FALSE(file.append("3"));
    // The append first ends the cut line, or "2+" and "3" would join into the entry "2+3", which
    // nobody typed.
    EXPECT_EQ(contents(), std::string(cookie) + "1+1\n2+\n3\n");
}

// A line longer than any written is skipped, and only the end of a large file is read.
TEST_F(HistoryFileTest, ReadsABoundedPart)
{
    // An encoded byte takes at most four characters, as \040 does, so one character more than four
    // times the longest line is longer than any line written.
    write(std::string(cookie) + "1\n" + std::string(4 * HistoryFile::longestLine + 1, '7') + "\n2\n");
    EXPECT_EQ(load(), (std::vector<std::string>{"1", "2"}));

    constexpr std::size_t huge = std::size_t{100} << 20;
    write(std::string(cookie) + "1\n" + std::string(huge, '7') + "\n2\n");
    const auto start = std::chrono::steady_clock::now();
    // The "1" is lost because it lies 100 MiB before the end, outside the part that is read. The
    // time limit would catch a load that went through the whole file.
    EXPECT_EQ(load(), std::vector<std::string>{"2"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The file has only three lines after the cookie, so here its size, not its number of lines,
    // brings on the trim.
    EXPECT_EQ(contents(), std::string(cookie) + "2\n") << "not trimmed";

    // Of the longest lines, at four bytes a byte, the last ones kept are all read, and kept in the trim.
    std::vector<std::string> longest;
    std::string text(cookie);
    // Half as many lines again as are kept, so the load has to drop the first third. Each entry is
    // its number padded with blanks to the longest length, and each blank is written as four
    // characters.
    for (std::size_t number = 1; number <= 3 * HistoryFile::lines / 2; ++number) {
        const std::string digits = std::to_string(number);
        longest.push_back(digits + std::string(HistoryFile::longestLine - digits.size(), ' '));
        text.append(digits);
        for (std::size_t blank = digits.size(); blank < HistoryFile::longestLine; ++blank) {
            text.append("\\040");
        }
        text.push_back('\n');
    }
    write(text);
    const std::vector<std::string> last(std::prev(longest.end(), HistoryFile::lines), longest.end());
    // The first pass reads the file written above, the second what the first load left of it.
    for (const char* when : {"as read", "after the trim"}) {
        const std::vector<std::string> loaded = load();
        // Compared as a plain condition, so that a mismatch prints a count and the start of one
        // line instead of two vectors of very long strings.
        EXPECT_TRUE(loaded == last) << when << ": " << loaded.size() << " lines, the first "
                                    << (loaded.empty() ? "" : loaded.front().substr(0, 4));
    }
}

// At load, and as lines are appended, once the file holds more than twice the lines kept.
TEST_F(HistoryFileTest, TrimsTheFileToTheLinesKept)
{
    constexpr std::size_t kept = HistoryFile::lines;
    write(std::string(cookie) + numbered(1, 2 * kept));
    EXPECT_EQ(load(), numberedEntries(kept + 1, 2 * kept));
    // Exactly twice the lines kept is still within the limit. If 100 were kept, a file of 200
    // would load as 101 to 200 and stay as it is.
    EXPECT_EQ(contents(), std::string(cookie) + numbered(1, 2 * kept)) << "trimmed too soon";

    HistoryFile file = history();
    std::vector<std::string> loaded;
    ASSERT_FALSE(file.load(loaded));
    ASSERT_FALSE(file.append(std::to_string(2 * kept + 1) + "+0"));
    EXPECT_EQ(contents(), std::string(cookie) + numbered(kept + 2, 2 * kept + 1));

    write(std::string(cookie) + numbered(1, 3 * kept));
    EXPECT_EQ(load(), numberedEntries(2 * kept + 1, 3 * kept));
    EXPECT_EQ(contents(), std::string(cookie) + numbered(2 * kept + 1, 3 * kept));
    struct stat status {};
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    // The mask leaves the permission bits without the file type. The trimmed history must be
    // readable and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(path().parent_path()), fs::directory_iterator()), 1)
        << "a copy left behind";
}

// The file a symbolic link names is the history, and the trimmed copy replaces it in its own directory.
TEST_F(HistoryFileTest, KeepsASymbolicLinkAndTrimsTheFileItNames)
{
    const fs::path elsewhere = directory() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(path().parent_path());
    std::ofstream(elsewhere / "history", std::ios::binary) << cookie << numbered(1, 3 * HistoryFile::lines);
    // A relative target is resolved from the link's own directory, so two steps up from
    // state/evaluate lead to the temporary directory.
    fs::create_symlink("../../elsewhere/history", path());
    EXPECT_EQ(load(), numberedEntries(2 * HistoryFile::lines + 1, 3 * HistoryFile::lines));
    HistoryFile file = history();
    ASSERT_FALSE(file.append("1"));
    // Renaming the trimmed copy onto the link's own path would have replaced the link with a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(contentsOf(elsewhere / "history"),
              std::string(cookie) + numbered(2 * HistoryFile::lines + 1, 3 * HistoryFile::lines) + "1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1) << "a copy left behind";
}

// Directories are made under an existing home or state directory only, and a failure is told as it was.
TEST_F(HistoryFileTest, MakesDirectoriesOnlyUnderAnExistingBase)
{
    HistoryFile made = history();
    // Neither the state directory nor the one below it exists yet, but their parent does, so the
    // append makes both.
    ASSERT_FALSE(made.append("1"));
    struct stat status {};
    ASSERT_EQ(::stat(path().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700);

    const fs::path missing = directory() / "nonexistent";
    HistoryFile none(nullptr, missing.c_str());
    // Without a state directory the path falls back to .local/state under the home directory. It
    // is worked out even though that home does not exist; only the append fails, and it must not
    // create the home.
    EXPECT_EQ(none.path(), missing / ".local/state/evaluate/history");
    const std::optional<HistoryFile::Failure> failure = none.append("1");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, ENOENT);
    EXPECT_FALSE(fs::exists(missing));

    // A file where a directory should be: its own error.
    std::ofstream(directory() / "file") << "";
    // The path runs through a regular file, which the system reports as ENOTDIR and not as a
    // missing directory.
    HistoryFile blocked((directory() / "file" / "state").c_str(), directory().c_str());
    const std::optional<HistoryFile::Failure> blockedFailure = blocked.append("1");
    ASSERT_TRUE(blockedFailure);
    EXPECT_EQ(blockedFailure->error, ENOTDIR);

    // With no base, or only relative ones, there is no place for the history: a relative path
    // would depend on the directory the command was started in.
    EXPECT_FALSE(HistoryFile(nullptr, nullptr).located());
    EXPECT_FALSE(HistoryFile("relative", "also/relative").located());
}

} // namespace
