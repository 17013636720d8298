#pragma once

// Checks on short texts that come from outside the system: names about to be sent to a server, and every
// value the assistant proposes. Pure; any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Whether `text` holds a scalar of the control-character set (general categories Cc and Cf: tab, line
// feed and carriage return among them, and format characters such as U+200E, U+202E and U+FEFF).
bool hasControlCharacter(std::string_view text);

// A proposed mask as a clean list of name patterns joined by single spaces: empty for an absent text, a
// blank one, one longer than 200 characters or one with a control character (a tab too, although a tab
// also separates patterns). When some pattern holds "*" or "?", only such patterns are kept: a plain word
// beside a wildcard pattern is taken for prose, not for a name.
std::string cleanedMaskText(const std::optional<std::string> &text);

// `text` trimmed of white space and line breaks, or none when the trimmed text is empty, longer than
// `maximumCharacters` user-perceived characters, or holds a control character: the common first test of a
// text field the assistant fills.
std::optional<std::string> checkedField(std::string_view text, std::size_t maximumCharacters);

// `text` without the scalars for which `drop` holds; ill-formed sequences read as U+FFFD.
std::string removingScalars(std::string_view text, const std::function<bool(char32_t)> &drop);

} // namespace corvane
