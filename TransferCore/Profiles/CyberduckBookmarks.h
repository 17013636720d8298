#pragma once

// Cyberduck bookmarks: a property list (XML or binary) holding one bookmark dictionary or an array of them,
// with the keys Nickname, Hostname, Protocol, Port, Username, Path and "Private Key File". No password key is
// ever read.

#include "TransferCore/Profiles/ImportedSites.h"

#include <string_view>

namespace corvane::CyberduckBookmarks {

// Throws ProfileImportError unreadable with the property-list reader's description, or with "not a Cyberduck
// bookmark" when the root is neither a dictionary nor an array of dictionaries. Synchronous; any thread.
ImportedSites read(std::string_view data);

} // namespace corvane::CyberduckBookmarks
