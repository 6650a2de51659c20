// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "jobs.h"

#include "descriptors.h"
#include "line_reader.h"
#include "uninterrupted.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace evaluate {

std::size_t defaultJobs()
{
    constexpr std::size_t most = 8;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 1;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&allowed)), 1, most);
}

namespace {

constexpr std::size_t spare = LineReader::spare;

// Lines of input, and what evaluating them gave.
struct Chunk {
    std::vector<char> bytes; // the lines, then at least spare bytes
    std::size_t size = 0;    // of the lines
    std::size_t firstLine = 0;

    std::vector<char> out;
    std::vector<KeptMessage> said;
    bool done = false;
    // The line the chunk stopped at, to be evaluated again: its start, end and number.
    bool stopped = false;
    std::size_t stopStart = 0;
    std::size_t stopEnd = 0;
    std::size_t stopLine = 0;
};

// The end of the line that starts at START: its newline, or the end of the chunk.
std::size_t lineEnd(const Chunk& chunk, std::size_t start)
{
    const std::span<const char> rest = std::span(chunk.bytes).subspan(start, chunk.size - start);
    return static_cast<std::size_t>(std::find(rest.begin(), rest.end(), '\n') - rest.begin()) + start;
}

// Where a line lies in its chunk: its first byte, and its newline or the chunk's end.
struct Place {
    std::size_t start;
    std::size_t end;
};

// Hands TAKE(line, place) the lines of CHUNK from the one at START,
// numbered NUMBER and ending at END, until it returns false; false then.
template <typename Take>
bool eachLine(Chunk& chunk, std::size_t start, std::size_t end, std::size_t number, Take&& take)
{
    while (start < chunk.size) {
        if (!take(Line{number, std::span(chunk.bytes).subspan(start, end - start), true}, Place{start, end})) {
            return false;
        }
        start = end + 1;
        ++number;
        if (start < chunk.size) {
            end = lineEnd(chunk, start);
        }
    }
    return true;
}

// The parser ends a line's text where it lies with a NUL, over its newline or
// the CR before it. Put back as the line is left, even by an exception: a
// line the worker stops at, or a chunk it gives up, is evaluated again.
class LineEndKept {
public:
    LineEndKept(Chunk& chunk, Place place)
        : kept(std::span(chunk.bytes).subspan(place.end > place.start ? place.end - 1 : place.end, 2))
    {
        std::copy(kept.begin(), kept.end(), saved.begin());
    }
    LineEndKept(const LineEndKept&) = delete;
    LineEndKept& operator=(const LineEndKept&) = delete;
    LineEndKept(LineEndKept&&) = delete;
    LineEndKept& operator=(LineEndKept&&) = delete;
    ~LineEndKept() { std::copy(saved.begin(), saved.end(), kept.begin()); }

private:
    std::span<char> kept; // the line's last byte, if any, and the one after it: within the spare bytes
    std::array<char, 2> saved{};
};

// A worker's stack: a tree taller than fits in it gets a thread of its own, as on the main thread.
constexpr std::size_t workerStack = std::size_t{1} << 20;
// What a worker's own frames take of it, above the evaluator's.
constexpr std::size_t workerFrames = std::size_t{64} << 10;

// A thread on a stack reserved here, as a tall tree's is, rather than by the
// thread library, which keeps the stacks of threads that ended for the next
// ones: their address space is back once it is joined.
class StackThread {
public:
    StackThread() = default;
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    StackThread(StackThread&& other) noexcept
        : memory(std::exchange(other.memory, nullptr)), size(other.size), thread(other.thread)
    {
    }
    StackThread& operator=(StackThread&&) = delete;
    ~StackThread() { join(); }

