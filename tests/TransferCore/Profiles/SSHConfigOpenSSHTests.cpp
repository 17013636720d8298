// Checks our resolution of configurations against OpenSSH's own (`ssh -G`), for the options the import takes
// over: HostName, Port, User, the first IdentityFile and ProxyJump.

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/SSHConfig.h"

#include "tests/TransferCore/Profiles/ProfileFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace corvane {
namespace {

// A stream from popen must be closed with pclose, which also waits for the child process.
// unique_ptr does not call this for a null pointer, so a failed popen needs no special care.
struct PipeCloser {
    void operator()(FILE *pipe) const { pclose(pipe); }
};

// The first value of each option that `ssh -G` prints for `alias`.
std::map<std::string, std::string> openSSHResolution(const std::filesystem::path &config,
                                                     const std::string &alias)
{
    // With -F, ssh reads this file in place of the user's and the system's configuration, so
    // settings of the machine do not leak into the comparison. Path and alias stand in single
    // quotes and must not contain one.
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
        // Splits at the first space, so a value may contain spaces itself: "user ops # two" gives
        // the key "user" and the value "ops # two". emplace leaves an existing key alone, which
        // keeps the first of several identityfile lines.
        const std::size_t space = text.find(' ');
        if (space != std::string::npos)
            options.emplace(text.substr(0, space), text.substr(space + 1));
    }
    return options;
}

// OpenSSH refuses a configuration that others may write, so it reads a private file.
std::filesystem::path privateConfig(const test::TempFolder &folder, const std::string &text)
{
    const auto config = folder / "config";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the permissions change and before ssh opens the file.
    std::ofstream(config, std::ios::binary) << text;
    std::filesystem::permissions(config,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return config;
}

// The shell returns a non-zero status when it cannot find ssh, so the tests that need it are
// skipped instead of failing.
bool openSSHInstalled()
{
    return std::system("ssh -V >/dev/null 2>&1") == 0;
}

TEST(SSHConfigOpenSSHTest, ResolvesLikeSshDashG)
{
    if (!openSSHInstalled())
        GTEST_SKIP() << "the OpenSSH client is not installed";
    test::TempFolder folder;
    const auto config = privateConfig(folder, test::readProfileFixture("sshconfig/simple.config"));

    // Both sides get the same text: ssh through the private copy, the parser straight from the
    // fixture.
    const SSHConfig::Parsed parsed = SSHConfig::parse(test::readProfileFixture("sshconfig/simple.config"));
    ASSERT_EQ(parsed.hosts.size(), 6u);
    EXPECT_TRUE(parsed.skipped.empty());
    for (const SSHConfig::Host &host : parsed.hosts) {
        SCOPED_TRACE(host.alias);
        const auto openSSH = openSSHResolution(config, host.alias);
        ASSERT_FALSE(openSSH.empty());
        // A host without HostName connects to its alias, and one without Port to 22. The parser
        // leaves both unset, whereas ssh prints the value it would use, so the defaults are filled
        // in here.
        EXPECT_EQ(host.hostName.value_or(host.alias), openSSH.at("hostname"));
        EXPECT_EQ(std::to_string(host.port.value_or(22)), openSSH.at("port"));
        // Unset options show OpenSSH's own defaults (the local user, its default keys): compare what is set.
        if (host.user) {
            EXPECT_EQ(*host.user, openSSH.at("user"));
        }
        if (!host.identityFiles.empty()) {
            // The path is compared as the parser gives it, without expanding a leading "~/"; the
            // import test below has to expand it.
            EXPECT_EQ(host.identityFiles.front(), openSSH.at("identityfile"));
        }
    }
}

struct CommentCase {
    const char *name;
    std::string text;
    std::vector<std::string> aliases; // the profiles the import makes, in order
};

class SSHConfigCommentTest : public testing::TestWithParam<CommentCase> {};

// A trailing comment ends a value as OpenSSH reads it: the import takes what `ssh -G` prints.
TEST_P(SSHConfigCommentTest, ImportsWhatSshDashGPrints)
{
    if (!openSSHInstalled())
        GTEST_SKIP() << "the OpenSSH client is not installed";
    test::TempFolder folder;
    const auto config = privateConfig(folder, GetParam().text);
    // The format is given, so this test covers parsing and the making of profiles but not the
    // recognition of the file.
    const ImportedSites sites = CompetitorImport::read(GetParam().text, CompetitorImport::Format::sshConfig);

    std::vector<std::string> aliases;
    for (const ConnectionProfile &profile : sites.profiles)
        aliases.push_back(profile.name);
    // Words of a comment on a Host line must not become aliases: "Host web # production box" makes
    // one profile, not four.
    ASSERT_EQ(aliases, GetParam().aliases);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const ConnectionProfile &profile : sites.profiles) {
        SCOPED_TRACE(profile.name);
        const auto openSSH = openSSHResolution(config, profile.name);
        ASSERT_FALSE(openSSH.empty());
        EXPECT_EQ(profile.endpoint.host, openSSH.at("hostname"));
        EXPECT_EQ(std::to_string(profile.endpoint.port), openSSH.at("port"));
        // A profile without a user leaves the name empty, while ssh prints the local account, so
        // there is nothing to compare.
        if (!profile.username.empty()) {
            EXPECT_EQ(profile.username, openSSH.at("user"));
        }
        if (profile.privateKeyPath) {
            // ssh prints "~/" as written, but the import stores the full path. With HOME set to
            // /home/me, "~/.ssh/id_web" becomes "/home/me/.ssh/id_web"; substr(1) drops the tilde
            // and keeps the slash.
            std::string expected = openSSH.at("identityfile");
            if (expected.starts_with("~/"))
                expected = home + expected.substr(1);
            EXPECT_EQ(*profile.privateKeyPath, expected);
        }
        // A host without ProxyJump has no such line in ssh's output, and then the profile must not
        // refer to a jump server either.
        const auto jump = openSSH.find("proxyjump");
        if (jump == openSSH.end()) {
            EXPECT_FALSE(profile.jumpProfileID);
            continue;
        }
        // The profile stores its jump server as the id of another profile, while ssh prints an
        // alias. The id is looked up among the imported profiles and the name found there is
        // compared.
        const auto through =
            std::find_if(sites.profiles.begin(), sites.profiles.end(),
                         [&](const auto &other) { return profile.jumpProfileID == other.id(); });
        ASSERT_NE(through, sites.profiles.end());
        EXPECT_EQ(through->name, jump->second);
    }
}

