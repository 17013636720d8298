#pragma once

// The folder a pane opens at when it opens a saved server: the folder a pane last showed there, else the
// folder the profile names, else the account's home folder, else "/". Nothing here checks that the folder
// exists; the caller finds out by listing it.

#include "TransferCore/Profiles/ConnectionProfile.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane::StartingLocation {

// `remembered` is the folder last shown on this server (absent or empty: none); `home` asks the server for
// the account's home folder and may block or throw. Runs `home` only when it is needed and returns its
// answer unchanged, even when empty; a failure of `home` gives "/", except a server that did not answer in
// time (a TransferError timedOut, or with that cause), which is thrown on: the listing would wait for it as
// long again. Blocks while `home` runs, so call it where `home` may block. Any thread.
std::string resolve(const ConnectionProfile &profile, const std::optional<std::string> &remembered,
                    const std::function<std::string()> &home);

} // namespace corvane::StartingLocation