    // Runs BODY(CONTEXT) on the new thread; false when none could be had.
    bool start(void* (*body)(void*), void* context)
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
        size = workerStack + guard;
        memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE,
                        -1, 0);
        if (memory == MAP_FAILED) {
            memory = nullptr;
            return false;
        }
        pthread_attr_t attributes;
        bool started = ::mprotect(memory, guard, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0;
        if (started) {
            started = pthread_attr_setstack(&attributes, memory, size) == 0 &&
                      pthread_create(&thread, &attributes, body, context) == 0;
            static_cast<void>(pthread_attr_destroy(&attributes));
        }
        if (!started) {
            static_cast<void>(::munmap(memory, size));
            memory = nullptr;
        }
        return started;
    }

    void join()
    {
        if (memory != nullptr) {
            static_cast<void>(pthread_join(thread, nullptr));
            static_cast<void>(::munmap(memory, size));
            memory = nullptr;
        }
    }

private:
    void* memory = nullptr;
    std::size_t size = 0;
    pthread_t thread{};
};

// Wakes the main thread from its wait for input, with a byte down a pipe
// that it polls beside the input: a line a worker stopped at waits for it.
class Wakeup {
public:
    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    Wakeup(Wakeup&&) = delete;
    Wakeup& operator=(Wakeup&&) = delete;
    ~Wakeup()
    {
        for (const int end : ends) {
            if (end >= 0) {
                static_cast<void>(::close(end));
            }
        }
    }

    // False when no pipe could be had.
    bool open()
    {
        if (ends[0] < 0) {
            ends = wakePipe();
        }
        return ends[0] >= 0;
    }
    void wake() const
    {
        constexpr char byte = 0;
        // A full pipe already wakes it.
        static_cast<void>(uninterrupted([&] { return ::write(ends[1], &byte, 1); }));
    }
    // Empties the pipe, once the wait is over.
    void clear() const
    {
        std::array<char, 64> bytes{};
        while (uninterrupted([&] { return ::read(ends[0], bytes.data(), bytes.size()); }) > 0) {
        }
    }
    [[nodiscard]] int descriptor() const { return ends[0]; }

private:
    std::array<int, 2> ends{-1, -1};
};

// A worker's own evaluator, its output and messages kept in memory.
struct Worker {
    Output out{Output::Keep{keptOutputBytes}};
    std::vector<KeptMessage> said;
    Messages messages{out, said};
    std::unique_ptr<Evaluator> evaluator;

    explicit Worker(const MakeEvaluator& make) : evaluator(make(out, messages, StackRunner(workerStack - workerFrames)))
    {
    }

    // False when it ran out of memory outside an expression, and left nothing.
    bool evaluated(Chunk& chunk)
    {
        try {
            evaluate(chunk);
            return true;
        } catch (const std::bad_alloc&) {
            static_cast<void>(out.take(0));
            said.clear();
            return false;
        }
    }

    void evaluate(Chunk& chunk)
    {
        // Each tree with the blank line before it; the writer drops the first of all.
        evaluator->treesDrawn(1);
        const std::size_t end = chunk.size == 0 ? 0 : lineEnd(chunk, 0);
        const bool whole = eachLine(chunk, 0, end, chunk.firstLine, [&](const Line& line, Place place) {
            const std::size_t before = out.total();
            const std::size_t messagesBefore = said.size();
            const LineEndKept kept(chunk, place);
            if (evaluator->line(line) && !out.overflowed() && out.total() <= keptOutputBytes) {
                return true;
            }
            chunk.stopped = true;
            chunk.stopStart = place.start;
            chunk.stopEnd = place.end;
            chunk.stopLine = line.number;
            chunk.out = out.take(before);
            said.resize(messagesBefore, KeptMessage{});
            return false;
        });
        if (whole) {
            chunk.out = out.take(out.total());
        }
        chunk.said = std::exchange(said, {});
    }
};

class Jobs {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as evaluateLines names them
    Jobs(int descriptor, std::size_t jobs, Evaluator& evaluator, Output& output, Messages& messages,
         const MakeEvaluator& make)
        : fd(descriptor), most(jobs), own(evaluator), out(output), said(messages), makeEvaluator(make)
    {
    }
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;
    Jobs(Jobs&&) = delete;
    Jobs& operator=(Jobs&&) = delete;
    ~Jobs() { stopPool(); }

