// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Runs the evaluate command at its prompt, on a pseudo-terminal that is its
// controlling terminal, as a person types at it: values, refusals, editing,
// the history across runs, Ctrl-C and Ctrl-D, a history file it cannot
// write, the words it answers, bytes it cannot decode, signals, and a
// terminal set up oddly. Standard output and error go to files unless a case puts them on the
// terminal, so that what the prompt and the editing draw is seen never to
// reach them.

#include "process.h"
#include "program_commands.h"
#include "program_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace process = support::process;

// The keys, as a terminal sends them.
namespace key {
constexpr std::string_view enter = "\r";
constexpr std::string_view leftArrow = "\x1b[D";
constexpr std::string_view upArrow = "\x1b[A";
constexpr std::string_view backspace = "\x7f";
constexpr std::string_view home = "\x01"; // Ctrl-A
constexpr std::string_view interrupt = "\x03";
constexpr std::string_view endOfInput = "\x04";
constexpr std::string_view suspend = "\x1a";
} // namespace key
// What the terminal shows once a line is done and the next prompt is up.
constexpr std::string_view nextPrompt = "\n> ";

enum class Output : std::uint8_t { files, terminal };

// How the terminal and the process are set up, beyond the usual.
struct Setup {
    std::vector<std::string> environment{}; // added to the usual
    bool nonBlocking = false;               // standard input non-blocking, as a program may leave it
    bool readOnlyAndNoOutput = false;       // as `</dev/tty >&-` starts it
    // Started as a shell with job control starts a command: in a process
    // group of its own, in the terminal's foreground. When it stops, the
    // "shell" takes the terminal back, writes "stopped" there and continues
    // it in the foreground once a line is typed.
    bool ownJob = false;
};

