// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "stack.h"

#include "uninterrupted.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fcntl.h>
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

// The kernel maps this much of main's stack below the arguments and the
// environment when the program starts (or the whole stack limit, if less);
// the frames on the way to here take a small part of it, half at the very most.
constexpr std::uintptr_t mappedAtStart = std::uintptr_t{128} << 10;

// Calls TAKE with each line of the file at PATH, small lines of /proc, until
// it returns true; false if none did or the file could not be read whole.
template <typename Take>
bool findLine(const char* path, Take&& take)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    constexpr std::size_t room = std::size_t{8} << 10; // a line of the mappings, its path up to PATH_MAX
    std::array<char, room> buffer{};
    std::size_t held = 0;
    bool found = false;
    while (!found) {
        const ssize_t got = uninterrupted(
            [&] { return ::read(descriptor, std::span(buffer).subspan(held).data(), buffer.size() - held); });
        if (got <= 0) {
            break;
        }
        held += static_cast<std::size_t>(got);
        std::string_view rest(buffer.data(), held);
        for (std::size_t newline = 0; !found && (newline = rest.find('\n')) != std::string_view::npos;) {
            found = take(rest.substr(0, newline));
            rest.remove_prefix(newline + 1);
        }
        if (rest.size() == buffer.size()) {
            break; // a line longer than the buffer
        }
        std::copy(rest.begin(), rest.end(), buffer.begin());
        held = rest.size();
    }
    static_cast<void>(::close(descriptor));
    return found;
}

constexpr int decimal = 10;
constexpr int hexadecimal = 16;

// The number, in BASE, at the front of TEXT, which is left after it.
template <typename Number>
std::optional<Number> leading(std::string_view& text, int base)
{
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (error != std::errc()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return number;
}

// The pages mapped now, as the address-space limit counts them.
std::optional<std::uint64_t> mappedPages()
{
    std::optional<std::uint64_t> pages;
    static_cast<void>(findLine("/proc/self/statm", [&pages](std::string_view line) {
        pages = leading<std::uint64_t>(line, decimal);
        return true;
    }));
    return pages;
}

// The lowest address of the mapping that holds ADDRESS.
std::optional<std::uintptr_t> mappingStart(std::uintptr_t address)
{
    std::optional<std::uintptr_t> start;
    static_cast<void>(findLine("/proc/self/maps", [&start, address](std::string_view line) {
        const std::optional<std::uintptr_t> low = leading<std::uintptr_t>(line, hexadecimal);
        if (!low || !line.starts_with('-')) {
            return true; // not as the kernel writes it: nothing is told
        }
        line.remove_prefix(1);
        const std::optional<std::uintptr_t> high = leading<std::uintptr_t>(line, hexadecimal);
        if (!high) {
            return true;
        }
        if (*low <= address && address < *high) {
            start = low;
            return true;
        }
        return false;
    }));
    return start;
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
    const auto frame = std::bit_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t mapped = frame > mappedAtStart / 2 ? frame - mappedAtStart / 2 : frame;
    const std::uintptr_t bottom = top > limit ? top - narrowed<std::uintptr_t>(limit) : 0;
    floor = std::max(mapped, bottom);
}

bool StackRunner::fitsBelow(std::uintptr_t frame, std::uint64_t needed) const
{
    if (top == 0) {
        return needed <= limit;
    }
    const std::uint64_t used = top > frame ? top - frame : 0;
    if (used > limit || needed > limit - used || needed > frame) {
        return false;
    }
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) != 0) {
        return false;
    }
    if (space.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    const std::optional<std::uint64_t> pages = mappedPages();
    const std::optional<std::uintptr_t> start = mappingStart(frame);
    if (!pages || !start) {
        return false;
    }
    // The kernel counts whole pages, and grows the stack by the pages below its mapping.
    const std::uint64_t page = pageSize();
    const std::uintptr_t lowest = frame - narrowed<std::uintptr_t>(needed);
    const std::uint64_t growth = lowest < *start ? (*start - lowest + page - 1) / page : 0;
    return *pages + growth <= space.rlim_cur / page;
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
