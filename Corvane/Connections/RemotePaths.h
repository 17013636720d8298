#pragma once

// The last folder a pane showed on each saved server, remembered in the settings under
// "pane.remote.lastPath": a dictionary from the profile's identifier (its upper-case text) to the server
// path, shared by all panes of both sides, read and written whole. A value that is no dictionary, or holds
// any value that is no text, reads as empty, and the next write then stores only what it writes.
//
// The reads and writes touch the settings store's memory only (it saves the file on its own thread), so
// they may run on the GUI thread; any thread.

#include "Platform/UserDefaults.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Uuid.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvane::RemotePaths {

inline constexpr std::string_view settingsKey = "pane.remote.lastPath";

std::map<std::string, std::string> rememberedRemotePaths(const UserDefaults &defaults);

// The remembered folder of the profile, the empty text included; none when there is none.
std::optional<std::string> lastRemotePath(const UserDefaults &defaults, const Uuid &profile);

void rememberLastRemotePath(UserDefaults &defaults, const Uuid &profile, const std::string &path);

// Removes the profile's entry (the dictionary is written back also when there was none).
void forgetLastRemotePath(UserDefaults &defaults, const Uuid &profile);

// The folder to open a server at (StartingLocation::resolve with the remembered folder and the service's
// home folder). Blocks while the server is asked for its home folder: call it off the GUI thread.
std::string startingRemoteLocation(const UserDefaults &defaults, const ConnectionProfile &profile,
                                   FileService &service, std::stop_token stop);

} // namespace corvane::RemotePaths
