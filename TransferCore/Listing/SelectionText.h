#pragma once

// Entries as clipboard text, and names read back from pasted text. Pure; any thread.

#include "TransferCore/Listing/NameSet.h"
#include "TransferCore/RemoteEntry.h"

#include <span>
#include <string>
#include <string_view>

namespace corvane::SelectionText {

// One line per entry, "name<TAB>size<TAB>modified", after the header "Name\tSize\tModified" when asked for;
// no line feed at the end. Control characters (Cc) in a name become "?" and a name a spreadsheet would read
// as a formula gets an apostrophe in front; a folder shows no size; times are ISO 8601 in UTC.
std::string table(std::span<const RemoteEntry> entries, bool includeHeader);

// `items` (names or paths) one a line, each with its control characters (Cc) as "?", so that one item is one
// line when pasted into a shell; no quoting, no line feed at the end.
std::string lines(std::span<const std::string> items);

// The names in pasted text: each non-empty line (cut at every line break: LF, VT, FF, CR, CR LF, U+0085,
// U+2028, U+2029), trimmed of spaces, tabs and the other Unicode space separators, and also its last path
// component when that differs ("/srv/a.txt" gives both "/srv/a.txt" and "a.txt").
NameSet names(std::string_view text);

} // namespace corvane::SelectionText
