// Feeds arbitrary bytes to the terminal output filter. Besides crashes, it stops when the output breaks the
// filter's promises: every byte is plain text (never ENQ) or part of a complete sequence the view may see
// (ESC and a final byte other than the string starters, ESC with up to four intermediates, a control
// sequence other than "… t" and "> … q", or a title or web or mail hyperlink command ended by BEL with its
// contents checked); and feeding the input cut anywhere gives the same output and bracketed-paste state as
// feeding it whole.

#include "TransferCore/Terminal/TerminalStreamFilter.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using corvane::Bytes;
using corvane::TerminalStreamFilter;

constexpr char esc = '\x1b';

bool in(char byte, unsigned low, unsigned high)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= low && value <= high;
}

bool allIn(std::string_view text, unsigned low, unsigned high)
{
    for (const char byte : text) {
        if (!in(byte, low, high))
            return false;
    }
    return true;
}

std::size_t scalarCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

void checkCommand(std::string_view payload)
{
    const std::size_t split = payload.find(';');
    if (split == std::string_view::npos)
        std::abort();
    const std::string_view number = payload.substr(0, split);
    const std::string_view rest = payload.substr(split + 1);
    if (number == "0" || number == "1" || number == "2") {
        if (!corvane::isValidUtf8(rest) || corvane::firstControlCharacter(rest) || scalarCount(rest) > 256)
            std::abort();
        return;
    }
    if (number != "8")
        std::abort();
    const std::size_t linkSplit = rest.find(';');
    if (linkSplit == std::string_view::npos || !allIn(rest.substr(0, linkSplit), 0x20, 0x7E))
        std::abort();
    const std::string_view address = rest.substr(linkSplit + 1);
    if (address.empty())
        return;
    std::string lowered(address.substr(0, 8));
    for (char &byte : lowered)
        byte = in(byte, 'A', 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
    const std::string_view start(lowered);
    if (!(start.starts_with("http://") || start.starts_with("https://") || start.starts_with("mailto:")) ||
        address.size() > 2048 || !allIn(address, 0x21, 0x7E))
        std::abort();
}

// Reads one sequence starting at the ESC at `at` and returns the index after it; aborts on anything else.
std::size_t checkSequence(std::string_view out, std::size_t at)
{
    std::size_t next = at + 1;
    if (next >= out.size())
        std::abort();
    const char kind = out[next++];
    if (kind == '[') {
        const std::size_t start = next;
        while (next < out.size() && in(out[next], 0x20, 0x3F))
            ++next;
        if (next >= out.size() || next - start > 64 || !in(out[next], 0x40, 0x7E))
            std::abort();
        const char final = out[next];
        if (final == 't' || (final == 'q' && next > start && out[start] == '>'))
            std::abort();
        return next + 1;
    }
    if (kind == ']') {
        const std::size_t end = out.find('\a', next);
        if (end == std::string_view::npos)
            std::abort();
        const std::string_view payload = out.substr(next, end - next);
        if (payload.find(esc) != std::string_view::npos)
            std::abort();
        checkCommand(payload);
        return end + 1;
    }
    if (in(kind, 0x20, 0x2F)) {
        const std::size_t start = next - 1;
        while (next < out.size() && in(out[next], 0x20, 0x2F))
            ++next;
        if (next >= out.size() || next - start > 4 || !in(out[next], 0x30, 0x7E))
            std::abort();
        return next + 1;
    }
    if (!in(kind, 0x30, 0x7E) || kind == 'P' || kind == 'X' || kind == '^' || kind == '_')
        std::abort();
    return next;
}

void checkOutput(std::string_view out)
{
    std::size_t at = 0;
    while (at < out.size()) {
        if (out[at] == '\x05')
            std::abort();
        at = out[at] == esc ? checkSequence(out, at) : at + 1;
    }
}

std::string text(const Bytes &bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    TerminalStreamFilter whole;
    const std::string expected = text(whole.filter(input));
    checkOutput(expected);

    // Cut where the input's own bytes say: each chunk is 1 to 17 bytes long.
    TerminalStreamFilter chunked;
    std::string output;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(size - at, data[at] % 17 + 1);
        output += text(chunked.filter(input.subspan(at, length)));
        at += length;
    }
    if (output != expected || chunked.bracketedPaste() != whole.bracketedPaste())
        std::abort();

    TerminalStreamFilter byteByByte;
    output.clear();
    for (std::size_t at = 0; at < size; ++at)
        output += text(byteByByte.filter(input.subspan(at, 1)));
    if (output != expected || byteByByte.bracketedPaste() != whole.bracketedPaste())
        std::abort();
    return 0;
}
