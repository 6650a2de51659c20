// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The prompt through libedit: emacs-style editing, and a history of the last
// lines typed, kept between runs in the history file.

#include "prompt.h"

#include "descriptors.h"
#include "history_file.h"
#include "messages.h"

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace evaluate {

namespace {

// What a read of the terminal takes at most.
constexpr std::size_t readAtOnce = 4096;

// What the word help prints at the prompt.
constexpr std::string_view helpText = "Type an integer expression and Enter for its value: 2 * (3 + 4), -7 / 2.\n"
                                      "It takes + - * / and unary -, parentheses and blanks; values wrap at 32 bits.\n"
                                      "The arrow keys, Home and End move, Backspace and Ctrl-K delete, and the up\n"
                                      "and down arrows recall earlier lines; Ctrl-C abandons the line.\n"
                                      "Ctrl-D on an empty line, quit or exit ends; man evaluate tells the rest.\n";

extern "C" const char* promptText(EditLine* /*editor*/) { return "> "; }

// A byte the locale's character set cannot decode goes through the editing
// as a character no decoding gives, a lone low surrogate, and comes out as
// the byte it was: the line reaches the parser as a pipe would give it.
constexpr wchar_t firstEscape = 0xdc00;
constexpr wchar_t lastEscape = firstEscape + UCHAR_MAX;

wchar_t escaped(char byte) { return static_cast<wchar_t>(firstEscape + static_cast<unsigned char>(byte)); }

constexpr wchar_t deleteKey = 0x7f;

// Whether the locale's character set decodes ENTRY: libedit's recall stops
// at one it cannot, and so would hide every older line. A line typed here
// that cannot be decoded is never kept.
bool decodable(const std::string& entry)
{
    std::mbstate_t state{};
    const char* bytes = entry.c_str();
    return std::mbsrtowcs(nullptr, &bytes, 0, &state) != static_cast<std::size_t>(-1);
}

// The terminal standard input is, for writing, so that what the editing
// draws never goes into a redirected standard output: standard input itself
// where it was opened for writing too, as a shell opens a terminal, or else
// the terminal opened by its name. Never on a standard descriptor, one of
// which may be closed: standard output's would then be the terminal.
std::FILE* openTerminal()
{
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    int descriptor = -1;
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
        descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    } else {
        constexpr std::size_t usualName = 64; // "/dev/pts/N", grown if need be
        std::string name(usualName, '\0');
        while (::ttyname_r(STDIN_FILENO, name.data(), name.size()) == ERANGE) {
            name.resize(2 * name.size());
        }
        name.resize(name.find('\0'));
        descriptor = aboveStandard(name.empty() ? -1 : ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    }
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* const terminal = ::fdopen(descriptor, "w");
    if (terminal == nullptr) {
        static_cast<void>(::close(descriptor));
    }
    return terminal;
}

// The signals while a line is edited. libedit's own handling (EL_SIGNAL)
// sends each signal on to the whole process group, the shell that started
// the program too; these handle it in this process alone, with only calls
// a handler may make. One that ends or stops the program puts the terminal
// back as it was outside the editing first; being continued and a new size
// of the window are noted, and the reading, woken through a pipe, sets the
// terminal up again and redraws the line.
namespace editing {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): what the handlers share with the reading.
termios outside{};
volatile std::sig_atomic_t haveOutside = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t wakeUp = -1; // the pipe's end the handlers write to
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void wake()
{
    const int descriptor = wakeUp;
    if (descriptor >= 0) {
        const char byte = 0;
        // A full pipe has woken the reading already.
        if (::write(descriptor, &byte, 1) < 0) {
            return;
        }
    }
}

// Each handler runs with every signal blocked, and a call it interrupts is restarted.
struct sigaction handledBy(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    static_cast<void>(::sigfillset(&action.sa_mask));
    return action;
}

// SIGNAL again, with its default action, to this process alone.
void actByDefault(int signal)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    static_cast<void>(::sigaction(signal, &byDefault, nullptr));
    sigset_t only{};
    static_cast<void>(::sigemptyset(&only));
    static_cast<void>(::sigaddset(&only, signal));
    static_cast<void>(::pthread_sigmask(SIG_UNBLOCK, &only, nullptr));
    static_cast<void>(::raise(signal));
}

extern "C" void endEditing(int signal)
{
    if (haveOutside != 0) {
        static_cast<void>(::tcsetattr(STDIN_FILENO, TCSANOW, &outside));
    }
    actByDefault(signal);
}

// Stopped in the foreground, with the terminal as outside the editing; in
// the background, the terminal is the foreground job's, and left alone.
extern "C" void stopEditing(int signal)
{
    const int saved = errno;
    if (haveOutside != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        static_cast<void>(::tcsetattr(STDIN_FILENO, TCSADRAIN, &outside));
    }
    actByDefault(signal); // returns once continued
    const struct sigaction again = handledBy(stopEditing);
    static_cast<void>(::sigaction(signal, &again, nullptr));
    resumed = 1;
    wake();
    errno = saved;
}

extern "C" void noteResumed(int /*signal*/)
{
    const int saved = errno;
    resumed = 1;
    wake();
    errno = saved;
}

extern "C" void noteResized(int /*signal*/)
{
    const int saved = errno;
    resized = 1;
    wake();
    errno = saved;
}

struct Handled {
    int signal;
    void (*handler)(int);
};

// The signals this process takes as they come, at their default actions:
// those that end it, those that stop it, and those libedit needs. One ignored
// or handled already, as a shell or a sanitizer may leave it, stays so.
std::vector<Handled> handledSignals()
{
    std::vector<int> ending = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                               SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                               SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#if defined(SIGIO)
    ending.push_back(SIGIO);
#endif
#if defined(SIGPWR)
    ending.push_back(SIGPWR);
#endif
#if defined(SIGSTKFLT)
    ending.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
        ending.push_back(realTime);
    }
#endif
    std::vector<Handled> handled;
    const auto take = [&handled](int signal, void (*handler)(int)) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            handled.push_back({signal, handler});
        }
    };
    for (const int signal : ending) {
        take(signal, endEditing);
    }
    for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        take(signal, stopEditing);
    }
    take(SIGCONT, noteResumed);
    take(SIGWINCH, noteResized);
    return handled;
}

