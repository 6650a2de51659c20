// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_MESSAGES_H
#define EVALUATE_MESSAGES_H

// Everything the command says on standard error, in the formats its manual
// page gives, and the exit status that what it said adds up to. A message
// about an expression follows the values before it: the output is flushed
// first, so that the two keep their order where they go to one place. Each
// message is built in storage of its own and written at once, needing no
// memory of the heap, which may have run out.

#include "options.h"
#include "output.h"

#include <expression-tree/parse.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

inline constexpr int statusSuccess = 0;
inline constexpr int statusRefused = 1; // an expression was refused
inline constexpr int statusTrouble = 2; // a usage, input, output, memory, stack or thread failure

// Where an expression came from, as a message names it: "argument 2", "line 3".
struct Source {
    const char* unit;
    std::size_t number;
};

// What a refusal adds to the parser's words.
enum class Note : std::uint8_t {
    none,
    optionsFirst, // the text would have been an option before the first expression
};

// A refusal said by a job whose output is kept: its text, after the first AFTER bytes of that output.
struct KeptMessage {
    std::size_t after;
    std::string text;
};

class Messages {
public:
    // One message as it is built, without the heap.
    class Message;

    // Messages go to ERRORS, after what OUTPUT holds.
    Messages(Output& output, int errors) : values(output), fd(errors) {}
    // Refusals are kept in KEPT instead, for OUTPUT kept in memory; the other
    // messages about an expression say nothing and return false, so that the
    // job stops at the line and leaves it to be evaluated again.
    Messages(Output& output, std::vector<KeptMessage>& keep) : values(output), fd(-1), kept(&keep) {}

    // A kept refusal said here, after the values before it.
    bool retell(const KeptMessage& message);

    // The methods about an expression return false once the output has failed.

    // TEXT did not parse: where and why, with NOTE, and with the text and a
    // caret under the column when the text is short and plain enough to show.
    bool refused(Source source, std::string_view text, const expression_tree::ParseError& error,
                 Note note = Note::none);
    // A refusal said in one line, such as a tree too large to show.
    bool refused(Source source, std::string_view problem);
    bool outOfMemory(Source source);
    // The stack of STACK bytes for a tree of HEIGHT levels could not be reserved, or its thread not started.
    bool noStack(Source source, std::size_t stack, std::size_t height, int error);
    bool noThread(Source source, std::size_t height, int error);

    // An option could not be taken.
    void usage(const UsageError& error);
    // Standard input failed with ERROR; said when the run ends.
    void inputFailed(int error) { inputFailure = error; }

    // Says what stopped the run, if anything did, and gives the exit status.
    [[nodiscard]] int finish();

    // Before anything else could be set up.
    static void outOfMemoryAtStart(int errors);

private:
    // Said after the values before it; false once the output has failed.
    bool tell(const Message& message);
    bool trouble(const Message& message);

    Output& values;
    int fd;
    std::vector<KeptMessage>* kept = nullptr;
    bool refusedAny = false;
    bool troubled = false;
    int inputFailure = 0;
};

// At the prompt, about its history file; neither changes the exit status.
// Neither XDG_STATE_HOME nor HOME names a directory to keep it under.
void noHistoryFile(int errors);
// What was being done with the history file when it failed.
enum class HistoryStep : std::uint8_t { reading, writing, trimming };
// The history file PATH could not be read, written or trimmed: ERROR, an
// error number, or else REASON. The path is shown escaped where a terminal
// could not take it, and by its end where the line could not hold it.
void historyFileFailed(int errors, std::string_view path, HistoryStep step, int error, std::string_view reason);

} // namespace evaluate

#endif
