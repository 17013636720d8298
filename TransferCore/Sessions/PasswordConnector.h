#pragma once

// What the session coordinator asks of a back-end that signs in with a user name and a password and presents
// no host key (FTP and FTPS): a signed-in file service of the profile's server. Blocks on the network (call
// it off the GUI thread) and throws TransferError: authentication when the server refuses the password,
// timedOut when it does not answer in time, cancelled when `stop` ends it. Safe from any thread.

#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <memory>
#include <stop_token>
#include <string>

namespace corvane {

class PasswordConnector {
public:
    virtual ~PasswordConnector() = default;

    virtual std::shared_ptr<FileService> signIn(const ConnectionProfile &profile, const std::string &password,
                                                std::stop_token stop) = 0;
};

} // namespace corvane
