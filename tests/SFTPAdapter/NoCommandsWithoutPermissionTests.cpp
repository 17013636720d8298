// Over every test of this program: no connection opened without the permission to run commands (as a
// profile's "allow commands" says) had a command started on the server, whatever the test did with it. The
// server's log is read once at the end, and each such connection's commands counted by its port
// (commandsStartedIn).

#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane::test {
namespace {

class NoCommandsWithoutPermission final : public testing::Environment {
public:
    void SetUp() override
    {
        if (const char *log = std::getenv("CORVANE_TEST_SSH_LOG")) {
            log_ = log;
            start_ = logSize(log_);
        }
    }

    void TearDown() override
    {
        if (log_.empty())
            return;
        // Read once for every connection: the log holds every server test's connections since the start, of
        // the test programs running beside this one too. Each connection is looked for from where the log
        // stood when it was made, since its port may have served another program's connection before.
        const std::string logText = logSince(log_, start_);
        for (const SftpConnectionMade &made : SftpConnectionsMade::list()) {
            if (made.commands != ServerCommands::notAllowed)
                continue;
            const std::size_t from =
                std::min<std::uintmax_t>(made.logOffset - std::min(made.logOffset, start_), logText.size());
            EXPECT_EQ(commandsStartedIn(std::string_view(logText).substr(from), made.port), 0)
                << "commands were run over the connection from port " << made.port
                << " without the permission";
        }
    }

private:
    std::filesystem::path log_;
    std::uintmax_t start_ = 0;
};

[[maybe_unused]] testing::Environment *const registered =
    testing::AddGlobalTestEnvironment(new NoCommandsWithoutPermission);

} // namespace
} // namespace corvane::test
