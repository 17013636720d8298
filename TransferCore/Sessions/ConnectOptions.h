#pragma once

namespace corvane {

// What a profile allows beyond plain SFTP, as the connector needs to know it.
struct ConnectOptions {
    // Copied from the profile: shell commands may be run on the server (SCP needs them).
    bool allowsRemoteCommands = false;

    friend bool operator==(const ConnectOptions &, const ConnectOptions &) = default;
};

} // namespace corvane