    int run();

private:
    // The main thread's.
    // What MAKE allocates, once more with the workers and their memory gone if it runs out.
    template <typename Make>
    auto allocated(Make&& make)
    {
        try {
            return make();
        } catch (const std::bad_alloc&) {
            static_cast<void>(drain());
            stopPool();
            return make();
        }
    }
    bool takeLines();
    bool makeRoom();
    bool hand(std::unique_ptr<Chunk> chunk);
    bool evaluateHere(Chunk& chunk, std::size_t start, std::size_t end, std::size_t number);
    bool drain();
    bool awaitInput();
    void rescue(std::unique_lock<std::mutex>& held);
    void startPool();
    void stopPool();
    void lineNotHeld(std::size_t number);

    // The workers'.
    static void* worker(void* jobs)
    {
        static_cast<Jobs*>(jobs)->work();
        return nullptr;
    }
    void work();
    void writeReady(std::unique_lock<std::mutex>& held);
    bool write(const Chunk& chunk);

    int fd;
    std::size_t most;
    Evaluator& own;
    Output& out;
    Messages& said;
    const MakeEvaluator& makeEvaluator;
    std::size_t bytesRead = 0;
    // The input being read: the line it ends in so far, after the lines before it.
    std::vector<char> buffer = std::vector<char>(chunkBytes + spare);
    std::size_t filled = 0;
    std::size_t scanned = 0; // up to here, no newline
    std::size_t lines = 0;   // whole so far
    bool skipping = false;   // the rest of a line too long for memory
    int failure = 0;
    bool noThreads = false; // none could be started
    bool drawn = false;     // a tree was written
    std::vector<StackThread> threads;
    Wakeup wakeup;

    std::mutex lock;
    std::condition_variable changed; // for the main thread: room, a rescue, the end
    std::condition_variable ready;   // for the workers: a chunk to take, or the end
    // Chunks not yet written, in input order; the first is number firstSeq.
    std::deque<std::unique_ptr<Chunk>> chunks;
    std::size_t firstSeq = 0;
    std::size_t nextSeq = 0; // the next to evaluate
    bool stopping = false;
    bool writing = false;
    bool outputFailed = false;
    // Written up to the line it stopped at, which waits for the main thread.
    std::unique_ptr<Chunk> rescuing;
};

