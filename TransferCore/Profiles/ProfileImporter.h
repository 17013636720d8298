#pragma once

// The one entry point of every profile import: the profile export file, and the site lists of other
// clients and SSH configuration files, which it recognises and hands to their readers.

#include "TransferCore/Profiles/ProfileImportError.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace corvane::ProfileImporter {

// The largest import accepted, in bytes (decimal, not 1 MiB); checked before anything is parsed.
inline constexpr std::int64_t maxFileBytes = 1'000'000;
inline constexpr std::int64_t supportedSchemaVersion = 1;

// Throws ProfileImportError tooLarge when `data` is longer than maxFileBytes. Every import path calls it
// before parsing.
void refuseOversized(std::string_view data);

// Reads `data` into a preview, comparing the export file's ids with `existingIDs` (the ids of every saved
// profile). Profiles from another client's file always carry fresh ids and are all new; an export entry
// whose id an earlier entry of the file already has gets a fresh one too, with a note. Whatever the file,
// names are cleaned of control and format characters (line breaks included) as server texts are, and a
// server whose host or user name holds such a character is left out with a line in `skipped`. Imported
// profiles never carry a credential reference and never acknowledge plain FTP or allow remote commands.
// Changes nothing. Throws ProfileImportError. Synchronous; any thread.
ProfileImportPreview preview(std::string_view data, const std::unordered_set<Uuid> &existingIDs);

} // namespace corvane::ProfileImporter
