#include "TransferCore/Terminal/TerminalStreamFilter.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <string_view>

namespace corvane {
namespace {

constexpr std::uint8_t bel = 0x07;
constexpr std::uint8_t enq = 0x05;
constexpr std::uint8_t esc = 0x1B;

constexpr std::size_t intermediateLimit = 4;
constexpr std::size_t controlSequenceLimit = 64;
constexpr std::size_t commandLimit = 4096;
constexpr std::size_t titleLimit = 256;        // Unicode scalars
constexpr std::size_t linkAddressLimit = 2048; // bytes

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high)
{
    return byte >= low && byte <= high;
}

void append(Bytes &out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Every scalar of a title but the controls (Cc) and the format characters (Cf: bidirectional overrides and
// marks, which would let a server disguise a title), at most the first 256 of them.
std::string cleanTitle(std::string_view bytes)
{
    std::string title;
    std::size_t kept = 0;
    int32_t index = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (index < length && kept < titleLimit) {
        // ASCII has no format characters: its controls are the bytes below 0x20 and DEL.
        if (const auto byte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(index)]);
            byte < 0x80) {
            if (inRange(byte, 0x20, 0x7E)) {
                title.push_back(static_cast<char>(byte));
                ++kept;
            }
            ++index;
            continue;
        }
        UChar32 scalar;
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t *>(bytes.data()), index, length, scalar);
        if (isControlCharacter(static_cast<char32_t>(scalar)))
            continue;
        appendUtf8(title, static_cast<char32_t>(scalar));
        ++kept;
    }
    return title;
}

// Every byte from `low` to `high`. A byte from 0x80 up never qualifies: it is part of a scalar above U+007F,
// or of an ill-formed sequence read as U+FFFD, and both lie outside the ASCII ranges asked for here.
bool onlyBytesIn(std::string_view text, std::uint8_t low, std::uint8_t high)
{
    return std::all_of(text.begin(), text.end(),
                       [&](char byte) { return inRange(static_cast<std::uint8_t>(byte), low, high); });
}

bool hasLinkScheme(std::string_view address)
{
    std::string lowered(address.substr(0, 8));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char byte) {
        return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    });
    const std::string_view start(lowered);
    return start.starts_with("http://") || start.starts_with("https://") || start.starts_with("mailto:");
}

// Writes a finished operating-system command in the form the view may see, or nothing when it is dropped.
void writeCommand(std::string_view payload, Bytes &out)
{
    const std::size_t split = payload.find(';');
    const std::string_view number = payload.substr(0, split);
    const std::string_view rest =
        split == std::string_view::npos ? std::string_view() : payload.substr(split + 1);

    if (number == "0" || number == "1" || number == "2") {
        append(out, "\x1b]");
        append(out, number);
        append(out, ";");
        append(out, cleanTitle(rest));
        out.push_back(bel);
        return;
    }
    if (number != "8")
        return;
    const std::size_t linkSplit = rest.find(';');
    if (linkSplit == std::string_view::npos)
        return;
    const std::string_view parameters = rest.substr(0, linkSplit);
    const std::string_view address = rest.substr(linkSplit + 1);
    if (!onlyBytesIn(parameters, 0x20, 0x7E))
        return;
    if (!address.empty() &&
        (!hasLinkScheme(address) || address.size() > linkAddressLimit || !onlyBytesIn(address, 0x21, 0x7E)))
        return;
    append(out, "\x1b]8;");
    append(out, parameters);
    append(out, ";");
    append(out, address);
    out.push_back(bel);
}

// The numbers of a DEC private mode set or reset ("?" then decimal numbers separated by ";", nothing else),
// each reported to `each`; false when the held bytes have another form.
template <typename Each> bool forEachPrivateMode(std::string_view held, Each each)
{
    if (held.empty() || held.front() != '?' || !std::all_of(held.begin() + 1, held.end(), [](char byte) {
            return byte == ';' || (byte >= '0' && byte <= '9');
        }))
        return false;
    std::size_t start = 1;
    while (start <= held.size()) {
        const std::size_t end = std::min(held.find(';', start), held.size());
        const std::string_view digits = held.substr(start, end - start);
        if (!digits.empty()) {
            // More digits than any mode has cannot name one; saturate rather than wrap.
            unsigned long value = 0;
            for (const char digit : digits)
                value = std::min(value * 10 + static_cast<unsigned long>(digit - '0'), 1'000'000UL);
            each(value);
        }
        start = end + 1;
    }
    return true;
}

} // namespace

