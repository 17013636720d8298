// Checks our resolution of a simple configuration against OpenSSH's own (`ssh -G`), for the options the
// import takes over: HostName, Port, User and the first IdentityFile.

#include "TransferCore/Profiles/SSHConfig.h"

#include "tests/TransferCore/Profiles/ProfileFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace corvane {
namespace {

struct PipeCloser {
    void operator()(FILE *pipe) const { pclose(pipe); }
};

// The first value of each option that `ssh -G` prints for `alias`.
std::map<std::string, std::string> openSSHResolution(const std::filesystem::path &config,
                                                     const std::string &alias)
{
    const std::string command = "ssh -G -F '" + config.string() + "' '" + alias + "' 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::map<std::string, std::string> options;
    if (!pipe)
        return options;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::size_t space = text.find(' ');
        if (space != std::string::npos)
            options.emplace(text.substr(0, space), text.substr(space + 1));
    }
    return options;
}

TEST(SSHConfigOpenSSHTest, ResolvesLikeSshDashG)
{
    if (std::system("ssh -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the OpenSSH client is not installed";
    // OpenSSH refuses a configuration that others may write, so it reads a private copy.
    test::TempFolder folder;
    const auto config = folder / "config";
    std::filesystem::copy_file(test::profileFixture("sshconfig/simple.config"), config);
    std::filesystem::permissions(config,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const SSHConfig::Parsed parsed = SSHConfig::parse(test::readProfileFixture("sshconfig/simple.config"));
    ASSERT_EQ(parsed.hosts.size(), 6u);
    EXPECT_TRUE(parsed.skipped.empty());
    for (const SSHConfig::Host &host : parsed.hosts) {
        SCOPED_TRACE(host.alias);
        const auto openSSH = openSSHResolution(config, host.alias);
        ASSERT_FALSE(openSSH.empty());
        EXPECT_EQ(host.hostName.value_or(host.alias), openSSH.at("hostname"));
        EXPECT_EQ(std::to_string(host.port.value_or(22)), openSSH.at("port"));
        // Unset options show OpenSSH's own defaults (the local user, its default keys): compare what is set.
        if (host.user) {
            EXPECT_EQ(*host.user, openSSH.at("user"));
        }
        if (!host.identityFiles.empty()) {
            EXPECT_EQ(host.identityFiles.front(), openSSH.at("identityfile"));
        }
    }
}

} // namespace
} // namespace corvane