int Jobs::run()
{
    while (true) {
        // As one job, values leave before the read waits for more.
        if (threads.empty() && !out.flush()) {
            break;
        }
        if (!threads.empty() && !awaitInput()) {
            if (outputFailed) {
                break;
            }
            continue;
        }
        const std::span<char> free = std::span(buffer).subspan(filled, buffer.size() - spare - filled);
        const ssize_t got = uninterrupted([&] { return ::read(fd, free.data(), free.size()); });
        if (got < 0) {
            failure = errno;
            break;
        }
        if (got == 0) {
            if (filled > 0 && !skipping) {
                auto chunk = allocated([] { return std::make_unique<Chunk>(); });
                chunk->firstLine = lines + 1;
                chunk->size = filled;
                chunk->bytes = std::move(buffer);
                static_cast<void>(hand(std::move(chunk)));
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
        bytesRead += static_cast<std::size_t>(got);
        if (!takeLines()) {
            break;
        }
    }
    static_cast<void>(drain());
    stopPool();
    return failure;
}

// The whole lines read so far go on as a chunk; false once the output has failed.
bool Jobs::takeLines()
{
    const std::string_view data(buffer.data(), filled);
    std::size_t cut = data.substr(scanned).rfind('\n');
    cut = cut == std::string_view::npos ? cut : cut + scanned;
    if (skipping) {
        if (cut == std::string_view::npos) {
            filled = scanned = 0;
            return true;
        }
        // The end of the line that could not be held: gone with it.
        const std::size_t first = data.find('\n');
        ++lines;
        skipping = false;
        std::copy(std::next(buffer.begin(), static_cast<std::ptrdiff_t>(first + 1)),
                  std::next(buffer.begin(), static_cast<std::ptrdiff_t>(filled)), buffer.begin());
        filled -= first + 1;
        cut = first == cut ? std::string_view::npos : cut - first - 1;
    }
    if (cut == std::string_view::npos) {
        scanned = filled;
        return filled < buffer.size() - spare || makeRoom();
    }
    const std::size_t size = cut + 1;
    const std::size_t rest = filled - size;
    // A chunk longer than a block is evaluated alone: the workers go first,
    // so that what they freed is the room for what is allocated after them.
    if (size > chunkBytes) {
        if (!drain()) {
            return false;
        }
        stopPool();
    }
    std::vector<char> next =
        allocated([rest] { return std::vector<char>((rest < chunkBytes ? chunkBytes : 2 * rest) + spare); });
    std::copy(std::next(buffer.begin(), static_cast<std::ptrdiff_t>(size)),
              std::next(buffer.begin(), static_cast<std::ptrdiff_t>(filled)), next.begin());
    auto chunk = allocated([] { return std::make_unique<Chunk>(); });
    chunk->firstLine = lines + 1;
    chunk->size = size;
    lines += static_cast<std::size_t>(
        std::count(buffer.begin(), std::next(buffer.begin(), static_cast<std::ptrdiff_t>(size)), '\n'));
    chunk->bytes = std::exchange(buffer, std::move(next));
    filled = scanned = rest;
    return hand(std::move(chunk));
}

// A line longer than the buffer: doubled, with the other jobs' memory back if
// need be, or else skipped as one job skips it; false once the output has failed.
bool Jobs::makeRoom()
{
    const std::size_t larger = 2 * (buffer.size() - spare) + spare;
    try {
        buffer.resize(larger);
        return true;
    } catch (const std::bad_alloc&) {
    }
    if (!drain()) {
        return false;
    }
    stopPool();
    try {
        buffer.resize(larger);
        return true;
    } catch (const std::bad_alloc&) {
    }
    buffer = std::vector<char>(); // released first, so that the first size can be had again
    buffer.resize(chunkBytes + spare);
    filled = scanned = 0;
    skipping = true;
    lineNotHeld(lines + 1);
    return !outputFailed;
}

void Jobs::lineNotHeld(std::size_t number)
{
    own.treesDrawn(drawn ? 1 : 0);
    if (!own.line(Line{number, {}, false})) {
        outputFailed = true;
    }
}

// A chunk goes to the workers, or is evaluated here: while the input has held
// no more than a block, where no thread can be had, and for a line longer than a block.
bool Jobs::hand(std::unique_ptr<Chunk> chunk)
{
    if (chunk->bytes.size() > chunkBytes + spare) {
        if (!drain()) {
            return false;
        }
        stopPool();
        return evaluateHere(*chunk, 0, lineEnd(*chunk, 0), chunk->firstLine);
    }
    if (threads.empty() && !noThreads && most > 1 && bytesRead > chunkBytes) {
        startPool();
    }
    if (threads.empty()) {
        return evaluateHere(*chunk, 0, chunk->size == 0 ? 0 : lineEnd(*chunk, 0), chunk->firstLine);
    }
    std::unique_lock held(lock);
    while (true) {
        changed.wait(held, [&] { return chunks.size() < 2 * threads.size() + 2 || rescuing || outputFailed; });
        if (outputFailed) {
            return false;
        }
        if (!rescuing) {
            break;
        }
        rescue(held);
        if (threads.empty()) {
            held.unlock();
            return !outputFailed &&
                   evaluateHere(*chunk, 0, chunk->size == 0 ? 0 : lineEnd(*chunk, 0), chunk->firstLine);
        }
    }
    try {
        chunks.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        held.unlock();
        if (!drain()) {
            return false;
        }
        stopPool();
        return evaluateHere(*chunk, 0, chunk->size == 0 ? 0 : lineEnd(*chunk, 0), chunk->firstLine);
    }
    ready.notify_all();
    return true;
}

// With no worker running. The output is flushed by the caller, or before the
// next read, once a long line's buffer is gone with its chunk.
bool Jobs::evaluateHere(Chunk& chunk, std::size_t start, std::size_t end, std::size_t number)
{
    own.treesDrawn(drawn ? 1 : 0);
    const bool whole =
        eachLine(chunk, start, end, number, [&](const Line& line, Place /*place*/) { return own.line(line); });
    drawn = own.treesDrawn() > 0;
    outputFailed = outputFailed || !whole;
    return !outputFailed;
}

// Waits until every chunk handed on is written; false once the output has failed.
bool Jobs::drain()
{
    std::unique_lock held(lock);
    while (true) {
        changed.wait(held, [&] { return (chunks.empty() && !writing) || rescuing || outputFailed; });
        if (outputFailed || !rescuing) {
            return !outputFailed;
        }
        rescue(held);
    }
}

// Waits for input while the workers run: true once there is some to read,
// false after a line a worker stopped at was evaluated here meanwhile.
bool Jobs::awaitInput()
{
    std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {wakeup.descriptor(), POLLIN, 0}}};
    if (uninterrupted([&] { return ::poll(waits.data(), waits.size(), -1); }) < 0 || waits[1].revents == 0) {
        return true; // the read says what is wrong, if anything
    }
    wakeup.clear();
    std::unique_lock held(lock);
    if (!rescuing) {
        return true;
    }
    rescue(held);
    return false;
}

