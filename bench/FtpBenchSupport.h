#pragma once

// The FTP benchmarks' session with the test servers (scripts/test-servers.sh env): the variables they read,
// and a session on the test account that contacts nothing until its first request.

#include "FTPAdapter/FTPSession.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace corvane::bench {

inline std::optional<std::string> ftpVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// A session on the test account at the port that `portVariable` names; none without the variables.
inline std::shared_ptr<FTPSession> ftpBenchSession(const char *portVariable, TransferProtocol protocol)
{
    const auto host = ftpVariable("CORVANE_TEST_FTP_HOST"), port = ftpVariable(portVariable),
               user = ftpVariable("CORVANE_TEST_FTP_USER"),
               passwordFile = ftpVariable("CORVANE_TEST_FTP_PASSWORD_FILE"),
               ca = ftpVariable("CORVANE_TEST_CA_CERT");
    if (!host || !port || !user || !passwordFile || !ca)
        return nullptr;
    std::ifstream in(*passwordFile);
    std::string password;
    std::getline(in, password);
    return FTPSession::create(Endpoint::make(*host, std::stoll(*port), protocol),
                              FTPCredentials{*user, password, *ca});
}

} // namespace corvane::bench