// The job-control "shell" of Setup::ownJob, after fork: only the calls a
// child of a forked process may make.
[[noreturn]] void runAsJob(std::vector<char*>& argv, std::vector<char*>& envp)
{
    sigset_t terminalOutput{};
    if (::sigemptyset(&terminalOutput) != 0 || ::sigaddset(&terminalOutput, SIGTTOU) != 0 ||
        ::sigprocmask(SIG_BLOCK, &terminalOutput, nullptr) != 0) {
        ::_exit(127);
    }
    const pid_t job = ::fork();
    if (job < 0) {
        ::_exit(127);
    }
    if (job == 0) {
        if (::setpgid(0, 0) != 0 || ::tcsetpgrp(STDIN_FILENO, ::getpid()) != 0 ||
            ::sigprocmask(SIG_UNBLOCK, &terminalOutput, nullptr) != 0) {
            ::_exit(127);
        }
        ::execvpe(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    static_cast<void>(::setpgid(job, job));
    while (true) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(127);
        }
        if (!WIFSTOPPED(status)) {
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        constexpr std::string_view stopped = "stopped\n";
        std::array<char, 64> line{};
        if (::tcsetpgrp(STDIN_FILENO, ::getpgrp()) != 0 ||
            ::write(STDIN_FILENO, stopped.data(), stopped.size()) != static_cast<ssize_t>(stopped.size()) ||
            ::read(STDIN_FILENO, line.data(), line.size()) <= 0 || ::tcsetpgrp(STDIN_FILENO, job) != 0 ||
            ::kill(-job, SIGCONT) != 0) {
            ::_exit(127);
        }
    }
}

// One run of evaluate at its prompt, with STATE as XDG_STATE_HOME.
class Session {
public:
    Session(const fs::path& home, const fs::path& state, const std::vector<std::string>& arguments = {},
            Output output = Output::files, const std::vector<std::string>& startedBy = {}, const Setup& setup = {})
        : out(process::temporaryFile()), err(process::temporaryFile())
    {
        std::vector<std::string> words = startedBy;
        words.insert(words.end(), evaluateCommand.begin(), evaluateCommand.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = {"TERM=xterm", "HOME=" + home.string(),
                                                "XDG_STATE_HOME=" + state.string()};
        environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
        std::vector<char*> argv = pointers(words);
        std::vector<char*> envp = pointers(environment);
        int descriptor = -1;
        child = ::forkpty(&descriptor, nullptr, nullptr, nullptr);
        if (child < 0) {
            process::fail(errno, "forkpty");
        }
        if (child == 0) {
            // Only calls a child of a forked process may make. SIGINT and
            // SIGXFSZ as a shell leaves them for a command it starts, whatever
            // the test process has.
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigset_t none{};
            if (::sigemptyset(&none) != 0 || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
                ::sigaction(SIGINT, &byDefault, nullptr) != 0 || ::sigaction(SIGXFSZ, &byDefault, nullptr) != 0) {
                ::_exit(127);
            }
            if (output == Output::files &&
                (::dup2(out.get(), STDOUT_FILENO) < 0 || ::dup2(err.get(), STDERR_FILENO) < 0)) {
                ::_exit(127);
            }
            if (setup.nonBlocking) {
                const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
                if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) {
                    ::_exit(127);
                }
            }
            if (setup.readOnlyAndNoOutput) {
                const int controlling = ::open("/dev/tty", O_RDONLY);
                if (controlling < 0 || ::dup2(controlling, STDIN_FILENO) < 0 || ::close(controlling) != 0 ||
                    ::close(STDOUT_FILENO) != 0) {
                    ::_exit(127);
                }
            }
            if (setup.ownJob) {
                runAsJob(argv, envp);
            }
            ::execvpe(argv.front(), argv.data(), envp.data());
            ::_exit(127);
        }
        terminal = process::Fd(descriptor);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;
    ~Session()
    {
        if (child > 0) {
            static_cast<void>(::kill(child, SIGKILL));
            static_cast<void>(::waitpid(child, nullptr, 0));
        }
    }

    void type(std::string_view keys) const
    {
        while (!keys.empty()) {
            const ssize_t written = ::write(terminal.get(), keys.data(), keys.size());
            if (written < 0) {
                process::fail(errno, "write to the terminal");
            }
            keys.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Types KEYS as a paste gives them, reading what the terminal shows
    // meanwhile, so that the echo of a long line never fills it and stops both.
    void pastes(std::string_view keys)
    {
        while (!keys.empty()) {
            pollfd ready{terminal.get(), POLLIN | POLLOUT, 0};
            process::checkCall(::poll(&ready, 1, -1), "poll");
            if ((ready.revents & POLLIN) != 0) {
                std::array<char, 4096> got{};
                const ssize_t length = ::read(terminal.get(), got.data(), got.size());
                if (length <= 0) {
                    return; // the program has gone
                }
                screen.append(got.data(), static_cast<std::size_t>(length));
            }
            if ((ready.revents & POLLOUT) != 0) {
                constexpr std::size_t chunk = 4096;
                const ssize_t written = ::write(terminal.get(), keys.data(), std::min(keys.size(), chunk));
                if (written < 0) {
                    process::fail(errno, "write to the terminal");
                }
                keys.remove_prefix(static_cast<std::size_t>(written));
            }
        }
    }

    // Waits, ten seconds at most, until the terminal shows TEXT after all it
    // showed up to the last text waited for; false if it does not.
    bool shows(std::string_view text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            const std::size_t found = screen.find(text, seen);
            if (found != std::string::npos) {
                seen = found + text.size();
                return true;
            }
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{terminal.get(), POLLIN, 0};
            if (remaining.count() <= 0 || ::poll(&ready, 1, static_cast<int>(remaining.count())) != 1) {
                return false;
            }
            std::array<char, 4096> got{};
            const ssize_t length = ::read(terminal.get(), got.data(), got.size());
            if (length <= 0) {
                return false; // the program has gone, and the terminal with it
            }
            screen.append(got.data(), static_cast<std::size_t>(length));
        }
    }

    // Waits for PROMPT, then until the line is being edited: libedit may draw
    // the prompt before it takes the terminal out of its line mode, and a
    // Ctrl-D typed in between would end a line of that mode, not the input.
    bool prompted(std::string_view prompt = nextPrompt)
    {
        if (!shows(prompt)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        termios modes{};
        while (process::checkCall(::tcgetattr(terminal.get(), &modes), "tcgetattr") == 0 &&
               (modes.c_lflag & ICANON) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Types LINE and Enter, and waits for the next prompt.
    bool enters(std::string_view line)
    {
        type(line);
        type(key::enter);
        return prompted();
    }

    // Ctrl-D on the empty line; the exit status, or -2 if the program has not
    // ended ten seconds later.
    int end()
    {
        type(key::endOfInput);
        static_cast<void>(shows("\n")); // what the program writes as it ends
        return exited();
    }

    // The exit status once the program ends, or -2 if it has not ten seconds later.
    int exited()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        pid_t ended = 0;
        while ((ended = process::checkCall(::waitpid(child, &status, WNOHANG), "waitpid")) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        child = 0;
        return process::exitCode(status);
    }

    [[nodiscard]] std::string output() const { return process::fileContents(out.get()); }
    [[nodiscard]] std::string errors() const { return process::fileContents(err.get()); }
    [[nodiscard]] const std::string& shown() const { return screen; }
    [[nodiscard]] pid_t started() const { return child; }
    // The terminal's local modes, as the program has set them.
    [[nodiscard]] tcflag_t modes() const
    {
        termios now{};
        static_cast<void>(process::checkCall(::tcgetattr(terminal.get(), &now), "tcgetattr"));
        return now.c_lflag;
    }
    // The process leading the terminal's foreground process group.
    [[nodiscard]] pid_t foreground() const { return process::checkCall(::tcgetpgrp(terminal.get()), "tcgetpgrp"); }

private:
    // What execve takes: STRINGS, which outlive it, and a null pointer.
    static std::vector<char*> pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        result.reserve(strings.size() + 1);
        for (std::string& string : strings) {
            result.push_back(string.data());
        }
        result.push_back(nullptr);
        return result;
    }

    process::Fd out;
    process::Fd err;
    process::Fd terminal;
    pid_t child = 0;
    std::string screen;
    std::size_t seen = 0;
};

class Prompt : public testing::Test {
protected:
    [[nodiscard]] const fs::path& home() const { return directory.path(); }
    [[nodiscard]] fs::path state() const { return directory.path() / "state"; }
    [[nodiscard]] fs::path historyFile() const { return state() / "evaluate" / "history"; }

private:
    process::TemporaryDirectory directory{"prompt-test"};
};

TEST_F(Prompt, PromptsAndWritesOnlyTheValuesToARedirectedOutput)
{
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7")) << session.shown();
    ASSERT_TRUE(session.enters("2147483647 + 1")) << session.shown();
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n-2147483648\n");
    EXPECT_EQ(session.errors(), "");
}

TEST_F(Prompt, ShowsEachValueUnderItsLineOnTheTerminal)
{
    Session session(home(), state(), {}, Output::terminal);
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    session.type("6 * 7");
    session.type(key::enter);
    EXPECT_TRUE(session.prompted("6 * 7\r\n42\r\n> ")) << session.shown();
    EXPECT_EQ(session.end(), 0);
}

TEST_F(Prompt, RefusesALineWithItsCaretAndGoesOn)
{
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> "));
    ASSERT_TRUE(session.enters("7 / (3 -")) << session.shown();
    ASSERT_TRUE(session.enters("")) << session.shown();
    ASSERT_TRUE(session.enters("1 - 2")) << session.shown();
    EXPECT_EQ(session.end(), 1);
    EXPECT_EQ(session.output(), "-1\n");
    EXPECT_EQ(session.errors(), "evaluate: line 1, column 9: expected an operand\n7 / (3 -\n        ^\n");
}

TEST_F(Prompt, EvaluatesTheLineAsEdited)
{
    struct Edit {
        const char* name;
        std::string keys;
        const char* value;
    };
    const std::vector<Edit> edits = {
        {"a digit inserted before the cursor moved left",
         std::string("1+2").append(key::leftArrow).append(key::leftArrow).append("0"), "12\n"},
        {"a character deleted", std::string("2*3").append(key::backspace).append("4"), "8\n"},
        {"a minus put at the start", std::string("5*5").append(key::home).append("-"), "-25\n"},
    };
    for (const Edit& edit : edits) {
        Session session(home(), state());
        ASSERT_TRUE(session.prompted("> "));
        ASSERT_TRUE(session.enters(edit.keys)) << edit.name << ": " << session.shown();
        EXPECT_EQ(session.end(), 0) << edit.name << ": " << session.shown();
        EXPECT_EQ(session.output(), edit.value) << edit.name;
    }
}

TEST_F(Prompt, RecallsLinesTypedInAnEarlierRun)
{
    {
        Session first(home(), state());
        ASSERT_TRUE(first.prompted("> "));
        ASSERT_TRUE(first.enters("6 * 7"));
        ASSERT_TRUE(first.enters("1 + 1"));
        EXPECT_EQ(first.end(), 0);
    }
    struct stat file {};
    ASSERT_EQ(::stat(historyFile().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600);
    ASSERT_EQ(::stat(historyFile().parent_path().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0700);

    Session second(home(), state());
    ASSERT_TRUE(second.prompted("> "));
    // The last line, then the one before it, edited.
    ASSERT_TRUE(second.enters(key::upArrow)) << second.shown();
    ASSERT_TRUE(second.enters(std::string(key::upArrow).append(key::upArrow).append(" + 1"))) << second.shown();
    EXPECT_EQ(second.end(), 0);
    EXPECT_EQ(second.output(), "2\n43\n");
    EXPECT_EQ(second.errors(), "");
}

TEST_F(Prompt, AbandonsTheLineOnCtrlC)
{
    // What is typed before Ctrl-C, an empty line too, then the line entered at the fresh prompt and its value.
    struct Case {
        std::string_view typed;
        std::string_view next;
        std::string_view value;
    };
    for (const Case& each : {Case{"4 +", "5", "5\n"}, Case{"", "6 * 7", "42\n"}}) {
        SCOPED_TRACE(std::string("typed '").append(each.typed).append("'"));
        Session session(home(), state());
        ASSERT_TRUE(session.prompted("> "));
        if (!each.typed.empty()) {
            session.type(each.typed);
            ASSERT_TRUE(session.shows(each.typed));
        }
        session.type(key::interrupt);
        ASSERT_TRUE(session.prompted("^C\r\n> ")) << session.shown();
        ASSERT_TRUE(session.enters(each.next)) << session.shown();
        EXPECT_EQ(session.end(), 0);
        EXPECT_EQ(session.output(), each.value);
        EXPECT_EQ(session.errors(), "");
    }
}

// What a pipe gives for the same lines: each typed line must get the same
// value or the same message, the tab a blank, no byte dropped.
TEST_F(Prompt, TakesTabsAndUndecodableBytesAsAPipeDoes)
{
    // In octal: 1, 0xff, 2; 3, an incomplete 0xe2 0x80, 4; 5, an overlong
    // 0xc0 0xaf, 6; a valid minus sign, U+2212, that no locale here makes an
    // operator; and the C1 controls U+0085, U+0088 and U+009F, which libedit
    // would take for keys with the meta bit: dropped, a word deleted, a word copied.
    const std::vector<std::string> lines = {"3\t+\t4",      "14\t2",        "1\3772",
                                            "3\342\2004",   "5\300\2576",   "7 \342\210\222 2",
                                            "1 \302\205 2", "3 \302\210 4", "5 \302\237 6"};
    std::string input;
    for (const std::string& line : lines) {
        input.append(line).append("\n");
    }
    const process::Outcome piped = process::run(evaluateCommand, {.input = input});
    ASSERT_EQ(process::exitCode(piped.status), 1) << piped.err;
    for (const char* locale : {"C", "C.UTF-8"}) {
        Session session(home(), state(), {}, Output::files, {}, {.environment = {std::string("LC_ALL=") + locale}});
        ASSERT_TRUE(session.prompted("> ")) << locale;
        for (const std::string& line : lines) {
            ASSERT_TRUE(session.enters(line)) << locale << ": " << session.shown();
        }
        EXPECT_EQ(session.end(), 1) << locale;
        EXPECT_EQ(session.output(), piped.out) << locale;
        EXPECT_EQ(session.errors(), piped.err) << locale;
    }
}

// The words the prompt answers, with blanks around them; off a terminal they
// are expressions, and refused.
TEST_F(Prompt, AnswersHelpQuitAndExit)
{
    for (const char* leave : {"quit", " \texit  "}) {
        Session session(home(), state());
        ASSERT_TRUE(session.prompted("> "));
        ASSERT_TRUE(session.enters("1 +")) << session.shown();
        session.type("  help\t");
        session.type(key::enter);
        ASSERT_TRUE(session.shows("Ctrl-D on an empty line, quit or exit ends")) << session.shown();
        ASSERT_TRUE(session.prompted()) << session.shown();
        ASSERT_TRUE(session.enters("2 *")) << session.shown();
        session.type(leave);
        session.type(key::enter);
        EXPECT_EQ(session.exited(), 1) << leave << ": " << session.shown();
        EXPECT_EQ(session.output(), "") << leave;
        // The help was line 2.
        EXPECT_EQ(session.errors(), "evaluate: line 1, column 4: expected an operand\n1 +\n   ^\n"
                                    "evaluate: line 3, column 4: expected an operand\n2 *\n   ^\n")
            << leave;
    }
    const process::Outcome piped = process::run(evaluateCommand, {.input = "help\nquit\nexit\n6 * 7\n"});
    EXPECT_EQ(process::exitCode(piped.status), 1);
    EXPECT_EQ(piped.out, "42\n");
    for (const char* line : {"line 1, column 1: ", "line 2, column 1: ", "line 3, column 1: "}) {
        EXPECT_NE(piped.err.find(line), std::string::npos) << line << " in\n" << piped.err;
    }
}

// What /proc says of PROCESS: its name in parentheses, then its state and
// its parent, and more; empty once it is gone.
std::string processStatus(const fs::path& process)
{
    const int stat = ::open((process / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (stat < 0) {
        return {};
    }
    const process::Fd file(stat);
    const std::string fields = process::fileContents(file.get());
    const std::size_t afterName = fields.rfind(") ");
    return afterName == std::string::npos ? std::string() : fields.substr(afterName + 2);
}

char processState(pid_t process)
{
    const std::string status = processStatus(fs::path("/proc") / std::to_string(process));
    return status.empty() ? '\0' : status.front();
}

// The process a shell started, found among all.
pid_t childOf(pid_t parent)
{
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string status = processStatus(entry.path());
        if (status.size() > 2 && std::stol(status.substr(2)) == static_cast<long>(parent)) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

// A signal sent to the program at the prompt ends it alone, with the
// terminal as it was: the shell that started it goes on.
TEST_F(Prompt, EndsAloneOnASignalWithTheTerminalRestored)
{
    struct Ending {
        int signal;
        const char* status;
    };
    for (const Ending ending : {Ending{SIGTERM, "143"}, Ending{SIGHUP, "129"}, Ending{SIGUSR1, "138"}}) {
        Session session(home(), state(), {}, Output::files, {"sh", "-c", R"("$@"; echo after $?; read line)", "sh"});
        ASSERT_TRUE(session.prompted("> ")) << session.shown();
        ASSERT_TRUE(session.enters("6 * 7")) << session.shown();
        session.type("4 +");
        ASSERT_TRUE(session.shows("4 +"));
        const pid_t evaluate = childOf(session.started());
        ASSERT_GT(evaluate, 0);
        ASSERT_EQ(::kill(evaluate, ending.signal), 0);
        // Gone, or ended and not yet waited for: the terminal is as it left it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (childOf(session.started()) == evaluate && processState(evaluate) != 'Z' &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(session.modes() & (ICANON | ECHO | ISIG), ICANON | ECHO | ISIG) << ending.signal;
        session.type(key::enter);
        EXPECT_EQ(session.exited(), 0) << ending.signal;
        EXPECT_EQ(session.output(), std::string("42\nafter ") + ending.status + "\n") << ending.signal;
    }
}

// Ctrl-Z, or SIGTSTP sent to the program, stops it with the terminal as it
// was; continued, it sets the terminal up again and draws the line anew.
TEST_F(Prompt, StopsWithTheTerminalRestoredAndGoesOnWhenContinued)
{
    Session session(home(), state(), {}, Output::files, {}, {.ownJob = true});
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7")) << session.shown();
    session.type("4 +");
    ASSERT_TRUE(session.shows("4 +"));
    session.type(key::suspend);
    ASSERT_TRUE(session.shows("stopped\r\n")) << session.shown();
    EXPECT_EQ(session.modes() & (ICANON | ECHO | ISIG), ICANON | ECHO | ISIG);
    session.type(key::enter);
    ASSERT_TRUE(session.prompted("> 4 +")) << session.shown();
    ASSERT_TRUE(session.enters(" 5")) << session.shown();

    const pid_t evaluate = session.foreground();
    ASSERT_EQ(::kill(evaluate, SIGTSTP), 0);
    ASSERT_TRUE(session.shows("stopped\r\n")) << session.shown();
    EXPECT_EQ(session.modes() & (ICANON | ECHO | ISIG), ICANON | ECHO | ISIG);
    session.type(key::enter);
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("1")) << session.shown();
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n9\n1\n");
    EXPECT_EQ(session.errors(), "");
}

// A terminal left non-blocking is waited on; one open for reading alone,
// with standard output closed, gets no values: standard output fails, as
// off a terminal.
TEST_F(Prompt, ReadsANonBlockingTerminal)
{
    Session session(home(), state(), {}, Output::files, {}, {.nonBlocking = true});
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7")) << session.shown();
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n");
    EXPECT_EQ(session.errors(), "");
}

// A line pasted under a limit of address space is evaluated whole, or
// refused as out of memory, wherever the memory ran out, in the editing or
// after it; never evaluated as far as the editing could hold it. The session
// goes on either way.
TEST_F(Prompt, EvaluatesAPastedLineWholeOrSaysItRanOutOfMemory)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    const std::string line = "1" + std::string(300'000, ' ') + "+2";
    bool ranOut = false;
    for (int megabytes = 8; megabytes <= 16; megabytes += 2) {
        Session session(home(), state(), {}, Output::files,
                        {"prlimit", "--as=" + std::to_string(megabytes * 1'000'000)});
        ASSERT_TRUE(session.prompted("> ")) << megabytes << " MB";
        session.pastes(line);
        session.pastes(key::enter);
        ASSERT_TRUE(session.prompted()) << megabytes << " MB";
        ASSERT_TRUE(session.enters("6 * 7")) << megabytes << " MB";
        const int status = session.end();
        if (session.errors().empty()) {
            EXPECT_EQ(session.output(), "3\n42\n") << megabytes << " MB";
            EXPECT_EQ(status, 0) << megabytes << " MB";
        } else {
            ranOut = true;
            EXPECT_EQ(session.errors(), "evaluate: line 1: out of memory\n") << megabytes << " MB";
            EXPECT_EQ(session.output(), "42\n") << megabytes << " MB";
            EXPECT_EQ(status, 2) << megabytes << " MB";
        }
    }
    EXPECT_TRUE(ranOut) << "no limit was tight enough to show it";
}

// Standard output is the same non-blocking terminal: a tree larger than the
// terminal holds, while nothing reads it, is waited on, not a failed write.
TEST_F(Prompt, WritesALargeTreeToANonBlockingTerminal)
{
    constexpr int terms = 400;
    std::string line = "1";
    for (int term = 2; term <= terms; ++term) {
        line.append("+1");
    }
    Session session(home(), state(), {"--ascii"}, Output::terminal, {}, {.nonBlocking = true});
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    session.type(line);
    session.type(key::enter);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool prompted = session.prompted();
    const std::string shown = session.shown();
    ASSERT_TRUE(prompted) << shown.substr(shown.rfind('\n', shown.size() - 2));
    EXPECT_NE(shown.find("\nPlusExp = " + std::to_string(terms) + "\r\n"), std::string::npos);
    EXPECT_EQ(session.end(), 0);
}

TEST_F(Prompt, WritesNoValueToTheTerminalWithStandardOutputClosed)
{
    Session session(home(), state(), {}, Output::files, {}, {.readOnlyAndNoOutput = true});
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    session.type("6 * 7");
    session.type(key::enter);
    EXPECT_EQ(session.exited(), 2) << session.shown();
    EXPECT_EQ(session.shown().find("42"), std::string::npos) << session.shown();
    EXPECT_EQ(session.errors(),
              std::string("evaluate: cannot write to standard output: ") + std::strerror(EBADF) + "\n");
}

TEST_F(Prompt, ShowsTreesAtThePrompt)
{
    struct Display {
        const char* option;
        const char* shown;
    };
    const std::vector<Display> displays = {
        {"--ascii", "NegativeExp = -3\n`-- ConstantExp 3\n"},
        {"--tree", "NegativeExp = -3\n`-- ConstantExp 3\n"}, // no locale: ASCII
        {"--dot", "digraph \"line 1\" {\n"},
        {"--json", R"({"label":"line 1","text":"-3","value":-3,)"},
    };
    for (const Display& display : displays) {
        Session session(home(), state(), {display.option});
        ASSERT_TRUE(session.prompted("> "));
        ASSERT_TRUE(session.enters("-3")) << display.option << ": " << session.shown();
        EXPECT_EQ(session.end(), 0) << display.option;
        EXPECT_TRUE(session.output().starts_with(display.shown)) << display.option << ":\n" << session.output();
    }
}

TEST_F(Prompt, WritesValuesInTheFormatAskedAndRefusesAsStrict)
{
    Session session(home(), state(), {"--hex", "--strict"});
    ASSERT_TRUE(session.prompted("> "));
    ASSERT_TRUE(session.enters("-0b1")) << session.shown();
    ASSERT_TRUE(session.enters("7 / 0")) << session.shown();
    ASSERT_TRUE(session.enters("0xff")) << session.shown();
    EXPECT_EQ(session.end(), 1);
    EXPECT_EQ(session.output(), "0xffffffff\n0x000000ff\n");
    EXPECT_EQ(session.errors(), "evaluate: line 2, column 1: DivideExp divided by zero\n7 / 0\n^\n");
}

// The history file cannot be written: one line says so, and the session goes
// on. Root may write any file, so as root the session runs as nobody, who may
// still search and read the directories on the way.
TEST_F(Prompt, WarnsOnceWhenTheHistoryCannotBeWritten)
{
    fs::create_directories(historyFile().parent_path());
    {
        const process::Fd file(process::checkCall(::open(historyFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0444),
                                                  "create the history file"));
        const std::string_view text = "_HiStOrY_V2_\n6\\040*\\0407\n";
        ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::vector<std::string> someoneElse;
    if (::geteuid() == 0) {
        someoneElse = {"setpriv",
                       "--reuid=65534",
                       "--regid=65534",
                       "--clear-groups",
                       "--inh-caps=+dac_read_search",
                       "--ambient-caps=+dac_read_search"};
    }
    Session session(home(), state(), {}, Output::files, someoneElse);
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters(key::upArrow)) << session.shown(); // the line read from the file
    ASSERT_TRUE(session.enters("-1 - 1"));
    ASSERT_TRUE(session.enters(key::upArrow)) << session.shown(); // and one from this run
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n-2\n-2\n");
    EXPECT_EQ(session.errors(), "evaluate: cannot write the history file " + historyFile().string() + ": " +
                                    std::strerror(EACCES) + "\n");
}

TEST_F(Prompt, WarnsOnceWhenTheHistoryCannotBeRead)
{
    fs::create_directories(historyFile().parent_path());
    {
        const process::Fd file(process::checkCall(::open(historyFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
                                                  "create the history file"));
        const std::string_view text = "not a history\n";
        ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> "));
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n");
    EXPECT_EQ(session.errors(),
              "evaluate: cannot read the history file " + historyFile().string() + ": not a history file\n");
    const process::Fd file(process::checkCall(::open(historyFile().c_str(), O_RDONLY | O_CLOEXEC), "open"));
    EXPECT_EQ(process::fileContents(file.get()), "not a history\n") << "a history it could not read was overwritten";
}

// A path is shown as a terminal can take it: a control, a character that shows
// nothing and a byte that is not UTF-8 as \x and its hexadecimal, and a
// backslash doubled, so that what is shown names one path.
TEST_F(Prompt, EscapesWhatATerminalCannotTakeInTheHistoryFilesPath)
{
    const fs::path unsafe = home() / "\x1b[31m \u00e9\xff\u009b\\";
    const fs::path file = unsafe / "evaluate" / "history";
    fs::create_directories(file.parent_path());
    {
        const process::Fd written(
            process::checkCall(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), "create the history file"));
        const std::string_view text = "not a history\n";
        ASSERT_EQ(::write(written.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    Session session(home(), unsafe);
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.errors(), "evaluate: cannot read the history file " + home().string() +
                                    "/\\x1b[31m \u00e9\\xff\\xc2\\x9b\\\\/evaluate/history: not a history file\n");
}

// A path too long for a message is shown by its end, so that the line is whole.
TEST_F(Prompt, ShowsTheEndOfAHistoryFilesPathTooLongForAMessage)
{
    fs::path deep = home();
    for (int level = 0; level < 6; ++level) {
        deep /= std::string(200, static_cast<char>('a' + level));
    }
    const fs::path file = deep / "evaluate" / "history";
    fs::create_directories(file.parent_path());
    {
        const process::Fd written(
            process::checkCall(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), "create the history file"));
        const std::string_view text = "not a history\n";
        ASSERT_EQ(::write(written.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    Session session(home(), deep);
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    const std::string errors = session.errors();
    const std::string_view before = "evaluate: cannot read the history file ...";
    const std::string_view after = ": not a history file\n";
    ASSERT_TRUE(errors.starts_with(before) && errors.ends_with(after)) << errors;
    const std::string shown = errors.substr(before.size(), errors.size() - before.size() - after.size());
    EXPECT_TRUE(file.string().ends_with(shown)) << shown;
    EXPECT_GT(shown.size(), 200U) << "too little of the path is shown";
}

// The history file, as sessions append to it: at once, under a file-size
// limit, as a file that is empty or no file at all, and past its bound.
class PromptHistory : public Prompt {
protected:
    void writeHistory(const std::string& text) const
    {
        fs::create_directories(historyFile().parent_path());
        const process::Fd file(process::checkCall(
            ::open(historyFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), "create the history file"));
        ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    [[nodiscard]] std::string history() const
    {
        const process::Fd file(process::checkCall(::open(historyFile().c_str(), O_RDONLY | O_CLOEXEC), "open"));
        return process::fileContents(file.get());
    }
    [[nodiscard]] std::string cannotWrite(int error) const
    {
        return "evaluate: cannot write the history file " + historyFile().string() + ": " + std::strerror(error) + "\n";
    }
};

constexpr std::string_view historyCookie = "_HiStOrY_V2_\n";

TEST_F(PromptHistory, TwoSessionsAtOnceKeepEachOthersLines)
{
    Session first(home(), state());
    Session second(home(), state());
    ASSERT_TRUE(first.prompted("> "));
    ASSERT_TRUE(second.prompted("> "));
    ASSERT_TRUE(first.enters("1"));
    ASSERT_TRUE(second.enters("2"));
    ASSERT_TRUE(first.enters("3"));
    ASSERT_TRUE(second.enters("4"));
    EXPECT_EQ(first.end(), 0);
    EXPECT_EQ(second.end(), 0);
    EXPECT_EQ(history(), std::string(historyCookie) + "1\n2\n3\n4\n");

    Session third(home(), state());
    ASSERT_TRUE(third.prompted("> "));
    ASSERT_TRUE(third.enters(std::string(key::upArrow).append(key::upArrow).append(key::upArrow))) << third.shown();
    EXPECT_EQ(third.end(), 0);
    EXPECT_EQ(third.output(), "2\n");
}

// The write fails at once, or part-way, with SIGXFSZ at its default or
// ignored: the file stays as it was, and the program goes on.
TEST_F(PromptHistory, LeavesTheFileAsItWasWhenAWriteFails)
{
    constexpr std::size_t limit = 65536;
    std::string line = "1";
    for (int term = 2; term <= 50; ++term) {
        line.append("+1");
    }
    // A thousand lines of a hundred bytes, past the limit; and cut below it, a line's length away.
    std::string past(historyCookie);
    for (int number = 1; number <= 1000; ++number) {
        past.append(std::to_string(number)).append("+").append(line).append("\n");
    }
    const std::vector<std::string> files = {past, past.substr(0, limit - line.size() / 2)};
    for (const std::string& before : files) {
        for (const std::string_view trap : {"", "trap '' XFSZ; "}) {
            writeHistory(before);
            Session session(
                home(), state(), {}, Output::files,
                {"prlimit", "--fsize=" + std::to_string(limit), "sh", "-c", std::string(trap) + "exec \"$@\"", "sh"});
            ASSERT_TRUE(session.prompted("> ")) << session.shown();
            ASSERT_TRUE(session.enters(line)) << session.shown();
            ASSERT_TRUE(session.enters("6 * 7")) << session.shown();
            EXPECT_EQ(session.end(), 0) << trap;
            EXPECT_EQ(session.output(), "50\n42\n") << trap;
            EXPECT_EQ(session.errors(), cannotWrite(EFBIG)) << trap;
            EXPECT_TRUE(history() == before)
                << trap << before.size() << " bytes before, " << history().size() << " after";
        }
    }
}

TEST_F(PromptHistory, TakesAnEmptyFileForAnEmptyHistoryAndReadsNoFifo)
{
    writeHistory("");
    {
        Session session(home(), state());
        ASSERT_TRUE(session.prompted("> "));
        ASSERT_TRUE(session.enters("6 * 7"));
        EXPECT_EQ(session.end(), 0);
        EXPECT_EQ(session.errors(), "");
    }
    EXPECT_EQ(history(), std::string(historyCookie) + "6\\040*\\0407\n");

    fs::remove(historyFile());
    process::checkCall(::mkfifo(historyFile().c_str(), 0600), "mkfifo");
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n");
    EXPECT_EQ(session.errors(),
              "evaluate: cannot read the history file " + historyFile().string() + ": not a regular file\n");
}

TEST_F(PromptHistory, TrimsAFileOfMoreLinesThanItKeeps)
{
    std::string lines;
    for (int number = 1; number <= 2500; ++number) {
        lines.append(std::to_string(number)).append("\n");
    }
    writeHistory(std::string(historyCookie) + lines);
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> "));
    ASSERT_TRUE(session.enters(key::upArrow)) << session.shown(); // the last line again: not kept twice
    ASSERT_TRUE(session.enters("2501"));
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "2500\n2501\n");
    EXPECT_EQ(history(), std::string(historyCookie) + lines.substr(lines.find("\n1501\n") + 1) + "2501\n");
}

// A line the locale's character set cannot decode, as an editor may leave
// one, would stop the recall at it and hide every older line: it is skipped.
TEST_F(PromptHistory, RecallsPastALineTheLocaleCannotDecode)
{
    writeHistory(std::string(historyCookie) + "5*5\n1+\xff\n6*6\n");
    Session session(home(), state());
    ASSERT_TRUE(session.prompted("> "));
    ASSERT_TRUE(session.enters(std::string(key::upArrow).append(key::upArrow))) << session.shown();
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "25\n");
    EXPECT_EQ(session.errors(), "");
}

// A history larger than the memory left is a file that cannot be read: said,
// left as it was, and the session goes on.
TEST_F(PromptHistory, GoesOnWithoutAHistoryTooLargeForTheMemoryLeft)
{
    if (!addressSpaceLimitsApply()) {
        GTEST_SKIP() << "address-space limits do not apply to this build";
    }
    std::string large(historyCookie);
    for (int number = 1; number <= 1000; ++number) {
        large.append(std::to_string(number)).append("+").append(std::string(12'000, '1')).append("\n");
    }
    writeHistory(large);
    Session session(home(), state(), {}, Output::files, {"prlimit", "--as=16000000"});
    ASSERT_TRUE(session.prompted("> ")) << session.shown() << session.errors();
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    EXPECT_EQ(session.output(), "42\n");
    EXPECT_EQ(session.errors(),
              "evaluate: cannot read the history file " + historyFile().string() + ": " + std::strerror(ENOMEM) + "\n");
    EXPECT_TRUE(history() == large) << "the file was changed";
}

// What starts a session as someone a directory of mode 0500 shuts out, as
// root is not: as root, nobody, who may read every file.
std::vector<std::string> asSomeoneElse()
{
    if (::geteuid() != 0) {
        return {};
    }
    return {"setpriv",
            "--reuid=65534",
            "--regid=65534",
            "--clear-groups",
            "--inh-caps=+dac_read_search",
            "--ambient-caps=+dac_read_search"};
}

// A trimmed copy that cannot be made beside the file is said once; each line
// is still added to the file, untrimmed.
TEST_F(PromptHistory, KeepsAddingLinesWhenItsTrimmedCopyCannotBeMade)
{
    std::string lines(historyCookie);
    for (int number = 1; number <= 2000; ++number) {
        lines.append(std::to_string(number)).append("\n");
    }
    writeHistory(lines);
    const fs::path historyDirectory = historyFile().parent_path();
    if (::geteuid() == 0) {
        process::checkCall(::chown(historyFile().c_str(), 65534, 65534), "chown");
    }
    fs::permissions(historyDirectory, fs::perms::owner_read | fs::perms::owner_exec);
    Session session(home(), state(), {}, Output::files, asSomeoneElse());
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("7*7"));
    ASSERT_TRUE(session.enters("8*8"));
    EXPECT_EQ(session.end(), 0);
    fs::permissions(historyDirectory, fs::perms::owner_all);
    EXPECT_EQ(session.output(), "49\n64\n");
    EXPECT_EQ(session.errors(),
              "evaluate: cannot trim the history file " + historyFile().string() + ": " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(history(), lines + "7*7\n8*8\n");
}

// A directory that cannot be made is said with mkdir's error, not the file's
// missing one.
TEST_F(PromptHistory, SaysWhyItsDirectoryCannotBeMade)
{
    fs::permissions(home(), fs::perms::owner_read | fs::perms::owner_exec);
    Session session(home(), state(), {}, Output::files, asSomeoneElse());
    ASSERT_TRUE(session.prompted("> ")) << session.shown();
    ASSERT_TRUE(session.enters("6 * 7"));
    EXPECT_EQ(session.end(), 0);
    fs::permissions(home(), fs::perms::owner_all);
    EXPECT_EQ(session.errors(), cannotWrite(EACCES));
    EXPECT_FALSE(fs::exists(state()));
}

} // namespace