// The chunk that stopped at a line is written up to it: with the workers
// gone, and their memory, the rest is evaluated here, as one job would, and
// new workers take the chunks after it.
void Jobs::rescue(std::unique_lock<std::mutex>& held)
{
    Chunk& chunk = *rescuing;
    held.unlock();
    stopPool();
    if (evaluateHere(chunk, chunk.stopStart, chunk.stopEnd, chunk.stopLine) && !out.flush()) {
        outputFailed = true;
    }
    held.lock();
    const std::unique_ptr<Chunk> gone = std::move(rescuing);
    if (!chunks.empty() && !outputFailed) {
        held.unlock();
        startPool();
        held.lock();
        if (threads.empty()) {
            // No worker now: each chunk left, evaluated or not, goes out here.
            while (!chunks.empty() && !outputFailed) {
                const std::unique_ptr<Chunk> next = std::move(chunks.front());
                chunks.pop_front();
                ++firstSeq;
                nextSeq = std::max(nextSeq, firstSeq);
                held.unlock();
                if (!next->done) {
                    static_cast<void>(evaluateHere(*next, 0, next->size == 0 ? 0 : lineEnd(*next, 0), next->firstLine));
                } else if (!write(*next) || !out.flush()) {
                    outputFailed = true;
                } else if (next->stopped) {
                    static_cast<void>(evaluateHere(*next, next->stopStart, next->stopEnd, next->stopLine));
                }
                held.lock();
            }
        } else {
            writeReady(held);
        }
    }
    changed.notify_all();
}

void Jobs::startPool()
{
    // The workers allocate from the main thread's heap: an arena of a thread's
    // own reserves 64 MiB of address space, and keeps it after the thread ends.
#if defined(M_ARENA_MAX)
    static_cast<void>(::mallopt(M_ARENA_MAX, 1));
#endif
    if (!wakeup.open()) {
        noThreads = true; // the main thread could sleep through a line the workers leave it
        return;
    }
    const std::scoped_lock held(lock);
    nextSeq = firstSeq;
    while (nextSeq < firstSeq + chunks.size() && chunks.at(nextSeq - firstSeq)->done) {
        ++nextSeq;
    }
    try {
        threads.reserve(most);
    } catch (const std::bad_alloc&) {
        noThreads = true;
        return;
    }
    for (std::size_t count = 0; count < most; ++count) {
        StackThread thread;
        if (!thread.start(&Jobs::worker, this)) {
            break;
        }
        threads.push_back(std::move(thread));
    }
    // None to be had, as under a limit of one process: one job, silently.
    noThreads = threads.empty();
}

