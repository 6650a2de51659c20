// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "messages.h"

#include <expression-tree/parse.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

namespace {

constexpr std::string_view programName = "evaluate";

} // namespace

// One message, built without the heap. A refusal with its text shown takes
// under half of it, and a history file's path is shortened to fit; anything
// else that would not fit is dropped, but the message still ends its line.
class Messages::Message {
public:
    Message& operator<<(std::string_view text)
    {
        const std::size_t taken = std::min(text.size(), left());
        std::copy_n(text.begin(), taken, std::next(room.begin(), static_cast<std::ptrdiff_t>(used)));
        used += taken;
        if (taken < text.size()) {
            room.back() = '\n';
        }
        return *this;
    }

    Message& operator<<(std::size_t number)
    {
        std::array<char, std::numeric_limits<std::size_t>::digits10 + 1> digits{};
        const char* const end = std::to_chars(digits.begin(), digits.end(), number).ptr;
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }

    Message& operator<<(char byte) { return *this << std::string_view(&byte, 1); }

    [[nodiscard]] std::size_t left() const { return room.size() - used; }

    // Written at once, so that it is not split among other writers to the same place;
    // a failure goes unsaid, since nothing is left to say it with.
    void writeTo(int errors) const { static_cast<void>(writeAll(errors, text())); }
    [[nodiscard]] std::string_view text() const { return {room.data(), used}; }

private:
    static constexpr std::size_t longest = 1024;
    std::array<char, longest> room{};
    std::size_t used = 0;
};

namespace {

using Message = Messages::Message;

Message& operator<<(Message& message, Source source)
{
    return message << programName << ": " << std::string_view(source.unit) << ' ' << source.number;
}

std::string_view errorText(int error) { return std::strerror(error); }

// A path's bytes as they are shown: a character shown as it stands, or a byte
// escaped as \x and its hexadecimal, as the parser names a byte ("0xe2"), so
// that a terminal never gets a control, nor a byte it cannot decode, from a
// name the environment chose. A backslash is doubled, so that what is shown
// names one path.
struct Piece {
    std::string_view bytes;
    bool escaped;

    [[nodiscard]] std::size_t width() const
    {
        constexpr std::size_t backslash = 2; // "\\\\"
        constexpr std::size_t byte = 4;      // "\\x1b"
        return !escaped ? bytes.size() : bytes == "\\" ? backslash : byte;
    }
};

Piece firstPiece(std::string_view rest)
{
    constexpr unsigned char beyondAscii = 0x80;
    constexpr unsigned char firstOfThree = 0xe0;
    constexpr unsigned char firstOfFour = 0xf0;
    const auto byte = static_cast<unsigned char>(rest.front());
    // As long as its first byte says, if that is a character at all.
    std::size_t length = 1;
    if (byte >= firstOfFour) {
        length = 4;
    } else if (byte >= firstOfThree) {
        length = 3;
    } else if (byte >= beyondAscii) {
        length = 2;
    }
    // Plain text, but for the tab, which a terminal would show as blanks.
    if (byte != '\\' && byte != '\t' && length <= rest.size() && expression_tree::isPlainText(rest.substr(0, length))) {
        return {rest.substr(0, length), false};
    }
    return {rest.substr(0, 1), true};
}

Message& operator<<(Message& message, Piece piece)
{
    if (!piece.escaped) {
        return message << piece.bytes;
    }
    if (piece.bytes == "\\") {
        return message << "\\\\";
    }
    constexpr std::string_view hex = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(piece.bytes.front());
    return message << "\\x" << hex[byte / hex.size()] << hex[byte % hex.size()];
}

// A path shown in at most WIDEST bytes: when the whole is wider, "..." and as
// much of its end as fits, which names the file and the directories nearest it.
struct Path {
    std::string_view bytes;
    std::size_t widest;
};

Message& operator<<(Message& message, Path path)
{
    std::size_t width = 0;
    for (std::string_view rest = path.bytes; !rest.empty();) {
        const Piece piece = firstPiece(rest);
        width += piece.width();
        rest.remove_prefix(piece.bytes.size());
    }
    std::string_view rest = path.bytes;
    if (width > path.widest) {
        constexpr std::string_view cut = "...";
        message << cut;
        const std::size_t kept = path.widest > cut.size() ? path.widest - cut.size() : 0;
        while (width > kept) {
            const Piece piece = firstPiece(rest);
            width -= piece.width();
            rest.remove_prefix(piece.bytes.size());
        }
    }
    while (!rest.empty()) {
        const Piece piece = firstPiece(rest);
        message << piece;
        rest.remove_prefix(piece.bytes.size());
    }
    return message;
}

// Whether the text can be shown under the message with a caret below it:
// short, and plain, so that a terminal never gets a byte it cannot decode or a
// control, and shows each character where the caret line counts it.
bool showable(std::string_view text)
{
    constexpr std::size_t widest = 120;
    return !text.empty() && text.size() <= widest && expression_tree::isPlainText(text);
}

} // namespace

bool Messages::tell(const Message& message)
{
    const bool flushed = values.flush();
    if (kept != nullptr) {
        kept->push_back({values.total(), std::string(message.text())});
        return flushed;
    }
    message.writeTo(fd);
    return flushed;
}

