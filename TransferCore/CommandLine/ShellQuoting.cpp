/*
 * Builds one shell word from raw text. quote scans the whole word first, because a single control
 * character switches all of it to the $'…' form. quoteName only adds a prefix and then goes
 * through quote.
 */
#include "TransferCore/CommandLine/ShellQuoting.h"

#include <algorithm>

#include <fmt/format.h>

namespace corvane::ShellQuoting {
namespace {

bool isASCIIControl(char byte)
{
    // In UTF-8 a byte below 0x80 is always a whole scalar, so this tests scalars.
    const auto value = static_cast<unsigned char>(byte);
    // Compared as unsigned: where char is signed, the bytes of "é" would be negative and count as
    // below 0x20.
    return value < 0x20 || value == 0x7F;
}

std::string ansiCQuoted(std::string_view word)
{
    std::string quoted = "$'";
    for (const char byte : word) {
        switch (byte) {
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\'':
            quoted += "\\x27";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        default:
            // The escape takes at most two hex digits, so it is padded to two: byte 0x01 before
            // "f" gives \x01f, while \x1f would be another character.
            if (isASCIIControl(byte))
                quoted += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte));
            else
                quoted += byte;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace

std::string quote(std::string_view word)
{
    if (hasASCIIControl(word))
        return ansiCQuoted(word);
    std::string quoted = "'";
    for (const char byte : word) {
        if (byte == '\'')
            quoted += "'\\''";
        else
            quoted += byte;
    }
    quoted += '\'';
    return quoted;
}

std::string quoteName(std::string_view name)
{
    return name.starts_with('-') ? quote("./" + std::string(name)) : quote(name);
}

bool hasASCIIControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isASCIIControl);
}

} // namespace corvane::ShellQuoting
