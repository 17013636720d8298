#pragma once

// Why a listing is checked: `ls` prints a name as it is, so a name holding a line feed spills onto a second
// line, and the text after it can be made to look like an entry of its own ("x\n-rw-r--r-- 1 a b 5 Mar 3
// 09:15 forged"). The lines of a plain listing alone cannot tell a forged line from a real one. The same
// listing with non-printable bytes shown as "?" (`ls -q`) has exactly one line per entry, so walking both
// together shows which plain lines belong to one entry: masking keeps the length of the name column, and the
// plain name must equal the masked one byte for byte, except where the masked one has "?" for a
// non-printable byte. Only names are compared, so a file
// that grows between the two listings does not upset the check; an entry that comes or goes does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::RemoteShell {

struct CheckedListing {
    // The plain listing's lines, one entry (or one line that is no entry, such as the total) each, none
    // holding a line feed: a line feed inside a link's target is shown as "?".
    std::vector<std::string> lines;
    // Entries left out because their names hold a line feed (no command can name them).
    std::int64_t namesWithLineBreaks = 0;
};

// Matches the output of the list command (`listing`) with that of the masked list command (`masked`) for
// the same folder. None when they do not describe the same entries (the folder changed in between).
std::optional<CheckedListing> checkListing(std::string_view listing, std::string_view masked);

} // namespace corvane::RemoteShell
