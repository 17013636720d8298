#pragma once

// Reads FTP folder listings into entries. Two reply shapes exist:
// - MLSD (RFC 3659): "fact=value;fact=value; name" per line, machine-readable (some servers put a tab where
//   the space belongs); kind, size and time come from the "type", "size" and "modify" facts.
// - LIST: whatever the server's `ls` prints. Two layouts are read: Unix `ls -l` (mode, optional link count,
//   owner and group columns, size, a date as "Mon dd hh:mm", "Mon dd yyyy" or "yyyy-mm-dd hh:mm", name) and
//   DOS/Windows ("mm-dd-yy hh:mmAM <DIR>|size name"). The date locates the name and gives the entry's time
//   (FTPAdapter/ListingDates.h); a date that cannot be leaves the entry without one.
// A line that cannot become an entry safely (a name that is not one path component, text that is not UTF-8,
// an unknown layout; TransferCore/FolderListing.h) is counted, never guessed at: the caller decides whether
// an incomplete listing may be shown. The functions keep no state, never fail and may run on any thread.

#include "TransferCore/ListingResult.h"

#include <string_view>

namespace corvane {

// What the parser makes of one reply: the entries in the order of their lines, and in `unreadable` the
// number of lines that could not be turned into an entry safely.
using FTPListing = ListingResult;

class ListingParser {
public:
    // The body of an MLSD reply, as received.
    static FTPListing parseMLSD(std::string_view bytes);

    // The body of a LIST reply, as received; `now` (by default the current time) gives the year of dates
    // listed without one.
    static FTPListing parseLIST(std::string_view bytes);
    static FTPListing parseLIST(std::string_view bytes, Date now);
};

} // namespace corvane