void Jobs::stopPool()
{
    if (threads.empty()) {
        return;
    }
    {
        const std::scoped_lock held(lock);
        stopping = true;
    }
    ready.notify_all();
    for (StackThread& thread : threads) {
        thread.join();
    }
    threads.clear();
    // What the workers freed at the top of the heap goes back, as address space one job would have.
    static_cast<void>(::malloc_trim(0));
    const std::scoped_lock held(lock);
    stopping = false;
}

void Jobs::work()
{
    std::unique_ptr<Worker> worker;
    try {
        worker = std::make_unique<Worker>(makeEvaluator);
    } catch (const std::bad_alloc&) {
        // Each chunk stops at its first line, and the main thread evaluates it.
    }
    std::unique_lock held(lock);
    while (true) {
        ready.wait(held, [&] { return stopping || nextSeq < firstSeq + chunks.size(); });
        if (stopping) {
            return;
        }
        Chunk& chunk = *chunks.at(nextSeq - firstSeq);
        ++nextSeq;
        held.unlock();
        if (!worker || !worker->evaluated(chunk)) {
            // Evaluated again by the main thread, from its first line.
            chunk.out.clear();
            chunk.said.clear();
            chunk.stopped = true;
            chunk.stopStart = 0;
            chunk.stopEnd = chunk.size == 0 ? 0 : lineEnd(chunk, 0);
            chunk.stopLine = chunk.firstLine;
        }
        held.lock();
        chunk.done = true;
        writeReady(held);
    }
}

// The chunks done at the front go out in order, by one worker at a time.
void Jobs::writeReady(std::unique_lock<std::mutex>& held)
{
    if (writing) {
        return;
    }
    writing = true;
    bool unflushed = false;
    while (!outputFailed && !rescuing) {
        if (!chunks.empty() && chunks.front()->done) {
            std::unique_ptr<Chunk> chunk = std::move(chunks.front());
            chunks.pop_front();
            ++firstSeq;
            held.unlock();
            const bool written = write(*chunk);
            const bool stopped = chunk->stopped;
            if (!stopped) {
                chunk.reset();
            }
            held.lock();
            outputFailed = outputFailed || !written;
            if (stopped) {
                rescuing = std::move(chunk);
                wakeup.wake();
            }
            unflushed = true;
            changed.notify_all();
        } else if (unflushed) {
            held.unlock();
            const bool flushed = out.flush();
            held.lock();
            outputFailed = outputFailed || !flushed;
            unflushed = false;
        } else {
            break;
        }
    }
    if (unflushed && !outputFailed) {
        held.unlock();
        const bool flushed = out.flush();
        held.lock();
        outputFailed = outputFailed || !flushed;
    }
    writing = false;
    changed.notify_all();
}

// A chunk's values and messages, in their order; the first tree of all has no blank line before it.
bool Jobs::write(const Chunk& chunk)
{
    const std::span<const char> bytes(chunk.out);
    std::size_t begin = 0;
    if (!drawn && !bytes.empty() && bytes.front() == '\n') {
        begin = 1;
    }
    drawn = drawn || (!bytes.empty() && bytes.front() == '\n');
    for (const KeptMessage& message : chunk.said) {
        const std::size_t end = std::max(message.after, begin);
        if (!out.put(std::string_view(std::next(bytes.data(), static_cast<std::ptrdiff_t>(begin)), end - begin)) ||
            !said.retell(message)) {
            return false;
        }
        begin = end;
    }
    return out.put(std::string_view(std::next(bytes.data(), static_cast<std::ptrdiff_t>(begin)), bytes.size() - begin));
}

} // namespace

int evaluateLines(int descriptor, std::size_t jobs, Evaluator& evaluator, Output& output, Messages& messages,
                  const MakeEvaluator& make)
{
    Jobs running(descriptor, jobs, evaluator, output, messages, make);
    return running.run();
}

} // namespace evaluate