bool Messages::trouble(const Message& message)
{
    troubled = true;
    return kept == nullptr && tell(message);
}

bool Messages::retell(const KeptMessage& message)
{
    refusedAny = true;
    const bool flushed = values.flush();
    static_cast<void>(writeAll(fd, message.text));
    return flushed;
}

bool Messages::refused(Source source, std::string_view text, const expression_tree::ParseError& error, Note note)
{
    refusedAny = true;
    Message message;
    message << source << ", column " << error.offset + 1 << ": " << error.message;
    // On the line of the message, so that the line alone still says it all.
    if (note == Note::optionsFirst) {
        message << "; options come before the first expression";
    }
    message << '\n';
    if (showable(text)) {
        message << text << '\n';
        // A space a character, tabs kept, so that the caret lands under the
        // column, where each character before it takes one, as the grammar's do.
        constexpr unsigned char continuationMark = 0x80;
        constexpr unsigned char continuationMask = 0xc0;
        for (const char byte : text.substr(0, std::min(error.offset, text.size()))) {
            if ((static_cast<unsigned char>(byte) & continuationMask) != continuationMark) {
                message << (byte == '\t' ? '\t' : ' ');
            }
        }
        message << "^\n";
    }
    return tell(message);
}

bool Messages::refused(Source source, std::string_view problem)
{
    refusedAny = true;
    Message message;
    message << source << ": " << problem << '\n';
    return tell(message);
}

bool Messages::outOfMemory(Source source)
{
    Message message;
    message << source << ": out of memory\n";
    return trouble(message);
}

bool Messages::noStack(Source source, std::size_t stack, std::size_t height, int error)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    Message message;
    message << source << ": cannot reserve a stack of " << (stack + mebibyte - 1) / mebibyte
            << " MiB for a tree of height " << height << ": " << errorText(error) << '\n';
    return trouble(message);
}

bool Messages::noThread(Source source, std::size_t height, int error)
{
    Message message;
    message << source << ": cannot start a thread for a tree of height " << height << ": " << errorText(error) << '\n';
    return trouble(message);
}

void Messages::usage(const UsageError& error)
{
    troubled = true;
    Message message;
    // The words getopt_long would say, as it did before saying them was taken from it.
    switch (error.kind) {
    case UsageError::Kind::none: break;
    case UsageError::Kind::unknownLong:
        message << programName << ": unrecognized option '" << error.option << "'\n";
        break;
    case UsageError::Kind::unknownShort:
        message << programName << ": invalid option -- '" << error.option << "'\n";
        break;
    case UsageError::Kind::needlessArgument:
        message << programName << ": option '" << error.option << "' doesn't allow an argument\n";
        break;
    case UsageError::Kind::missingArgument:
        if (error.option.starts_with("--")) {
            message << programName << ": option '" << error.option << "' requires an argument\n";
        } else {
            message << programName << ": option requires an argument -- '" << error.option.back() << "'\n";
        }
        break;
    case UsageError::Kind::ambiguous:
        message << programName << ": option '" << error.option << "' is ambiguous; possibilities:";
        for (const std::string& possible : error.possibilities) {
            message << " '" << possible << "'";
        }
        message << '\n';
        break;
    case UsageError::Kind::jobs:
        message << programName << ": invalid number of jobs '" << error.option << "': from 1 to "
                << CommandLine::mostJobs << '\n';
        break;
    }
    message << "Try '" << programName << " --help' for more information.\n";
    message.writeTo(fd);
}

int Messages::finish()
{
    if (inputFailure != 0) {
        Message message;
        message << programName << ": cannot read standard input: " << errorText(inputFailure) << '\n';
        message.writeTo(fd);
        return statusTrouble;
    }
    if (values.error() != 0) {
        Message message;
        message << programName << ": cannot write to standard output: " << errorText(values.error()) << '\n';
        message.writeTo(fd);
        return statusTrouble;
    }
    if (troubled) {
        return statusTrouble;
    }
    return refusedAny ? statusRefused : statusSuccess;
}

void Messages::outOfMemoryAtStart(int errors)
{
    Message message;
    message << programName << ": out of memory\n";
    message.writeTo(errors);
}

void noHistoryFile(int errors)
{
    Message message;
    message << programName << ": no history file: neither XDG_STATE_HOME nor HOME is an absolute directory\n";
    message.writeTo(errors);
}

void historyFileFailed(int errors, std::string_view path, HistoryStep step, int error, std::string_view reason)
{
    const std::string_view why = error != 0 ? errorText(error) : reason;
    const std::string_view verb = step == HistoryStep::reading   ? "read"
                                  : step == HistoryStep::writing ? "write"
                                                                 : "trim";
    Message message;
    message << programName << ": cannot " << verb << " the history file ";
    // Room left for the rest of the line.
    const std::size_t after = std::string_view(": ").size() + why.size() + 1;
    message << Path{path, message.left() > after ? message.left() - after : 0} << ": " << why << '\n';
    message.writeTo(errors);
}

} // namespace evaluate
