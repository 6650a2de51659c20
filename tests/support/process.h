// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_PROCESS_H
#define SUPPORT_PROCESS_H

// Test support: runs a program as a child process with the standard input,
// output and error a case asks for, and collects what it wrote and returned.
// The command (the emulator first in a cross build) is passed in, so that this
// library does not depend on which programs a build has.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace support::process {

// Throws std::system_error for ERROR, naming WHAT failed.
[[noreturn]] void fail(int error, const char* what);
// For calls that return an error number, 0 on success.
void check(int result, const char* what);
// For calls that return -1 and set errno on failure; passes their result on.
int checkCall(int result, const char* what);

// An owned descriptor, never one of 0 to 2: were the test process started
// with one of those closed, a file of its own there would be overwritten when
// the child's standard descriptors are set up.
class Fd {
public:
    Fd() = default;
    // Takes DESCRIPTOR, moving it above 2 (close-on-exec) if it is below 3.
    explicit Fd(int descriptor);
    Fd(Fd&& other) noexcept;
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    [[nodiscard]] int get() const { return fd; }
    void reset();

private:
    int fd = -1;
};

// A new directory under the system's temporary one, its name starting with
// PREFIX, removed with everything in it when this goes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* prefix);
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    TemporaryDirectory(TemporaryDirectory&&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
    ~TemporaryDirectory();

    [[nodiscard]] const std::filesystem::path& path() const { return where; }

private:
    std::filesystem::path where;
};

// What DESCRIPTOR reads until its end.
[[nodiscard]] std::string readAll(int descriptor);
// The whole of a file, read from its start.
[[nodiscard]] std::string fileContents(int descriptor);
// A new, already unlinked file.
[[nodiscard]] Fd temporaryFile();
// A new, already unlinked file holding TEXT, positioned at its start.
[[nodiscard]] Fd fileHolding(const std::string& text);

// Standard input as the program finds it.
enum class Stdin {
    text,      // a file holding the case's input
    directory, // a directory: reading fails with EISDIR
};

// Standard output as the program finds it.
enum class Stdout {
    file,           // fully buffered: a failure shows at fflush
    full,           // /dev/full: ENOSPC at fflush
    closed,         // EBADF at fflush
    terminal,       // line-buffered: printf itself writes the line
    hungUpTerminal, // line-buffered, and printf's write fails with EIO
    brokenPipe,     // no reader: SIGPIPE, or EPIPE where SIGPIPE is ignored
};

enum class Sigpipe { byDefault, ignored };

// A standard output that fails, and the error the program must report.
struct WriteFailure {
    const char* name;
    Stdout mode;
    Sigpipe sigpipe;
    int error;
};

// One run of a program.
struct Invocation {
    std::vector<std::string> arguments{};
    Stdin in = Stdin::text;
    std::string input{};
    Stdout out = Stdout::file;
    Sigpipe sigpipe = Sigpipe::byDefault;
    bool errToOut = false; // standard error is standard output's file (Stdout::file only)
};

struct Outcome {
    int status = 0;  // as waitpid reports it
    std::string out; // with Stdout::file and Stdout::terminal only
    std::string err; // empty with errToOut
};

// Starts COMMAND followed by ARGUMENTS with the descriptors INPUT, OUTPUT
// (closed when negative) and ERRORS as its standard ones, SIGPIPE ignored or
// at its default, and no signal blocked, whatever the test process has.
[[nodiscard]] pid_t spawn(std::span<const char* const> command, const std::vector<std::string>& arguments, int input,
                          int output, int errors, Sigpipe sigpipe);

// Runs COMMAND as INVOCATION says and waits for it to end.
[[nodiscard]] Outcome run(std::span<const char* const> command, const Invocation& invocation);

// The exit status of a program that exited, or -1 if a signal ended it.
[[nodiscard]] int exitCode(int status);

} // namespace support::process

#endif
