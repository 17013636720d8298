#pragma once

// Recognises and reads the server lists of other programs: FileZilla's site manager file, Cyberduck
// bookmarks (XML or binary property lists) and an OpenSSH client configuration. No password is ever taken
// over: every imported profile asks for its secret when first used.

#include "TransferCore/Profiles/ImportedSites.h"

#include <optional>
#include <string_view>

namespace corvane::CompetitorImport {

enum class Format { fileZilla, cyberduck, sshConfig };

// Which of the formats `data` is, judged from its first 2048 bytes; none for anything else, and always none
// for a JSON object (the profile export file), even when its texts hold another format's marker. An SSH
// configuration is recognised by its first line that is no comment opening with one of its keywords (a
// global option, Include, Match, Host=alias and the like: SSHConfig::opensWithKeyword), or by comments
// alone in its first 40 lines. Never fails; any thread.
std::optional<Format> detect(std::string_view data);

// Reads `data` as `format`. Throws ProfileImportError: tooLarge above 1,000,000 bytes (checked first), or
// unreadable with the reason. Sites that cannot be represented become lines in `skipped`. For an SSH
// configuration, "~/" in key paths expands to the user's home folder ($HOME). Synchronous; any thread.
ImportedSites read(std::string_view data, Format format);

} // namespace corvane::CompetitorImport
