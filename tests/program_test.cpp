// Runs the program as a separate process and checks what it writes and returns.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* programPath = PROGRAM_PATH;
constexpr const char* expectedLine = "5 * (10 - 8) + (-(10 / 2)) = 5.\n";

enum class Stdout { captured, full, closed };

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

struct FileCloser {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File temporaryFile()
{
    File file(std::tmpfile());
    if (!file) {
        throw std::system_error(errno, std::generic_category(), "tmpfile");
    }
    return file;
}

std::string contents(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    std::array<char, 4096> buffer{};
    for (std::size_t read = 0; (read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
        text.append(buffer.data(), read);
    }
    return text;
}

void check(int result, const char* what)
{
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), what);
    }
}

Outcome runProgram(Stdout mode, std::vector<std::string> arguments = {})
{
    const File out = temporaryFile();
    const File err = temporaryFile();

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    switch (mode) {
    case Stdout::captured:
        check(posix_spawn_file_actions_adddup2(&actions, fileno(out.get()), STDOUT_FILENO), "adddup2");
        break;
    case Stdout::full:
        check(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0), "addopen");
        break;
    case Stdout::closed:
        check(posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO), "addclose");
        break;
    }
    check(posix_spawn_file_actions_adddup2(&actions, fileno(err.get()), STDERR_FILENO), "adddup2");

    std::string program = programPath;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, programPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    check(spawned, "posix_spawn");

    Outcome outcome;
    if (waitpid(pid, &outcome.status, 0) != pid) {
        throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    outcome.out = contents(out.get());
    outcome.err = contents(err.get());
    return outcome;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(Program, PrintsTheOneLineAndSucceedsWhateverItsArguments)
{
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"--help"}, {"1", "", "-x", "5 * 5"}};
    for (const auto& arguments : argumentLists) {
        const Outcome run = runProgram(Stdout::captured, arguments);
        EXPECT_EQ(exitCode(run.status), 0) << arguments.size() << " arguments";
        EXPECT_EQ(run.out, expectedLine);
        EXPECT_EQ(run.err, "");
    }
}

TEST(Program, FailsWithAMessageWhenTheLineCannotBeWritten)
{
    struct FailureCase {
        Stdout mode;
        int error;
    };
    const auto cases = std::to_array<FailureCase>({{Stdout::full, ENOSPC}, {Stdout::closed, EBADF}});
    for (const FailureCase& testCase : cases) {
        const Outcome run = runProgram(testCase.mode);
        EXPECT_EQ(exitCode(run.status), 1) << std::strerror(testCase.error);
        EXPECT_EQ(run.err, std::string("evaluate-sample: cannot write to standard output: ") +
                               std::strerror(testCase.error) + "\n");
    }
}

} // namespace
