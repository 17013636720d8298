#pragma once

// The session coordinator's way to an FTP or FTPS server: a session signed in with the profile's user name
// and the password given, verifying an FTPS server with the profile's authority file.

#include "FTPAdapter/FTPTimeouts.h"
#include "TransferCore/Sessions/PasswordConnector.h"

namespace corvane {

class FTPConnector final : public PasswordConnector {
public:
    explicit FTPConnector(FTPTimeouts timeouts = {}) : timeouts_(timeouts) {}

    // Signs in with the session's first request (the home folder), so that a refused password or a server
    // that does not answer fails here.
    std::shared_ptr<FileService> signIn(const ConnectionProfile &profile, const std::string &password,
                                        std::stop_token stop) override;

private:
    const FTPTimeouts timeouts_;
};

} // namespace corvane
