#pragma once

// What a server writes to a terminal is hostile input. Besides drawing, escape sequences can make a terminal
// answer (ENQ's answerback, window reports, the version query), set the clipboard, run device-control
// strings, or carry titles and links that pretend to be something else. This filter stands between the
// shell channel and the terminal view: it lets text and the ordinary drawing sequences through byte for byte
// and removes everything else, rewriting the two kinds of operating-system command it keeps (titles and
// web or mail hyperlinks) into a checked form that always ends with BEL.
//
// It is one pass over the bytes with no lookahead: the state it stands in survives from one chunk to the
// next, so a sequence split anywhere between chunks is handled exactly as if it had arrived whole. What it
// holds of an open sequence is bounded (4 intermediates, 64 control-sequence bytes, 4,096 command bytes);
// a swallowed string holds nothing.
//
// Bytes 0x80 to 0xFF pass in plain text, so UTF-8 passes untouched. The view must therefore decode its input
// as UTF-8 (libvterm: vterm_set_utf8), where a lone byte 0x9B or 0x9D is no control; a view that read 8-bit
// control codes would see them as the start of a control sequence or command.

#include "TransferCore/ByteReader.h"

#include <cstdint>
#include <span>
#include <string>

namespace corvane {

class TerminalStreamFilter {
public:
    // Filters the next chunk of a session's output, in arrival order, and returns the bytes for the view
    // (possibly none). Never fails.
    Bytes filter(std::span<const std::uint8_t> chunk);

    // Whether the remote side has asked for bracketed paste (DEC private mode 2004), as far as the sequences
    // passed to the view have set or reset it; a full reset (ESC c) turns it off, as it does in the view.
    bool bracketedPaste() const { return bracketedPaste_; }

private:
    enum class State : std::uint8_t {
        ground,             // plain text
        escape,             // an ESC has been read
        escapeIntermediate, // ESC and intermediate bytes (held)
        csi,                // ESC [ and the parameter and intermediate bytes read so far (held)
        osc,                // ESC ] and the command payload read so far (held)
        stringEscape,       // an ESC inside a string; `returnTo` says which kind, `held` its payload
        discarding,         // inside a device-control, start-of-string, privacy or application string
    };
    enum class StringKind : std::uint8_t { osc, discard };
    // Whether the byte that moved the machine is used up or read once more in the new state.
    enum class Reading : std::uint8_t { consumed, again };

    Reading step(std::uint8_t byte, Bytes &out);
    // The byte after an ESC.
    Reading afterEscape(std::uint8_t byte, Bytes &out);
    void passControlSequence(std::uint8_t final, Bytes &out);

    State state_ = State::ground;
    StringKind returnTo_ = StringKind::osc;
    std::string held_; // the bytes of the open sequence, within the bounds above
    bool bracketedPaste_ = false;
};

} // namespace corvane
