// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "stack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace evaluate {

namespace {

// The size the stack may grow to; an unlimited stack counts as the usual 8 MiB.
std::uint64_t stackLimit()
{
    constexpr std::uint64_t usual = std::uint64_t{8} << 20;
    rlimit limit{};
    return ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : usual;
}

// The page size, or the usual 4 KiB where the system does not say.
std::size_t pageSize()
{
    constexpr std::size_t usualPage = 4096;
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : usualPage;
}

// VALUE, known to fit, as a To; a cast only where the types differ, as on a 32-bit machine.
template <typename To, typename From>
constexpr To narrowed(From value)
{
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else {
        return static_cast<To>(value);
    }
}

// The end of the main thread's stack, the page after the last bytes the
// kernel put there: the name the program was started by, which the auxiliary
// vector points to. Where it says nothing, the arguments and the environment
// are taken to fill the quarter of the limit the kernel allows them above
// FRAME.
std::uintptr_t stackTop(std::uint64_t limit, std::uintptr_t frame)
{
    const std::uintptr_t page = pageSize();
    const unsigned long name = ::getauxval(AT_EXECFN);
    if (name == 0) {
        const std::uint64_t room =
            std::min<std::uint64_t>(limit / 4, std::numeric_limits<std::uintptr_t>::max() - frame);
        return frame + narrowed<std::uintptr_t>(room);
    }
    // The name, its NUL and the pointer's worth of zeros after it, to the end of the page.
    const std::uintptr_t end = name + std::strlen(std::bit_cast<const char*>(name)) + 1 + sizeof(void*);
    return (end + page - 1) / page * page;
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

StackRunner::StackRunner()
    : limit(stackLimit()), top(stackTop(limit, std::bit_cast<std::uintptr_t>(__builtin_frame_address(0))))
{
}

Ran StackRunner::onOwnThread(std::size_t stack, void (*work)(void*), void* context)
{
    Job job{work, context, false};
    const std::size_t guard = pageSize();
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
