#pragma once

// Names and paths from the panes or from servers reach a shell command line only through these functions:
// every word is quoted, so nothing in it (spaces, "$(…)", ";", globs, a leading "-" read as an option)
// can make the shell do what the user did not type.
//
// A word without ASCII control characters becomes one single-quoted word ('it'\''s'), which every shell
// reads literally. A word with one becomes an ANSI-C quoted word ($'a\nb'), so that the command line stays
// one readable line; zsh and bash read it back exactly. Inside it a single quote is written \x27, never \':
// a shell without ANSI-C quoting (Debian's dash) reads $'…' as "$" and a single-quoted word, and with \' a
// quote in the name would end that word early and let the rest of the name run as commands.

#include <string>
#include <string_view>

namespace corvane::ShellQuoting {

// `word` (UTF-8) as exactly one shell word. The empty word gives ''.
std::string quote(std::string_view word);

// As quote, after giving a bare file name that begins with "-" the prefix "./". A full path begins with "/"
// and goes to quote directly.
std::string quoteName(std::string_view name);

// Whether any scalar of `text` is below U+0020 or is U+007F (U+0080 to U+009F do not count).
bool hasASCIIControl(std::string_view text);

} // namespace corvane::ShellQuoting
