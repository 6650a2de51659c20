// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace support::process {

// Starts child processes on descriptors arranged beforehand and collects their output and wait
// status. run() opens the standard input, output and error a case asks for, hands them to spawn(),
// waits for the child, and only then reads the files or the terminal back. Descriptors are held in
// Fd objects, which close them on scope exit and keep them above 2, so that the dup2 actions in
// spawn() do not overwrite one that is still needed. Failed calls surface as std::system_error,
// through check() or checkCall() according to how the call reports its error.
void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

void check(int result, const char* what)
{
    if (result != 0) {
        fail(result, what);
    }
}

int checkCall(int result, const char* what)
{
    if (result < 0) {
        fail(errno, what);
    }
    return result;
}

Fd::Fd(int descriptor) : fd(descriptor)
{
    // A negative value or one above 2 is kept as it is. For 1, say, F_DUPFD_CLOEXEC returns the
    // lowest free descriptor from 3 up, and 1 itself is closed.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        // Saved at once, because close() may overwrite errno before the failure is thrown.
        const int error = errno;
        static_cast<void>(::close(fd));
        fd = -1;
        if (moved < 0) {
            fail(error, "fcntl F_DUPFD_CLOEXEC");
        }
        fd = moved;
    }
}

// Leaves -1 in the source, so that one object alone closes the descriptor.
Fd::Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test, moving an object onto itself would close its descriptor and leave it at
    // -1.
    if (this != &other) {
        reset();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset()
{
    // Storing -1 makes a second call do nothing, which run() relies on when it resets a descriptor
    // early and the destructor follows.
    if (fd >= 0) {
        static_cast<void>(::close(fd));
        fd = -1;
    }
}

// A read error ends the loop just as the end of the file does, and the text read until then is
// returned.
std::string readAll(int descriptor)
{
    std::string text;
    std::array<char, 65536> buffer{};
    // A terminal's master side reports EIO once the last slave has closed.
    for (ssize_t read = 0; (read = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(read));
    }
    return text;
}

std::string fileContents(int descriptor)
{
    // The child writes through a duplicate that shares this file offset, so the offset stands
    // after its output and must go back to 0 first.
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        fail(errno, "lseek");
    }
    return readAll(descriptor);
}

TemporaryDirectory::TemporaryDirectory(const char* prefix)
{
    // Held in a modifiable string because mkdtemp replaces the six X characters in place with the
    // name it chose.
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        fail(errno, "mkdtemp");
    }
    where = name;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(where, ignored);
}

Fd temporaryFile()
{
    std::array<char, 32> name{"/tmp/process_test.XXXXXX"};
    Fd file(checkCall(::mkostemp(name.data(), O_CLOEXEC), "mkostemp"));
    // The open descriptor keeps the file alive without its name, so nothing is left on disk even
    // if the test process dies.
    checkCall(::unlink(name.data()), "unlink");
    return file;
}

Fd fileHolding(const std::string& text)
{
    Fd file = temporaryFile();
    // A write may take only part of the text, so the loop goes on with the rest. After EINTR
    // nothing is removed, and the same bytes are tried again.
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t written = ::write(file.get(), rest.data(), rest.size());
        if (written < 0 && errno != EINTR) {
            fail(errno, "write");
        }
        rest.remove_prefix(written > 0 ? static_cast<std::size_t>(written) : 0);
    }
    // The child inherits this offset; left at the end, it would read an empty input.
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        fail(errno, "lseek");
    }
    return file;
}

namespace {

// The terminal's slave side, opened as a plain device (never the controlling
// terminal) and raw, so that the bytes arrive as the program wrote them.
Fd openSlave(int master)
{
    // The slave can be opened only after both of these calls on the master.
    checkCall(::grantpt(master), "grantpt");
    checkCall(::unlockpt(master), "unlockpt");
    Fd slave(checkCall(::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC), "open the terminal"));
    termios settings{};
    checkCall(::tcgetattr(slave.get(), &settings), "tcgetattr");
    ::cfmakeraw(&settings);
    checkCall(::tcsetattr(slave.get(), TCSANOW, &settings), "tcsetattr");
    return slave;
}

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
    // The disposition found at construction, which the destructor puts back.
    void (*previous)(int);
};

} // namespace

