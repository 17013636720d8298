#pragma once

// The `corvane` command's side of the automation socket: hands one request to the running instance and
// waits for its reply. Blocks; for the command-line process only, never the GUI thread of an instance.

#include "Corvane/Automation/AutomationRequest.h"

#include <QString>

#include <chrono>
#include <optional>

namespace corvane {

struct AutomationAnswer {
    bool reached = false;         // false: no instance answers at the socket
    std::optional<QString> error; // the failure the instance (or a lost connection) gave; none for success
};

// Connects to the instance at `socketPath` (waiting up to `connecting` for it to accept), sends `request` and
// waits, without a limit, for the reply: the instance answers once the action is done.
AutomationAnswer askInstance(const QString &socketPath, const AutomationRequest &request,
                             std::chrono::milliseconds connecting = std::chrono::milliseconds(1000));

} // namespace corvane
