#pragma once

// Text pasted into a terminal goes to the remote shell as if typed, so a line end in it runs a command and a
// control character in it (ESC among them) can drive the program that reads it. A paste is therefore
// reviewed first: control characters are removed, line ends become the carriage return a key press sends,
// and a paste holding a line end is confirmed by the user before it is sent. When the remote side asked for
// bracketed paste (TerminalStreamFilter::bracketedPaste), the bytes are wrapped in the paste markers, which
// the cleaning guarantees cannot occur inside them.

#include "TransferCore/ByteReader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::TerminalPaste {

struct Review {
    std::string text;               // cleaned, every line end turned into a carriage return (UTF-8)
    bool needsConfirmation = false; // the cleaned text holds a line end
    std::int64_t lineCount = 1;     // carriage returns in `text` plus one
    bool removedControls = false;   // at least one character was removed
    friend bool operator==(const Review &, const Review &) = default;
};

enum class Bracketed : bool { no, yes };

// Reviews pasted text (UTF-8; ill-formed bytes read as U+FFFD). Keeps tab, line feed, carriage return and
// every scalar from U+0020 up except DEL and U+0080 to U+009F; turns CR LF, and then each remaining LF, into
// CR.
Review review(std::string_view pasted);

// The bytes to send for a reviewed paste: its text, between ESC [200~ and ESC [201~ when bracketed.
Bytes payload(const Review &review, Bracketed bracketed);

} // namespace corvane::TerminalPaste