Bytes TerminalStreamFilter::filter(std::span<const std::uint8_t> chunk)
{
    Bytes out;
    out.reserve(chunk.size());
    std::size_t index = 0;
    while (index < chunk.size()) {
        if (state_ == State::ground) {
            // Plain text is the bulk of any output: copy runs of it at once.
            const auto start = chunk.begin() + static_cast<std::ptrdiff_t>(index);
            const auto stop = std::find_if(start, chunk.end(),
                                           [](std::uint8_t byte) { return byte == esc || byte == enq; });
            out.insert(out.end(), start, stop);
            index = static_cast<std::size_t>(stop - chunk.begin());
            if (index == chunk.size())
                break;
            if (chunk[index] == esc)
                state_ = State::escape;
            ++index;
            continue;
        }
        if (state_ == State::csi) {
            // So are the parameter and intermediate bytes of a control sequence, up to the bound.
            const std::size_t room = controlSequenceLimit - held_.size();
            std::size_t end = index;
            while (end < chunk.size() && end - index < room && inRange(chunk[end], 0x20, 0x3F))
                ++end;
            held_.append(chunk.begin() + static_cast<std::ptrdiff_t>(index),
                         chunk.begin() + static_cast<std::ptrdiff_t>(end));
            index = end;
            if (index == chunk.size())
                break;
        }
        if (step(chunk[index], out) == Reading::consumed)
            ++index;
    }
    return out;
}

TerminalStreamFilter::Reading TerminalStreamFilter::step(std::uint8_t byte, Bytes &out)
{
    switch (state_) {
    case State::ground:
        if (byte == esc)
            state_ = State::escape;
        else if (byte != enq)
            out.push_back(byte);
        return Reading::consumed;

    case State::escape:
        return afterEscape(byte, out);

    case State::escapeIntermediate:
        if (byte == esc) {
            state_ = State::escape;
        } else if (inRange(byte, 0x30, 0x7E)) {
            out.push_back(esc);
            append(out, held_);
            out.push_back(byte);
            state_ = State::ground;
        } else if (inRange(byte, 0x20, 0x2F) && held_.size() < intermediateLimit) {
            held_.push_back(static_cast<char>(byte));
        } else {
            state_ = State::ground;
        }
        return Reading::consumed;

    case State::csi:
        if (inRange(byte, 0x40, 0x7E)) {
            passControlSequence(byte, out);
            state_ = State::ground;
        } else if (inRange(byte, 0x20, 0x3F) && held_.size() < controlSequenceLimit) {
            held_.push_back(static_cast<char>(byte));
        } else {
            state_ = byte == esc ? State::escape : State::ground;
        }
        return Reading::consumed;

    case State::osc:
        if (byte == bel) {
            writeCommand(held_, out);
            state_ = State::ground;
        } else if (byte == esc) {
            returnTo_ = StringKind::osc;
            state_ = State::stringEscape;
        } else if (held_.size() < commandLimit) {
            held_.push_back(static_cast<char>(byte));
        } else {
            held_.clear();
            state_ = State::discarding;
        }
        return Reading::consumed;

    case State::stringEscape:
        if (byte == esc)
            return Reading::consumed;
        if (byte == '\\') {
            if (returnTo_ == StringKind::osc)
                writeCommand(held_, out);
            state_ = State::ground;
            return Reading::consumed;
        }
        state_ = State::escape;
        return Reading::again;

    case State::discarding:
        if (byte == bel) {
            state_ = State::ground;
        } else if (byte == esc) {
            held_.clear();
            returnTo_ = StringKind::discard;
            state_ = State::stringEscape;
        }
        return Reading::consumed;
    }
    return Reading::consumed;
}

TerminalStreamFilter::Reading TerminalStreamFilter::afterEscape(std::uint8_t byte, Bytes &out)
{
    if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::discarding;
    } else if (byte == '[') {
        held_.clear();
        state_ = State::csi;
    } else if (byte == ']') {
        held_.clear();
        state_ = State::osc;
    } else if (inRange(byte, 0x20, 0x2F)) {
        held_.assign(1, static_cast<char>(byte));
        state_ = State::escapeIntermediate;
    } else if (byte == esc) {
        // The earlier ESC is forgotten.
    } else if (inRange(byte, 0x30, 0x7E)) {
        out.push_back(esc);
        out.push_back(byte);
        if (byte == 'c')
            bracketedPaste_ = false; // a full reset
        state_ = State::ground;
    } else {
        state_ = State::ground;
        return byte < 0x20 ? Reading::again : Reading::consumed;
    }
    return Reading::consumed;
}

void TerminalStreamFilter::passControlSequence(std::uint8_t final, Bytes &out)
{
    // Window reports and manipulation (… t) and the terminal's version query (> … q) never reach the view.
    if (final == 't' || (final == 'q' && !held_.empty() && held_.front() == '>'))
        return;
    out.push_back(esc);
    out.push_back('[');
    append(out, held_);
    out.push_back(final);
    if (final == 'h' || final == 'l') {
        forEachPrivateMode(held_, [&](unsigned long mode) {
            if (mode == 2004)
                bracketedPaste_ = final == 'h';
        });
    }
}

} // namespace corvane
