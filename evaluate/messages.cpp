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
#include <string_view>

namespace evaluate {

namespace {

constexpr std::string_view programName = "evaluate";

// One message, built without the heap. The longest, a refusal with its text
// shown, is under half of it; anything past the end is dropped.
class Message {
public:
    Message& operator<<(std::string_view text)
    {
        const std::size_t taken = std::min(text.size(), room.size() - used);
        std::copy_n(text.begin(), taken, std::next(room.begin(), static_cast<std::ptrdiff_t>(used)));
        used += taken;
        return *this;
    }

    Message& operator<<(std::size_t number)
    {
        std::array<char, std::numeric_limits<std::size_t>::digits10 + 1> digits{};
        const char* const end = std::to_chars(digits.begin(), digits.end(), number).ptr;
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }

    Message& operator<<(char byte) { return *this << std::string_view(&byte, 1); }

    // Written at once, so that it is not split among other writers to the same place;
    // a failure goes unsaid, since nothing is left to say it with.
    void writeTo(int errors) const { static_cast<void>(writeAll(errors, std::span(room).first(used))); }

private:
    static constexpr std::size_t longest = 1024;
    std::array<char, longest> room{};
    std::size_t used = 0;
};

Message& operator<<(Message& message, Source source)
{
    return message << programName << ": " << std::string_view(source.unit) << ' ' << source.number;
}

std::string_view errorText(int error) { return std::strerror(error); }

// The length of the character of UTF-8 at the start of BYTES, 0 where none
// valid starts, and its code point in POINT.
std::size_t characterAt(std::string_view bytes, char32_t& point)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The second byte's range narrows where a shorter form, a surrogate or
    // more than U+10FFFF would follow.
    const std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (length == 0 || bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    constexpr unsigned shift = 6;
    constexpr unsigned char continuationBits = 0x3f;
    point = lead & (0x7fU >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & ~continuationBits) != 0x80) {
            return 0;
        }
        point = (point << shift) | (byte(index) & continuationBits);
    }
    return length;
}

// Whether a terminal shows the character as it stands, in its place on the
// line: no control, and no mark that reorders the text around it or ends the line.
bool plain(char32_t point)
{
    constexpr char32_t space = 0x20;
    constexpr char32_t lastControl = 0x9f;
    constexpr char32_t del = 0x7f;
    if (point < space || (point >= del && point <= lastControl)) {
        return point == '\t';
    }
    return !(point == 0x61c || point == 0x200e || point == 0x200f || (point >= 0x2028 && point <= 0x202e) ||
             (point >= 0x2066 && point <= 0x2069));
}

// Whether the text can be shown under the message with a caret below it:
// short, valid UTF-8, and plain, so that a terminal never gets a byte it
// cannot decode or a control.
bool showable(std::string_view text)
{
    constexpr std::size_t widest = 120;
    if (text.empty() || text.size() > widest) {
        return false;
    }
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = characterAt(text.substr(at), point);
        if (length == 0 || !plain(point)) {
            return false;
        }
        at += length;
    }
    return true;
}

// A message about an expression, after the values before it; false once the output has failed.
bool tell(Output& values, const Message& message, int errors)
{
    const bool flushed = values.flush();
    message.writeTo(errors);
    return flushed;
}

} // namespace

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
        // A space a character and tabs kept, so that the caret lands under the
        // column. The parser stops at the first byte outside the grammar, so what
        // stands before the caret is ASCII, one column a byte.
        constexpr unsigned char continuationMark = 0x80;
        constexpr unsigned char continuationMask = 0xc0;
        for (const char byte : text.substr(0, std::min(error.offset, text.size()))) {
            if ((static_cast<unsigned char>(byte) & continuationMask) != continuationMark) {
                message << (byte == '\t' ? '\t' : ' ');
            }
        }
        message << "^\n";
    }
    return tell(values, message, fd);
}

bool Messages::refused(Source source, std::string_view problem)
{
    refusedAny = true;
    Message message;
    message << source << ": " << problem << '\n';
    return tell(values, message, fd);
}

bool Messages::outOfMemory(Source source)
{
    troubled = true;
    Message message;
    message << source << ": out of memory\n";
    return tell(values, message, fd);
}

bool Messages::noStack(Source source, std::size_t stack, std::size_t height, int error)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    troubled = true;
    Message message;
    message << source << ": cannot reserve a stack of " << (stack + mebibyte - 1) / mebibyte
            << " MiB for a tree of height " << height << ": " << errorText(error) << '\n';
    return tell(values, message, fd);
}

bool Messages::noThread(Source source, std::size_t height, int error)
{
    troubled = true;
    Message message;
    message << source << ": cannot start a thread for a tree of height " << height << ": " << errorText(error) << '\n';
    return tell(values, message, fd);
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

} // namespace evaluate
