// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "stack.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace evaluate {

namespace {

// The stack main may still use, from the limit it really has: what the kernel
// puts above main, the arguments and the environment, takes at most a quarter
// of RLIMIT_STACK, and the auxiliary vector and the start-up's frames a little
// more. An unlimited stack counts as the usual 8 MiB.
std::uint64_t mainStackLeft()
{
    constexpr std::uint64_t usual = std::uint64_t{8} << 20;
    constexpr std::uint64_t besideArguments = std::uint64_t{64} << 10;
    rlimit limit{};
    const std::uint64_t size =
        ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : usual;
    const std::uint64_t belowArguments = size - size / 4;
    return belowArguments > besideArguments ? belowArguments - besideArguments : 0;
}

struct Job {
    void (*work)(void*);
    void* context;
    bool outOfMemory;
};

void* runJob(void* argument)
{
    auto& job = *static_cast<Job*>(argument);
    try {
        job.work(job.context);
    } catch (const std::bad_alloc&) {
        job.outOfMemory = true;
    }
    return nullptr;
}

} // namespace

StackRunner::StackRunner() : stackHere(mainStackLeft()) {}

Ran StackRunner::onOwnThread(std::size_t stack, void (*work)(void*), void* context)
{
    Job job{work, context, false};
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    const std::size_t size = (stack + guard - 1) / guard * guard + guard;
    void* const memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return {Ran::Failure::stack, errno, stack};
    }
    // The lowest page cannot be touched, so that an overrun faults.
    if (::mprotect(memory, guard, PROT_NONE) != 0) {
        const int error = errno;
        static_cast<void>(::munmap(memory, size));
        return {Ran::Failure::stack, error, stack};
    }
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstack(&attributes, memory, size);
        pthread_t thread{};
        if (error == 0) {
            error = pthread_create(&thread, &attributes, &runJob, &job);
        }
        static_cast<void>(pthread_attr_destroy(&attributes));
        if (error == 0) {
            error = pthread_join(thread, nullptr);
        }
    }
    static_cast<void>(::munmap(memory, size));
    if (error != 0) {
        return {Ran::Failure::thread, error, stack};
    }
    return {job.outOfMemory ? Ran::Failure::memory : Ran::Failure::none};
}

} // namespace evaluate