// A # opens a comment only at the start of a word outside quotes, so "ops # two" in quotes and
// w#1.example stay whole. Two rows name a jump server whose Host block comes later in the text, so
// the reference can be resolved only once all hosts are known. In the last row web and db share
// one block, and both must reach gate.
INSTANTIATE_TEST_SUITE_P(
    TrailingComments, SSHConfigCommentTest,
    testing::Values(
        CommentCase{"host", "Host web # production box\n  HostName w.example\n", {"web"}},
        CommentCase{"hostName", "Host web\n  HostName w.example # the front\n", {"web"}},
        CommentCase{"port", "Host web\n  Port 2222 # moved off 22\n", {"web"}},
        CommentCase{"user", "Host web\n  User deploy   # my account\n", {"web"}},
        CommentCase{"identityFile", "Host web\n  IdentityFile ~/.ssh/id_web # the deploy key\n", {"web"}},
        CommentCase{"proxyJump",
                    "Host web\n  ProxyJump bastion # through the gate\nHost bastion\n  HostName g.example\n",
                    {"web", "bastion"}},
        CommentCase{"quotedHash", "Host web\n  User \"ops # two\" # the shared account\n", {"web"}},
        CommentCase{"hashInsideAWord", "Host web\n  HostName w#1.example\n", {"web"}},
        CommentCase{"everyLine",
                    "Host web db # two hosts\n  HostName 10.0.0.5 # inside\n  Port 2222 # moved\n"
                    "  User deploy # mine\n  IdentityFile ~/.ssh/id # key\n  ProxyJump gate # via\n"
                    "Host gate # the bastion\n  HostName g.example # outside\n",
                    {"web", "db", "gate"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