pid_t spawn(std::span<const char* const> command, const std::vector<std::string>& arguments, int input, int output,
            int errors, Sigpipe sigpipe)
{
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    // The copies dup2 makes stay open across exec, while descriptors opened close-on-exec, as
    // those of run() are, disappear from the child.
    check(posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO), "adddup2");
    if (output >= 0) {
        check(posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO), "adddup2");
    } else {
        check(posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO), "addclose");
    }
    check(posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO), "adddup2");

    // Whatever the test runner does with SIGPIPE, the program starts with the
    // disposition the case asks for, and with no signal blocked: a blocked
    // SIGPIPE would turn the death a broken pipe brings into EPIPE.
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
    sigset_t defaults;
    sigemptyset(&defaults);
    if (sigpipe == Sigpipe::byDefault) {
        sigaddset(&defaults, SIGPIPE);
    }
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "posix_spawnattr_setsigdefault");
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    check(posix_spawnattr_setsigmask(&attributes, &noneBlocked), "posix_spawnattr_setsigmask");
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          "posix_spawnattr_setflags");

    // argv takes pointers to modifiable characters, so the words are copied here. The vector must
    // not change once their addresses are taken.
    std::vector<std::string> words(command.begin(), command.end());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = 0;
    {
        // The optional ends with this block, so the parent ignores SIGPIPE no longer than the
        // spawn itself takes.
        std::optional<SigpipeIgnored> ignored;
        if (sigpipe == Sigpipe::ignored) {
            ignored.emplace();
        }
        spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Checked only after the attributes and actions are destroyed, because check() throws.
    check(spawned, "posix_spawnp");
    return pid;
}

Outcome run(std::span<const char* const> command, const Invocation& invocation)
{
    const Fd input = invocation.in == Stdin::directory
                         ? Fd(checkCall(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /"))
                         : fileHolding(invocation.input);
    const Fd err = temporaryFile();
    Fd out;     // the program's standard output; none when closed
    Fd capture; // where the parent reads what arrived
    switch (invocation.out) {
    case Stdout::file: out = temporaryFile(); break;
    case Stdout::full: out = Fd(checkCall(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full")); break;
    case Stdout::closed: break;
    case Stdout::terminal:
    case Stdout::hungUpTerminal:
        capture = Fd(checkCall(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt"));
        out = openSlave(capture.get());
        // The slave is opened through the master, so the master can be closed only afterwards;
        // that is what hangs up the terminal.
        if (invocation.out == Stdout::hungUpTerminal) {
            capture.reset();
        }
        break;
    case Stdout::brokenPipe: {
        std::array<int, 2> ends{};
        checkCall(::pipe2(ends.data(), O_CLOEXEC), "pipe2");
        // Closed before the child starts, so that its first write already finds no reader.
        static_cast<void>(::close(ends[0]));
        out = Fd(ends[1]);
        break;
    }
    }

    // Passing the same descriptor twice gives both streams one file offset, so they append to each
    // other instead of overwriting.
    const bool shared = invocation.errToOut && invocation.out == Stdout::file;
    const pid_t pid = spawn(command, invocation.arguments, input.get(), out.get(), shared ? out.get() : err.get(),
                            invocation.sigpipe);
    Outcome outcome;
    if (::waitpid(pid, &outcome.status, 0) != pid) {
        fail(errno, "waitpid");
    }
    if (invocation.out == Stdout::file) {
        outcome.out = fileContents(out.get());
    } else if (invocation.out == Stdout::terminal) {
        out.reset(); // with no slave left open, the master reads to the end
        outcome.out = readAll(capture.get());
    }
    outcome.err = fileContents(err.get());
    return outcome;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace support::process
