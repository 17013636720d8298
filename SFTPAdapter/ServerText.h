#pragma once

// Texts that an SSH server sends for a person to read (keyboard-interactive names, instructions and prompts)
// are foreign bytes: they may be invalid UTF-8, carry terminal escapes or bidirectional overrides, or be
// long enough to swamp a dialog. Everything of that kind passes through here before anyone shows it.
// All functions are pure and safe to call from any thread.

#include "TransferCore/UnicodeText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Reads at most `maxBytes` of `bytes` as UTF-8 (each invalid sequence becomes U+FFFD), cleans the result
// with `displaySafe` (TransferCore/UnicodeText.h), line feeds kept, and keeps its first `maxCharacters`
// user-perceived characters (grapheme clusters).
std::string readServerText(std::string_view bytes, std::size_t maxBytes, std::size_t maxCharacters);

} // namespace corvane
