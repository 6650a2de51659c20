// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Runs the program as a separate process and checks what it writes and returns,
// on every kind of standard output whose buffering or failure differs.

#include "program_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* expectedLine = "5 * (10 - 8) + (-(10 / 2)) = 5.\n";

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

void check(int result, const char* what)
{
    if (result != 0) {
        fail(result, what);
    }
}

// For calls that return -1 and set errno on failure; passes their result on.
int checkCall(int result, const char* what)
{
    if (result < 0) {
        fail(errno, what);
    }
    return result;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int descriptor) : fd(descriptor) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd; }
    void reset()
    {
        if (fd >= 0) {
            static_cast<void>(::close(fd));
            fd = -1;
        }
    }

private:
    int fd = -1;
};

std::string readAll(int descriptor)
{
    std::string text;
    std::array<char, 4096> buffer{};
    // A terminal's master side reports EIO once the last slave has closed.
    for (ssize_t read = 0; (read = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(read));
    }
    return text;
}

std::string fileContents(int descriptor)
{
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        fail(errno, "lseek");
    }
    return readAll(descriptor);
}

Fd temporaryFile()
{
    std::array<char, 32> name{"/tmp/program_test.XXXXXX"};
    Fd file(checkCall(::mkostemp(name.data(), O_CLOEXEC), "mkostemp"));
    checkCall(::unlink(name.data()), "unlink");
    return file;
}

// The terminal's slave side, opened as a plain device (never the controlling
// terminal) and raw, so that the bytes arrive as the program wrote them.
Fd openSlave(int master)
{
    checkCall(::grantpt(master), "grantpt");
    checkCall(::unlockpt(master), "unlockpt");
    Fd slave(checkCall(::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC), "open the terminal"));
    termios settings{};
    checkCall(::tcgetattr(slave.get(), &settings), "tcgetattr");
    ::cfmakeraw(&settings);
    checkCall(::tcsetattr(slave.get(), TCSANOW, &settings), "tcsetattr");
    return slave;
}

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

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// An ignored signal stays ignored across exec, so the parent ignores SIGPIPE
// while it spawns.
class SigpipeIgnored {
public:
    SigpipeIgnored() : previous(std::signal(SIGPIPE, SIG_IGN)) {}
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;
    SigpipeIgnored(SigpipeIgnored&&) = delete;
    SigpipeIgnored& operator=(SigpipeIgnored&&) = delete;
    ~SigpipeIgnored() { static_cast<void>(std::signal(SIGPIPE, previous)); }

private:
    void (*previous)(int);
};

pid_t spawn(int out, int err, Sigpipe sigpipe, const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    if (out >= 0) {
        check(posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO), "adddup2");
    } else {
        check(posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO), "addclose");
    }
    check(posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO), "adddup2");

    // Whatever the test runner does with SIGPIPE, the program starts with the
    // disposition the case asks for.
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
    sigset_t defaults;
    sigemptyset(&defaults);
    if (sigpipe == Sigpipe::byDefault) {
        sigaddset(&defaults, SIGPIPE);
    }
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "posix_spawnattr_setsigdefault");
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF), "posix_spawnattr_setflags");

    std::vector<std::string> command(sampleCommand.begin(), sampleCommand.end());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = 0;
    {
        std::optional<SigpipeIgnored> ignored;
        if (sigpipe == Sigpipe::ignored) {
            ignored.emplace();
        }
        spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    check(spawned, "posix_spawnp");
    return pid;
}

Outcome runProgram(Stdout mode, Sigpipe sigpipe = Sigpipe::byDefault, const std::vector<std::string>& arguments = {})
{
    const Fd err = temporaryFile();
    Fd out;     // the program's standard output; none when closed
    Fd capture; // where the parent reads what arrived
    switch (mode) {
    case Stdout::file: out = temporaryFile(); break;
    case Stdout::full: out = Fd(checkCall(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full")); break;
    case Stdout::closed: break;
    case Stdout::terminal:
    case Stdout::hungUpTerminal:
        capture = Fd(checkCall(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt"));
        out = openSlave(capture.get());
        if (mode == Stdout::hungUpTerminal) {
            capture.reset();
        }
        break;
    case Stdout::brokenPipe: {
        std::array<int, 2> ends{};
        checkCall(::pipe2(ends.data(), O_CLOEXEC), "pipe2");
        static_cast<void>(::close(ends[0]));
        out = Fd(ends[1]);
        break;
    }
    }

    const pid_t pid = spawn(out.get(), err.get(), sigpipe, arguments);
    Outcome outcome;
    if (::waitpid(pid, &outcome.status, 0) != pid) {
        fail(errno, "waitpid");
    }
    if (mode == Stdout::file) {
        outcome.out = fileContents(out.get());
    } else if (mode == Stdout::terminal) {
        out.reset(); // with no slave left open, the master reads to the end
        outcome.out = readAll(capture.get());
    }
    outcome.err = fileContents(err.get());
    return outcome;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string errorLine(int error)
{
    return std::string("evaluate-sample: cannot write to standard output: ") + std::strerror(error) + "\n";
}

TEST(Program, PrintsTheOneLineAndSucceedsWhateverItsArguments)
{
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"--help"}, {"1", "", "-x", "5 * 5"}};
    for (const auto& arguments : argumentLists) {
        const Outcome run = runProgram(Stdout::file, Sigpipe::byDefault, arguments);
        EXPECT_EQ(exitCode(run.status), 0) << arguments.size() << " arguments";
        EXPECT_EQ(run.out, expectedLine);
        EXPECT_EQ(run.err, "");
    }
}

TEST(Program, PrintsTheLineToATerminal)
{
    const Outcome run = runProgram(Stdout::terminal);
    EXPECT_EQ(exitCode(run.status), 0);
    EXPECT_EQ(run.out, expectedLine);
    EXPECT_EQ(run.err, "");
}

TEST(Program, FailsWithOneLineWhenTheLineCannotBeWritten)
{
    struct FailureCase {
        const char* name;
        Stdout mode;
        Sigpipe sigpipe;
        int error;
    };
    const auto cases = std::to_array<FailureCase>({
        {"full device", Stdout::full, Sigpipe::byDefault, ENOSPC},
        {"closed", Stdout::closed, Sigpipe::byDefault, EBADF},
        {"hung-up terminal", Stdout::hungUpTerminal, Sigpipe::byDefault, EIO},
        {"broken pipe, SIGPIPE ignored", Stdout::brokenPipe, Sigpipe::ignored, EPIPE},
    });
    for (const FailureCase& testCase : cases) {
        const Outcome run = runProgram(testCase.mode, testCase.sigpipe);
        EXPECT_EQ(exitCode(run.status), 1) << testCase.name;
        EXPECT_EQ(run.err, errorLine(testCase.error)) << testCase.name;
    }
}

TEST(Program, DiesOfSigpipeQuietlyWhenThePipeHasNoReader)
{
    const Outcome run = runProgram(Stdout::brokenPipe, Sigpipe::byDefault);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
    EXPECT_EQ(run.err, "");
}

} // namespace
