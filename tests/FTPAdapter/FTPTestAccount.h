#pragma once

// The test vsftpd's account and the folder it serves, read from the variables `scripts/test-servers.sh env`
// prints. The password is read from its file into memory and never printed.

#include "TransferCore/Endpoint.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/support/TestServers.h"

#include <string>

namespace corvane::test {

// The vsftpd account, its plain-FTP endpoint and the folder on this machine that it serves as "/".
struct FTPAccount {
    Endpoint plainEndpoint;
    std::string user;
    std::string password;
    std::string root;
};

} // namespace corvane::test

// Declares `const FTPAccount var` from the test-server variables, or ends the test as
// CORVANE_REQUIRE_SERVER_VAR does.
#define CORVANE_REQUIRE_FTP_ACCOUNT(var)                                                                     \
    CORVANE_REQUIRE_SERVER_VAR(var##Host, "CORVANE_TEST_FTP_HOST");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Port, "CORVANE_TEST_FTP_PORT_PLAIN");                                    \
    CORVANE_REQUIRE_SERVER_VAR(var##User, "CORVANE_TEST_FTP_USER");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##PasswordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");                         \
    CORVANE_REQUIRE_SERVER_VAR(var##Root, "CORVANE_TEST_FTP_ROOT");                                          \
    const ::corvane::test::FTPAccount var                                                                    \
    {                                                                                                        \
        ::corvane::Endpoint{var##Host, std::stoll(var##Port), ::corvane::TransferProtocol::ftp}, var##User,  \
            ::corvane::test::firstLineOf(var##PasswordFile), var##Root                                       \
    }
