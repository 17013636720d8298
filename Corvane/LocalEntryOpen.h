#pragma once

// Opening one entry of this computer as the edit command opens a file (AppEditOpen.cpp). GUI thread only.

#include "TransferCore/RemoteEntry.h"

#include <QString>

#include <optional>
#include <string>

namespace corvane {

class AppModel;

// Opens `entry` of this computer at `path`: a runnable name or an execute bit (as listed, then as the disk
// shows it on the background helper) is refused, anything else goes as its name calls for (the open
// disposition); a folder goes to xdg-open. Returns at once the text to show: the refusal, the text of a file
// that is only revealed, or none. What the disk says later reaches the model's operationFailure.
std::optional<QString> openLocalEntry(AppModel &model, const RemoteEntry &entry, const std::string &path);

} // namespace corvane