// The handlers for as long as a line is edited, and the defaults back after it.
class Handlers {
public:
    explicit Handlers(const std::vector<Handled>& signals) : handled(signals)
    {
        haveOutside = ::tcgetattr(STDIN_FILENO, &outside) == 0 ? 1 : 0;
        for (const Handled& each : handled) {
            const struct sigaction action = handledBy(each.handler);
            static_cast<void>(::sigaction(each.signal, &action, nullptr));
        }
    }
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;
    Handlers(Handlers&&) = delete;
    Handlers& operator=(Handlers&&) = delete;
    ~Handlers()
    {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (const Handled& each : handled) {
            static_cast<void>(::sigaction(each.signal, &byDefault, nullptr));
        }
        haveOutside = 0;
    }

private:
    const std::vector<Handled>& handled;
};

} // namespace editing

// The terminal's interrupt, quit and suspend keys send their signals as the
// terminal would: to its foreground process group, the job.
void signalTheJob(int signal)
{
    const pid_t job = ::tcgetpgrp(STDIN_FILENO);
    if (job <= 0 || ::kill(-job, signal) != 0) {
        static_cast<void>(::raise(signal));
    }
}

class EditedPrompt final : public Prompt {
public:
    explicit EditedPrompt(std::FILE* terminalOut)
        : terminal(terminalOut), editor(::el_init_fd("evaluate", stdin, terminalOut, stderr, STDIN_FILENO,
                                                     ::fileno(terminalOut), STDERR_FILENO)),
          past(::history_init()), handled(editing::handledSignals())
    {
        const std::array<int, 2> ends = wakePipe();
        wakeRead = ends[0];
        editing::wakeUp = ends[1];
        if (!ready()) {
            return;
        }
        // Sized once, so that reading a key, which libedit calls, never allocates.
        undecoded.reserve(readAtOnce + MB_LEN_MAX);
        decoded.reserve(readAtOnce + MB_LEN_MAX);
        HistEvent event{};
        static_cast<void>(::history(past, &event, H_SETSIZE, static_cast<int>(HistoryFile::lines)));
        static_cast<void>(::history(past, &event, H_SETUNIQUE, 1));
        static_cast<void>(::el_set(editor, EL_EDITOR, "emacs"));
        static_cast<void>(::el_set(editor, EL_PROMPT, promptText));
        static_cast<void>(::el_set(editor, EL_HIST, ::history, past));
        static_cast<void>(::el_set(editor, EL_CLIENTDATA, this));
        static_cast<void>(::el_wset(editor, EL_GETCFN, readCharacter));
        // A tab is a blank, as in a pipe, not a completion that inserts nothing.
        static_cast<void>(::el_wset(editor, EL_BIND, L"\t", L"ed-insert", static_cast<const wchar_t*>(nullptr)));
        // A character from U+0080 to U+00FF is one typed, not a key with the
        // meta bit that libedit's map makes a command of, such as U+0088 for
        // deleting a word: it goes in, to be refused as in a pipe.
        constexpr wchar_t firstBeyondAscii = 0x80;
        constexpr wchar_t lastOfMap = 0xff;
        for (wchar_t beyond = firstBeyondAscii; beyond <= lastOfMap; ++beyond) {
            const std::array<wchar_t, 2> key{beyond, L'\0'};
            static_cast<void>(
                ::el_wset(editor, EL_BIND, key.data(), L"ed-insert", static_cast<const wchar_t*>(nullptr)));
        }
        bindSignalKeys();
        loadHistory();
    }

