#pragma once

#include <optional>
#include <string>

namespace corvane {

// What an FTP session signs in with. The password is held only in memory, for the session's life.
struct FTPCredentials {
    std::string username;
    std::string password;
    std::optional<std::string> caBundlePath; // CA bundle that verifies an FTPS server; none: the system's
};

} // namespace corvane
