#pragma once

// Texts that an SSH server sends for a person to read (keyboard-interactive names, instructions and prompts)
// are foreign bytes: they may be invalid UTF-8, carry terminal escapes or bidirectional overrides, or be
// long enough to swamp a dialog. Everything of that kind passes through here before anyone shows it.
// All functions are pure and safe to call from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Replaces every control or format character (general categories Cc and Cf) except the line feed with one
// space; everything else, line feeds included, is kept. `text` is UTF-8.
std::string displaySafe(std::string_view text);

// Reads at most `maxBytes` of `bytes` as UTF-8 (each invalid sequence becomes U+FFFD), cleans the result
// with `displaySafe` and keeps its first `maxCharacters` user-perceived characters (grapheme clusters).
std::string readServerText(std::string_view bytes, std::size_t maxBytes, std::size_t maxCharacters);

} // namespace corvane
