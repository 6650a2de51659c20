// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The prompt through libedit: emacs-style editing, and a history of the last
// lines typed, kept between runs in the history file.

#include "prompt.h"

#include "history_file.h"
#include "messages.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <histedit.h>
#include <termios.h>
#include <unistd.h>

namespace evaluate {

namespace {

extern "C" const char* promptText(EditLine* /*editor*/) { return "> "; }

// The terminal standard input is, for writing, so that what the editing
// draws never goes into a redirected standard output: standard input itself
// where it was opened for writing too, as a shell opens a terminal, or else
// the terminal opened by its name.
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
        if (!name.empty()) {
            descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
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

class EditedPrompt final : public Prompt {
public:
    explicit EditedPrompt(std::FILE* terminalOut)
        : terminal(terminalOut), editor(::el_init_fd("evaluate", stdin, terminalOut, stderr, STDIN_FILENO,
                                                     ::fileno(terminalOut), STDERR_FILENO)),
          past(::history_init())
    {
        if (!ready()) {
            return;
        }
        HistEvent event{};
        static_cast<void>(::history(past, &event, H_SETSIZE, static_cast<int>(HistoryFile::lines)));
        static_cast<void>(::history(past, &event, H_SETUNIQUE, 1));
        // libedit restores the terminal for a stop and redraws after it and after a resize.
        static_cast<void>(::el_set(editor, EL_SIGNAL, 1));
        static_cast<void>(::el_set(editor, EL_EDITOR, "emacs"));
        static_cast<void>(::el_set(editor, EL_PROMPT, promptText));
        static_cast<void>(::el_set(editor, EL_HIST, ::history, past));
        static_cast<void>(::el_set(editor, EL_CLIENTDATA, this));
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
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the terminal is fdopen's, closed here once.
        static_cast<void>(std::fclose(terminal));
    }

    [[nodiscard]] bool ready() const { return editor != nullptr && past != nullptr; }

    std::optional<Line> read() override
    {
        while (true) {
            abandoned = false;
            int count = 0;
            const char* const line = ::el_gets(editor, &count);
            if (line != nullptr && abandoned) {
                say("\n");
                continue;
            }
            if (line != nullptr) {
                std::string_view text(line, static_cast<std::size_t>(count));
                if (text.ends_with('\n')) {
                    text.remove_suffix(1);
                }
                remember(text);
                // A copy of its own, with the spare bytes a line is parsed with.
                held.assign(text.begin(), text.end());
                held.resize(text.size() + LineReader::spare);
                return Line{++lines, std::span(held).first(text.size()), true};
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            failure = count < 0 ? errno : 0;
            // After the ^D libedit echoes, so that the shell's prompt starts a line.
            say("\n");
            return std::nullopt;
        }
    }

    [[nodiscard]] int error() const override { return failure; }

private:
    // The terminal's interrupt, quit and suspend keys, as keys of the editing:
    // a signal that came while libedit is between two reads would not end the
    // read waiting for the next key, so the interrupt abandons the line as a
    // key does, and the other two raise their signals themselves. Once a line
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
            static_cast<void>(std::raise(SIGQUIT));
            return CC_REFRESH;
        });
        bindKey(modes.c_cc[VSUSP], L"evaluate-suspend", L"Suspend", [](EditLine*, int) -> unsigned char {
            static_cast<void>(std::raise(SIGTSTP));
            return CC_REFRESH;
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
        void* data = nullptr;
        static_cast<void>(::el_get(editor, EL_CLIENTDATA, &data));
        auto& prompt = *static_cast<EditedPrompt*>(data);
        prompt.abandoned = true;
        const LineInfo* const line = ::el_line(editor);
        const std::string_view after(line->cursor, static_cast<std::size_t>(line->lastchar - line->cursor));
        static_cast<void>(std::fwrite(after.data(), 1, after.size(), prompt.terminal));
        static_cast<void>(std::fputs("^C", prompt.terminal));
        return CC_NEWLINE;
    }

    void remember(std::string_view text)
    {
        if (text.find_first_not_of(" \t\r") == std::string_view::npos || text.size() > HistoryFile::longestLine) {
            return;
        }
        HistEvent event{};
        const std::string entry(text);
        // The same line again is kept once, in the file as in memory.
        const bool again = ::history(past, &event, H_FIRST) == 0 && entry == event.str;
        static_cast<void>(::history(past, &event, H_ENTER, entry.c_str()));
        if (!again) {
            warn(file.append(entry));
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
            static_cast<void>(::history(past, &event, H_ENTER, entry.c_str()));
        }
        warn(unread);
    }

    void warn(const std::optional<HistoryFile::Failure>& trouble) const
    {
        if (trouble) {
            historyFileFailed(STDERR_FILENO, file.path(), trouble->writing, trouble->error,
                              trouble->reason != nullptr ? trouble->reason : "");
        }
    }

    void say(const char* text)
    {
        static_cast<void>(std::fputs(text, terminal));
        static_cast<void>(std::fflush(terminal));
    }

    std::FILE* terminal;
    EditLine* editor;
    History* past; // the lines typed, with those read from the file
    HistoryFile file{std::getenv("XDG_STATE_HOME"), std::getenv("HOME")};
    std::vector<char> held;
    std::size_t lines = 0; // read so far
    bool abandoned = false;
    int failure = 0;
};

} // namespace

std::string_view Prompt::help()
{
    return "\n"
           "With no EXPRESSION and standard input a terminal, it prompts for them on the\n"
           "terminal, never on standard output, with line editing and a history of the\n"
           "last lines typed, kept in $XDG_STATE_HOME/evaluate/history (by default\n"
           "~/.local/state/evaluate/history). Ctrl-C abandons the line being typed, and\n"
           "Ctrl-D on an empty line ends.\n";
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
