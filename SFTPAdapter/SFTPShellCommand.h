#pragma once

// One shell command over an exec channel of an SFTP session's own connection, beside its SFTP channel. Used
// where the server can answer faster than the bytes can travel (a file's digest).

#include "SFTPAdapter/SCPCommand.h"

#include <string>

namespace corvane {

class SFTPBridge;

// Runs `commandLine` and waits for it to end, inside an operation of `bridge`, which keeps the turn
// throughout (the session non-blocking). Waits as the bridge does: a server silent for the stall limit ends
// the connection. The channel is freed on every way out but a lost connection, whose tear-down frees it.
// Throws TransferError: the mapped library error for "open a channel", "run a command on the server" or "read
// the server's answer", or protocolFailure "the server's answer was larger than expected".
SCPCommandOutput runShellCommand(SFTPBridge &bridge, const std::string &commandLine);

} // namespace corvane
