// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Runs the program as a separate process and checks what it writes and returns,
// on every kind of standard output whose buffering or failure differs.

#include "process.h"
#include "program_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace process = support::process;
using process::Outcome;
using process::Sigpipe;
using process::Stdout;

constexpr const char* expectedLine = "5 * (10 - 8) + (-(10 / 2)) = 5.\n";

Outcome runProgram(Stdout mode, Sigpipe sigpipe = Sigpipe::byDefault, const std::vector<std::string>& arguments = {})
{
    return process::run(sampleCommand, {.arguments = arguments, .out = mode, .sigpipe = sigpipe});
}

int exitCode(int status) { return process::exitCode(status); }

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
    const auto cases = std::to_array<process::WriteFailure>({
        {"full device", Stdout::full, Sigpipe::byDefault, ENOSPC},
        {"closed", Stdout::closed, Sigpipe::byDefault, EBADF},
        {"hung-up terminal", Stdout::hungUpTerminal, Sigpipe::byDefault, EIO},
        {"broken pipe, SIGPIPE ignored", Stdout::brokenPipe, Sigpipe::ignored, EPIPE},
    });
    for (const process::WriteFailure& testCase : cases) {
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

// A blocked signal stays blocked across exec; the program must still start
// with SIGPIPE deliverable.
TEST(Program, DiesOfSigpipeEvenWhenTheTestProcessBlocksIt)
{
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &sigpipe, &previous), 0);
    Outcome run;
    try {
        run = runProgram(Stdout::brokenPipe, Sigpipe::byDefault);
    } catch (...) {
        static_cast<void>(pthread_sigmask(SIG_SETMASK, &previous, nullptr));
        throw;
    }
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
    EXPECT_EQ(run.err, "");
}

// Runs BODY with the test process's standard input and output closed, then
// reopens those that were open; what BODY threw, if anything. Nothing may
// print meanwhile. The runner may have closed them already.
std::string withStandardInputAndOutputClosed(const std::function<void()>& body)
{
    const std::array<int, 2> standard = {STDIN_FILENO, STDOUT_FILENO};
    std::array<int, 2> saved{-1, -1};
    for (std::size_t i = 0; i < standard.size(); ++i) {
        if (::fcntl(standard.at(i), F_GETFD) != -1) {
            saved.at(i) = process::checkCall(::fcntl(standard.at(i), F_DUPFD_CLOEXEC, STDERR_FILENO + 1), "fcntl");
            process::checkCall(::close(standard.at(i)), "close");
        }
    }
    std::string failure;
    try {
        body();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    for (std::size_t i = 0; i < standard.size(); ++i) {
        if (saved.at(i) != -1) {
            process::checkCall(::dup2(saved.at(i), standard.at(i)), "dup2");
            static_cast<void>(::close(saved.at(i)));
        }
    }
    return failure;
}

// With standard input and output closed, the test's own files would land on
// descriptors 0 and 1 and be overwritten when the child's are set up.
TEST(Program, RunsWhenTheTestProcessHasItsStandardDescriptorsClosed)
{
    Outcome written;
    Outcome refused;
    ASSERT_EQ(withStandardInputAndOutputClosed([&] {
                  written = runProgram(Stdout::file);
                  refused = runProgram(Stdout::full);
              }),
              "");
    EXPECT_EQ(exitCode(written.status), 0);
    EXPECT_EQ(written.out, expectedLine);
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(exitCode(refused.status), 1);
    EXPECT_EQ(refused.err, errorLine(ENOSPC));
}

} // namespace