    EditedPrompt(const EditedPrompt&) = delete;
    EditedPrompt& operator=(const EditedPrompt&) = delete;
    EditedPrompt(EditedPrompt&&) = delete;
    EditedPrompt& operator=(EditedPrompt&&) = delete;

    ~EditedPrompt() override
    {
        if (past != nullptr) {
            ::history_end(past);
        }
        if (editor != nullptr) {
            ::el_end(editor);
        }
        const int wakeWrite = editing::wakeUp;
        editing::wakeUp = -1;
        for (const int end : {wakeRead, wakeWrite}) {
            if (end >= 0) {
                static_cast<void>(::close(end));
            }
        }
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the terminal is fdopen's, closed here once.
        static_cast<void>(std::fclose(terminal));
    }

    [[nodiscard]] bool ready() const
    {
        return editor != nullptr && past != nullptr && wakeRead >= 0 && editing::wakeUp >= 0;
    }

    std::optional<Line> read() override
    {
        // A long line's buffer goes back once it has been taken, as a pipe's does.
        if (held.capacity() > LineReader::block) {
            held = {};
        }
        while (true) {
            abandoned = false;
            undecodable = false;
            typed = 0;
            otherKeys = 0;
            int count = 0;
            const wchar_t* line = nullptr;
            {
                // A new size of the window while the last line was evaluated.
                ::el_resize(editor);
                const editing::Handlers handlers(handled);
                line = ::el_wgets(editor, &count);
            }
            // Ctrl-C on an empty line too, which libedit gives as the end of the input.
            if (abandoned) {
                say("\n");
                continue;
            }
            if (line == nullptr) {
                failure = count < 0 ? readFailure : 0;
                // After the ^D libedit echoes, so that the shell's prompt starts a line.
                say("\n");
                return std::nullopt;
            }
            std::wstring_view wide(line, static_cast<std::size_t>(count));
            if (wide.ends_with(L'\n')) {
                wide.remove_suffix(1);
            }
            ++lines;
            // Characters libedit could not find the memory for are dropped
            // with a bell, and what is left of the line would be evaluated:
            // a line typed without a key that edits must hold every character.
            if (otherKeys <= 1 && wide.size() != typed) {
                return Line{lines, {}, false};
            }
            std::size_t length = 0;
            try {
                length = encode(wide);
            } catch (const std::bad_alloc&) {
                held = {};
                return Line{lines, {}, false};
            }
            const std::string_view text(held.data(), length);
            const std::string_view word = trimmed(text);
            if (word == "help") {
                say(helpText);
                continue;
            }
            if (word == "quit" || word == "exit") {
                failure = 0;
                return std::nullopt;
            }
            if (!undecodable) {
                remember(length);
            }
            return Line{lines, std::span(held).first(length), true};
        }
    }

