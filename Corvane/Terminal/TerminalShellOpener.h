#pragma once

// The shell opener of a terminal on a saved server: the shell comes from ConnectionModel::openShell (with
// the same host-key, sign-in and prompt questions as any connection to that server); without one, the
// answer carries the connection model's message at that moment. GUI thread only.

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Terminal/TerminalModel.h"

namespace corvane {

// The connection model is held weakly: once it has gone, the opener answers no shell.
TerminalModel::ShellOpener connectionShellOpener(ConnectionModel &connections, ConnectionProfile profile);

} // namespace corvane
