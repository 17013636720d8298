#pragma once

// The test servers' SSH account, read from the variables `scripts/test-servers.sh env` prints. Secrets are
// read from their files into memory and never printed.

#include "TransferCore/Endpoint.h"
#include "tests/support/TestServers.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace corvane::test {

// The first line of `path` without its line feed.
inline std::string firstLineOf(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Sets an environment variable for as long as the object lives, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const std::string &value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *name_;
    std::optional<std::string> old_;
};

// The main sshd and its account, signed in to by password.
struct SSHAccount {
    Endpoint endpoint;
    std::string user;
    std::string password;
};

} // namespace corvane::test

// Declares `const SSHAccount var` from the test-server variables, or ends the test as
// CORVANE_REQUIRE_SERVER_VAR does.
#define CORVANE_REQUIRE_SSH_ACCOUNT(var)                                                                     \
    CORVANE_REQUIRE_SERVER_VAR(var##Host, "CORVANE_TEST_SSH_HOST");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Port, "CORVANE_TEST_SSH_PORT");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##User, "CORVANE_TEST_SSH_USER");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##PasswordFile, "CORVANE_TEST_SSH_PASSWORD_FILE");                         \
    const ::corvane::test::SSHAccount var                                                                    \
    {                                                                                                        \
        ::corvane::Endpoint{var##Host, std::stoll(var##Port), ::corvane::TransferProtocol::sftp}, var##User, \
            ::corvane::test::firstLineOf(var##PasswordFile)                                                  \
    }