    [[nodiscard]] int error() const override { return failure; }

private:
    static EditedPrompt& of(EditLine* editor)
    {
        void* data = nullptr;
        static_cast<void>(::el_get(editor, EL_CLIENTDATA, &data));
        return *static_cast<EditedPrompt*>(data);
    }

    // The terminal's interrupt, quit and suspend keys, as keys of the editing:
    // a signal that came while libedit is between two reads would not end the
    // read waiting for the next key, so the interrupt abandons the line as a
    // key does, and the other two send their signals themselves. Once a line
    // is read, the terminal is back as it was: the interrupt key ends the
    // program while a line is evaluated, as ever.
    void bindSignalKeys()
    {
        termios modes{};
        if (::tcgetattr(STDIN_FILENO, &modes) != 0 ||
            ::el_set(editor, EL_SETTY, "-d", "-isig", static_cast<const char*>(nullptr)) != 0) {
            return;
        }
        bindKey(modes.c_cc[VINTR], L"evaluate-abandon", L"Abandon the line", abandonLine);
        bindKey(modes.c_cc[VQUIT], L"evaluate-quit", L"Quit", [](EditLine*, int) -> unsigned char {
            signalTheJob(SIGQUIT);
            return CC_NORM;
        });
        bindKey(modes.c_cc[VSUSP], L"evaluate-suspend", L"Suspend", [](EditLine*, int) -> unsigned char {
            signalTheJob(SIGTSTP);
            return CC_NORM;
        });
    }

    using Command = unsigned char (*)(EditLine*, int);
    // The wide calls, since the narrow EL_ADDFN copies the names, and nothing
    // frees the copies; these, literals, libedit keeps as they are.
    void bindKey(cc_t key, const wchar_t* name, const wchar_t* help, Command command)
    {
        if (key == _POSIX_VDISABLE) {
            return;
        }
        const std::array<wchar_t, 2> keys{static_cast<wchar_t>(key), L'\0'};
        static_cast<void>(::el_wset(editor, EL_ADDFN, name, help, command));
        static_cast<void>(::el_wset(editor, EL_BIND, keys.data(), name, static_cast<const wchar_t*>(nullptr)));
    }

    // The interrupt key: the line is shown whole with ^C after it, and ends
    // as if entered, to be dropped.
    static unsigned char abandonLine(EditLine* editor, int /*key*/)
    {
        auto& prompt = of(editor);
        prompt.abandoned = true;
        const LineInfoW* const line = ::el_wline(editor);
        const std::wstring_view after(line->cursor, static_cast<std::size_t>(line->lastchar - line->cursor));
        std::mbstate_t state{};
        for (const wchar_t character : after) {
            std::array<char, MB_LEN_MAX> bytes{};
            const std::size_t length = std::wcrtomb(bytes.data(), character, &state);
            if (length != static_cast<std::size_t>(-1)) {
                static_cast<void>(std::fwrite(bytes.data(), 1, length, prompt.terminal));
            }
        }
        static_cast<void>(std::fputs("^C", prompt.terminal));
        return CC_NEWLINE;
    }

