#pragma once

// The test sshd as the benchmarks that move files to it find it: in the variables scripts/test-servers.sh
// sets.

#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <optional>
#include <string>

namespace corvane::bench {

// The server of $CORVANE_TEST_SSH_HOST, _PORT, _USER and _KEY_ED25519; none when one of them is unset.
inline std::optional<test::SftpServer> testSshServer()
{
    const char *host = environmentValue("CORVANE_TEST_SSH_HOST");
    const char *port = environmentValue("CORVANE_TEST_SSH_PORT");
    const char *user = environmentValue("CORVANE_TEST_SSH_USER");
    const char *key = environmentValue("CORVANE_TEST_SSH_KEY_ED25519");
    if (host == nullptr || port == nullptr || user == nullptr || key == nullptr)
        return std::nullopt;
    return test::SftpServer{host, std::stoll(port), user, key, {}, {}};
}

} // namespace corvane::bench