    // libedit's reading of a character: as its own, but for a byte it cannot
    // decode, which it would drop; a terminal left non-blocking, which it
    // takes for an error; and what the signal handlers noted.
    static int readCharacter(EditLine* editor, wchar_t* character)
    {
        EditedPrompt& prompt = of(editor);
        // Nothing may be thrown through libedit; the buffers are reserved, so nothing is.
        try {
            const int got = prompt.nextCharacter(*character);
            if (got == 1) {
                prompt.count(*character);
            }
            return got;
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return prompt.failed(*character);
        }
    }

    // What the editing inserts as it is, and any other key, which may edit the line.
    void count(wchar_t character)
    {
        if (character == L'\t' || (character >= L' ' && character != deleteKey)) {
            ++typed;
        } else {
            ++otherKeys;
        }
    }

    int nextCharacter(wchar_t& character)
    {
        catchUp();
        while (next == decoded.size()) {
            decoded.clear();
            next = 0;
            std::array<pollfd, 2> ready{{{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}}};
            if (::poll(ready.data(), ready.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return failed(character);
            }
            if (ready[1].revents != 0) {
                char drained = 0;
                while (::read(wakeRead, &drained, 1) > 0) {
                }
                catchUp();
            }
            if (ready[0].revents == 0) {
                continue;
            }
            // All there is, as a paste gives it, up to a block.
            std::array<char, readAtOnce> bytes{};
            const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                    continue;
                }
                return failed(character);
            }
            if (got == 0) {
                if (undecoded.empty()) {
                    readFailure = 0;
                    character = L'\0';
                    return 0;
                }
                decode(true);
                continue;
            }
            undecoded.append(bytes.data(), static_cast<std::size_t>(got));
            decode(false);
        }
        character = decoded[next++];
        return 1;
    }

    int failed(wchar_t& character)
    {
        readFailure = errno;
        character = L'\0';
        return -1;
    }

    // The characters the bytes read so far make, each byte that cannot start
    // one escaped; the bytes of a character not yet whole wait for the next,
    // unless the input has ENDED.
    void decode(bool ended)
    {
        std::size_t start = 0;
        while (start < undecoded.size()) {
            const std::string_view rest = std::string_view(undecoded).substr(start);
            wchar_t character = 0;
            std::mbstate_t state{};
            const std::size_t length = std::mbrtowc(&character, rest.data(), rest.size(), &state);
            if (length == static_cast<std::size_t>(-2) && !ended && rest.size() < MB_LEN_MAX) {
                break;
            }
            if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
                decoded.push_back(escaped(rest.front()));
                ++start;
                continue;
            }
            decoded.push_back(character);
            start += length == 0 ? 1 : length;
        }
        undecoded.erase(0, start);
    }

    // What the signal handlers noted, done where libedit may be called.
    void catchUp()
    {
        if (editing::resized != 0) {
            editing::resized = 0;
            ::el_resize(editor);
        }
        if (editing::resumed != 0) {
            editing::resumed = 0;
            // The terminal as the editing needs it, whatever it was left as,
            // and the line drawn again where the cursor now is.
            static_cast<void>(::el_set(editor, EL_PREP_TERM, 0));
            static_cast<void>(::el_set(editor, EL_PREP_TERM, 1));
            say("\r");
            static_cast<void>(::el_set(editor, EL_REFRESH));
        }
    }

    // The line's bytes into HELD, with the spare bytes a line is parsed with
    // after them; its length.
    std::size_t encode(std::wstring_view wide)
    {
        held.clear();
        std::mbstate_t state{};
        for (const wchar_t character : wide) {
            if (character >= firstEscape && character <= lastEscape) {
                held.push_back(static_cast<char>(character - firstEscape));
                undecodable = true;
                continue;
            }
            std::array<char, MB_LEN_MAX> bytes{};
            const std::size_t length = std::wcrtomb(bytes.data(), character, &state);
            if (length == static_cast<std::size_t>(-1)) {
                // Not had from the reading, which decodes in this locale: a
                // byte no text holds, so that the line is refused, not changed.
                held.push_back(static_cast<char>(UCHAR_MAX));
                undecodable = true;
                state = std::mbstate_t{};
                continue;
            }
            held.insert(held.end(), bytes.begin(), std::next(bytes.begin(), static_cast<std::ptrdiff_t>(length)));
        }
        const std::size_t length = held.size();
        held.resize(length + LineReader::spare);
        return length;
    }

    // The line without the blanks around it.
    static std::string_view trimmed(std::string_view text)
    {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            return {};
        }
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // The line in HELD, of LENGTH bytes, whose spare bytes after it are free.
    void remember(std::size_t length)
    {
        const std::string_view text(held.data(), length);
        if (text.find_first_not_of(" \t\r") == std::string_view::npos || text.size() > HistoryFile::longestLine) {
            return;
        }
        HistEvent event{};
        held[length] = '\0'; // a string of C, without a copy that could fail
        // The same line again is kept once, in the file as in memory.
        const bool again = ::history(past, &event, H_FIRST) == 0 && text == event.str;
        static_cast<void>(::history(past, &event, H_ENTER, held.data()));
        if (!again) {
            warn(file.append(text));
        }
    }

    void loadHistory()
    {
        if (!file.located()) {
            noHistoryFile(STDERR_FILENO);
            return;
        }
        std::vector<std::string> loaded;
        const std::optional<HistoryFile::Failure> unread = file.load(loaded);
        HistEvent event{};
        for (const std::string& entry : loaded) {
            if (decodable(entry)) {
                static_cast<void>(::history(past, &event, H_ENTER, entry.c_str()));
            }
        }
        warn(unread);
    }

    void warn(const std::optional<HistoryFile::Failure>& trouble) const
    {
        if (trouble) {
            historyFileFailed(STDERR_FILENO, file.path(), trouble->step, trouble->error,
                              trouble->reason != nullptr ? trouble->reason : "");
        }
    }

    void say(std::string_view text)
    {
        static_cast<void>(std::fwrite(text.data(), 1, text.size(), terminal));
        static_cast<void>(std::fflush(terminal));
    }

    std::FILE* terminal;
    EditLine* editor;
    History* past; // the lines typed, with those read from the file
    HistoryFile file{std::getenv("XDG_STATE_HOME"), std::getenv("HOME")};
    std::vector<editing::Handled> handled;
    int wakeRead = -1; // the pipe's end the reading waits on
    std::string undecoded;
    std::wstring decoded; // from NEXT on, not yet handed to libedit
    std::size_t next = 0;
    std::vector<char> held;
    std::size_t lines = 0; // read so far
    bool abandoned = false;
    bool undecodable = false; // the line holds a byte the editing could not decode
    // Characters handed to libedit for the line: those it inserts as they are, and other keys.
    std::size_t typed = 0;
    std::size_t otherKeys = 0;
    int readFailure = 0;
    int failure = 0;
};

} // namespace

std::string_view Prompt::help()
{
    return "\n"
           "With no EXPRESSION and standard input a terminal, it prompts for them on the\n"
           "terminal, never on standard output, with line editing and a history of the\n"
           "last lines typed, kept in $XDG_STATE_HOME/evaluate/history (by default\n"
           "~/.local/state/evaluate/history). Ctrl-C abandons the line being typed;\n"
           "Ctrl-D on an empty line, quit or exit ends; help lists the keys.\n";
}

std::unique_ptr<Prompt> Prompt::open()
{
    if (::isatty(STDIN_FILENO) == 0) {
        return nullptr;
    }
    std::FILE* const terminal = openTerminal();
    if (terminal == nullptr) {
        return nullptr;
    }
    // For the editing of characters of more than one byte.
    static_cast<void>(std::setlocale(LC_CTYPE, ""));
    auto prompt = std::make_unique<EditedPrompt>(terminal);
    if (!prompt->ready()) {
        return nullptr;
    }
    return prompt;
}

} // namespace evaluate
