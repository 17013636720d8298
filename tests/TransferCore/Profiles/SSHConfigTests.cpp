/*
 * Checks the import of ssh config text from single lines up to finished connection profiles. The
 * lower tests feed parseLine, splitArguments, wildcardMatch and resolve directly; the table tests
 * stop after parse, where a host still holds its options as read; the rest go through parse and
 * then profiles, where ports are checked, key paths expanded and jump aliases turned into profile
 * ids. Notes about what was left out travel along the same path, and the tests compare their
 * wording and mostly their order.
 */
#include "TransferCore/Profiles/SSHConfig.h"

#include "tests/TransferCore/Profiles/ProfileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

// Runs both stages as one import. The notes from parse are handed on to profiles, so the result
// lists parser notes such as the Include one ahead of those about single hosts.
ImportedSites importConfig(std::string_view text, std::string_view home = "/home/me")
{
    SSHConfig::Parsed parsed = SSHConfig::parse(text);
    return SSHConfig::profiles(parsed.hosts, std::move(parsed.skipped), home);
}

std::vector<std::string> names(const ImportedSites &sites)
{
    std::vector<std::string> result;
    for (const ConnectionProfile &profile : sites.profiles)
        result.push_back(profile.name);
    return result;
}

TEST(SSHConfigTest, ReadsTheFeaturesFixtureWithEveryNote)
{
    const ImportedSites sites = importConfig(test::readProfileFixture("sshconfig/features.config"));
    ASSERT_EQ(names(sites), (std::vector<std::string>{"bastion", "app"}));
    const ConnectionProfile &bastion = sites.profiles[0];
    // The expected profile borrows the id of the imported one, so the comparison is decided by the
    // other fields.
    EXPECT_EQ(bastion,
              ConnectionProfile({.id = bastion.id(),
                                 .name = "bastion",
                                 .endpoint = Endpoint{"bastion.example.net", 22, TransferProtocol::sftp},
                                 .username = "jump",
                                 .authMethod = AuthMethod::privateKey,
                                 .privateKeyPath = "/home/me/.ssh/id_everyone",
                                 .remotePath = "",
                                 .environment = ServerEnvironment::development}));
    EXPECT_EQ(sites.profiles[1].jumpProfileID, bastion.id());
    // Vector equality makes the order part of the check. A jump list appears in its note with its
    // pieces joined by a comma, as in "bastion,app".
    const std::vector<std::string> notes{
        "Include ~/.ssh/config.d/*: other files are not followed",
        "Match host *.corp exec \"true\": conditions are decided when connecting, so the block is not read",
        "legacy: uses ProxyCommand, which runs a command on this computer and is never executed",
        "nowhere: no usable host or port",
        "chained: ProxyJump legacy is not a single host from this file",
        "double: ProxyJump bastion,app is not a single host from this file"};
    EXPECT_EQ(sites.skipped, notes);
    EXPECT_FALSE(test::importMentions(sites, "matched"));
    EXPECT_FALSE(test::importMentions(sites, "never-read"));
}

TEST(SSHConfigTest, GlobalOptionsAloneGiveNothing)
{
    // Without a Host line there is no alias to build a profile from, and the unused options leave
    // no note either.
    EXPECT_EQ(importConfig("User me\nPort 2222\n"), ImportedSites{});
}

TEST(SSHConfigTest, OneHostLineNamesSeveralAliases)
{
    // Both aliases get the block's HostName. With no Port the endpoint falls back to 22, and with
    // no IdentityFile the login falls back to the agent.
    const ImportedSites sites = importConfig("Host web db\n  HostName 10.0.0.5\n");
    ASSERT_EQ(names(sites), (std::vector<std::string>{"web", "db"}));
    for (const ConnectionProfile &profile : sites.profiles) {
        EXPECT_EQ(profile.endpoint, (Endpoint{"10.0.0.5", 22, TransferProtocol::sftp}));
        EXPECT_EQ(profile.authMethod, AuthMethod::agent);
        EXPECT_FALSE(profile.privateKeyPath);
    }
}

TEST(SSHConfigTest, PatternsApplyButNameNoHostOfTheirOwn)
{
    // The two pattern blocks stand before the line that names the hosts and still apply to them.
    // For web, "!web" cancels the match of "*" and nothing in the second block fits, so user and
    // port stay at their defaults. For db.lan, "*" gives the user and "*.lan" the port 2222.
    const ImportedSites sites = importConfig("Host * !web\n  User everyone\nHost *.lan ?x !y*\n  Port 2222\n"
                                             "Host web db.lan\n");
    ASSERT_EQ(names(sites), (std::vector<std::string>{"web", "db.lan"}));
    EXPECT_EQ(sites.profiles[0].username, "");
    EXPECT_EQ(sites.profiles[0].endpoint.port, 22);
    EXPECT_EQ(sites.profiles[1].username, "everyone");
    EXPECT_EQ(sites.profiles[1].endpoint.port, 2222);
}

struct ResolveCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char *name;
    const char *config;
    SSHConfig::Host expected; // for the alias "h"
};

class SSHConfigResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(SSHConfigResolveTest, TheFirstValueWins)
{
    const SSHConfig::Parsed parsed = SSHConfig::parse(GetParam().config);
    // Calling front() on an empty vector is undefined, so the test has to stop here if no host was
    // read.
    ASSERT_FALSE(parsed.hosts.empty());
    EXPECT_EQ(parsed.hosts.front(), GetParam().expected);
}

SSHConfig::Host host()
{
    // An option that the config doesn't set leaves its field empty, so a case only has to state
    // what its config changes.
    return SSHConfig::Host{"h", {}, {}, {}, {}, {}, {}};
}

// Edits a fresh host() and returns it by value, so the cases share no state.
SSHConfig::Host with(std::function<void(SSHConfig::Host &)> change)
{
    SSHConfig::Host h = host();
    change(h);
    return h;
}

// A value claims its option only if it can be read: "abc" is no port, so the later 2200 counts,
// while 70000 is a number and is kept here, to be turned down in profiles. "none" differs by
// keyword: for ProxyJump it leaves room for a later block's value, for ProxyCommand it takes the
// place, so the nc command after it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SSHConfigResolveTest,
    testing::Values(
        ResolveCase{"twoPorts", "Host h\nPort 2222\nPort 22\n", with([](auto &h) { h.port = 2222; })},
        ResolveCase{"unreadablePortLeavesRoom", "Host h\nPort abc\nPort 2200\n",
                    with([](auto &h) { h.port = 2200; })},
        ResolveCase{"portBeforeAComment", "Host h\nPort 2222 # office\n",
                    with([](auto &h) { h.port = 2222; })},
        ResolveCase{"hashInsideAWordOrQuotesStays", "Host h\nHostName h#1\nUser \"a # b\" # me\n",
                    with([](auto &h) {
                        // A # starts a comment only at the start of a word outside quotes: the one
                        // in h#1 and the one between the quotes stay, the one before "me" cuts the
                        // line.
                        h.hostName = "h#1";
                        h.user = "a # b";
                    })},
        ResolveCase{"portOutOfRangeIsKept", "Host h\nPort 70000\n", with([](auto &h) { h.port = 70000; })},
        ResolveCase{"quotedValues", "Host h\nHostName \"a b\"\nUser \"\"\n", with([](auto &h) {
                        // Quotes keep the blank inside the value and are then removed.
                        h.hostName = "a b";
                        h.user = "";
                    })},
        ResolveCase{"identityFilesInOrder", "Host h\nIdentityFile ~/.ssh/a\nIdentityFile b\n",
                    with([](auto &h) {
                        // Identity files add up instead of the first one winning, and "~" is still
                        // unexpanded at this stage.
                        h.identityFiles = {"~/.ssh/a", "b"};
                    })},
        ResolveCase{"proxyJumpNoneLeavesRoom", "Host h\nProxyJump NONE\nHost *\nProxyJump bastion\n",
                    with([](auto &h) { h.proxyJump = {"bastion"}; })},
        ResolveCase{"proxyJumpPieces", "Host h\nProxyJump a, b ,,c\n", with([](auto &h) {
                        // Blanks around a piece are trimmed and the empty piece between two commas
                        // is dropped.
                        h.proxyJump = {"a", "b", "c"};
                    })},
        ResolveCase{"proxyCommandNoneCounts", "Host h\nProxyCommand none\nProxyCommand nc %h %p\n", host()},
        ResolveCase{"keywordForms", "HOST=h\nHostName = one\n  user\tme\nhost = h\nport=7\n",
                    with([](auto &h) {
                        // Keywords ignore case, and "=", a blank or a tab may separate them from
                        // the value. The port comes from the second block for h, so both blocks
                        // count.
                        h.hostName = "one";
                        h.user = "me";
                        h.port = 7;
                    })},
        ResolveCase{"keywordWithoutValueIsIgnored", "Host h\nHostName\nHostName two\n",
                    with([](auto &h) { h.hostName = "two"; })},
        ResolveCase{"optionsAfterMatchAreNotRead",
                    "Host h\nUser first\nMatch all\nHostName skipped\nPort 9\n",
                    with([](auto &h) { h.user = "first"; })},
        ResolveCase{"optionsBeforeAnyHostApplyToAll", "User global\nHost h\nUser late\n",
                    with([](auto &h) { h.user = "global"; })}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SSHConfigTest, ResolvesFromTheBlocksThatApply)
{
    // Blocks as resolve takes them: patterns first, then options with lower-case keywords, as
    // parseLine returns them.
    const std::vector<SSHConfig::Block> blocks{
        {{"*", "!web"}, {{"user", "everyone"}}},
        {{"w?b"}, {{"proxycommand", " \"nc %h %p\" "}, {"hostname", "first"}}},
        {{}, {{"hostname", "never"}}},
        {{"*"}, {{"hostname", "second"}, {"proxycommand", "other"}}}};
    // "!web" rules out the first block, "w?b" fits, and its values stand against those of the last
    // block. The command loses its outer blanks and quotes.
    SSHConfig::Host expected{"web", "first", {}, {}, {}, {}, "nc %h %p"};
    EXPECT_EQ(SSHConfig::resolve("web", blocks), expected);
    // For db the block without patterns is the first to offer a host name; it applies to no alias,
    // so "second" from the last block is used.
    expected = SSHConfig::Host{"db", "second", {}, "everyone", {}, {}, "other"};
    EXPECT_EQ(SSHConfig::resolve("db", blocks), expected);
}

TEST(SSHConfigTest, HostsWithoutUsableAddressOrPortAreNoted)
{
    // Ports 0 and 65536 lie just outside the usable range and 65535 is its upper end. A host name
    // of one blank counts as none, whereas top, which has no HostName line, is imported.
    const ImportedSites sites =
        importConfig("Host zero\nPort 0\nHost far\nPort 65536\nHost blank\nHostName \" \"\n"
                     "Host top\nPort 65535\n");
    EXPECT_EQ(names(sites), (std::vector<std::string>{"top"}));
    EXPECT_EQ(sites.skipped,
              (std::vector<std::string>{"zero: no usable host or port", "far: no usable host or port",
                                        "blank: no usable host or port"}));
}

TEST(SSHConfigTest, KeyPathsExpandOnlyALeadingTildeSlash)
{
    // Only the first IdentityFile of a host reaches its profile. "~other/id" stays as written,
    // since the tilde isn't followed by a slash.
    const ImportedSites sites = importConfig(
        "Host a\nIdentityFile ~/.ssh/id_ed25519\nIdentityFile ~/.ssh/second\nHost b\nIdentityFile /k/id\n"
        "Host c\nIdentityFile ~other/id\n",
        "/home/me");
    ASSERT_EQ(sites.profiles.size(), 3u);
    EXPECT_EQ(sites.profiles[0].privateKeyPath, "/home/me/.ssh/id_ed25519");
    EXPECT_EQ(sites.profiles[1].privateKeyPath, "/k/id");
    EXPECT_EQ(sites.profiles[2].privateKeyPath, "~other/id");
    EXPECT_EQ(sites.profiles[0].authMethod, AuthMethod::privateKey);
}

TEST(SSHConfigTest, JumpHostsLinkOnlyToASingleAliasOfTheFile)
{
    // Aliases are compared with their case, so Bastion isn't bastion, and a user in front of the
    // alias prevents the link too. ping names pong before pong's own line, so links can't depend
    // on file order. Loops are kept, so code that follows jumpProfileID can't count on the chain
    // ending.
    const ImportedSites sites =
        importConfig("Host bastion\nHost app\nProxyJump bastion\nHost caps\nProxyJump Bastion\n"
                     "Host self\nProxyJump self\nHost ping\nProxyJump pong\nHost pong\nProxyJump ping\n"
                     "Host userjump\nProxyJump me@bastion\n");
    ASSERT_EQ(names(sites), (std::vector<std::string>{"bastion", "app", "self", "ping", "pong"}));
    EXPECT_EQ(sites.profiles[1].jumpProfileID, sites.profiles[0].id());
    EXPECT_EQ(sites.profiles[2].jumpProfileID, sites.profiles[2].id());
    EXPECT_EQ(sites.profiles[3].jumpProfileID, sites.profiles[4].id());
    EXPECT_EQ(sites.profiles[4].jumpProfileID, sites.profiles[3].id());
    EXPECT_EQ(sites.skipped, (std::vector<std::string>{
                                 "caps: ProxyJump Bastion is not a single host from this file",
                                 "userjump: ProxyJump me@bastion is not a single host from this file"}));
}

TEST(SSHConfigTest, RemovalsFollowTheChainOfJumps)
{
    // "early" links to "mid" before "mid" is removed for its own jump; "late" and "last" come after.
    const ImportedSites sites =
        importConfig("Host early\nProxyJump mid\nHost mid\nProxyJump gone\nHost late\nProxyJump mid\n"
                     "Host last\nProxyJump early\nHost tail\nProxyJump last\nHost free\n");
    // mid goes because gone is no alias. late then finds no mid, while early was linked already
    // and is removed afterwards, which takes last and then tail with it.
    EXPECT_EQ(names(sites), (std::vector<std::string>{"free"}));
    std::vector<std::string> notes = sites.skipped;
    // Guards the indexing below and the sort, which skips the first two notes.
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0], "mid: ProxyJump gone is not a single host from this file");
    EXPECT_EQ(notes[1], "late: ProxyJump mid is not a single host from this file");
    std::sort(notes.begin() + 2, notes.end()); // the orphan notes come in no fixed order
    EXPECT_EQ(notes[2], "early: its jump host was not imported");
    EXPECT_EQ(notes[3], "last: its jump host was not imported");
    EXPECT_EQ(notes[4], "tail: its jump host was not imported");
}

TEST(SSHConfigTest, ANeverBuiltJumpHostIsNotAHostFromTheFile)
{
    // bastion never becomes a profile, so a and b get the note for an unknown alias, not the one
    // for a jump host that was built and later removed.
    const ImportedSites sites =
        importConfig("Host bastion\nPort 0\nHost a\nProxyJump bastion\nHost b\nProxyJump bastion\n");
    EXPECT_TRUE(sites.profiles.empty());
    EXPECT_EQ(sites.skipped,
              (std::vector<std::string>{"bastion: no usable host or port",
                                        "a: ProxyJump bastion is not a single host from this file",
                                        "b: ProxyJump bastion is not a single host from this file"}));
}

TEST(SSHConfigTest, LinesAndWords)
{
    using Pair = std::pair<std::string, std::string>;
    // The keyword is lowered and the value trimmed.
    EXPECT_EQ(SSHConfig::parseLine("  HostName   example.com  "), (Pair{"hostname", "example.com"}));
    EXPECT_EQ(SSHConfig::parseLine("Port=22 # here"), (Pair{"port", "22"}));
    // A comment in place of the value still gives a pair, with an empty value; a bare keyword, as
    // below, gives none.
    EXPECT_EQ(SSHConfig::parseLine("Port\t#22"), (Pair{"port", ""}));
    // Only the first "=" is a separator.
    EXPECT_EQ(SSHConfig::parseLine("User = = x"), (Pair{"user", "= x"}));
    EXPECT_EQ(SSHConfig::parseLine("HostName"), std::nullopt);
    EXPECT_EQ(SSHConfig::parseLine("  # Host x"), std::nullopt);
    EXPECT_EQ(SSHConfig::parseLine("\u00A0"), std::nullopt);
    // Blanks split even between quotes, so "c d" becomes two words that keep their quote marks.
    // Quotes are removed only from a word that has both, and a lone one stays.
    EXPECT_EQ(SSHConfig::splitArguments(" a\t\"b\"  \"c d\" \"\" \" "),
              (std::vector<std::string>{"a", "b", "\"c", "d\"", "", "\""}));
}

struct MatchCase {
    const char *pattern;
    const char *name;
    bool matches;
};

class SSHConfigWildcardTest : public testing::TestWithParam<MatchCase> {};

TEST_P(SSHConfigWildcardTest, MatchesCharacterByCharacterIgnoringCase)
{
    // These cases have no names of their own, so a failure prints the pattern and the name.
    EXPECT_EQ(SSHConfig::wildcardMatch(GetParam().pattern, GetParam().name), GetParam().matches)
        << GetParam().pattern << " ~ " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SSHConfigWildcardTest,
                         testing::Values(MatchCase{"*", "", true}, MatchCase{"a*b*c", "aXbYc", true},
                                         MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "ac", false},
                                         MatchCase{"WEB", "web", true}, MatchCase{"*.lan", "x.LAN", true},
                                         MatchCase{"a*", "b", false}, MatchCase{"a**", "a", true},
                                         MatchCase{"*ab", "aab", true}, MatchCase{"*a*b", "xaybzb", true},
                                         MatchCase{"?", "e\u0301", true}, MatchCase{"??", "\u00E9", false},
                                         MatchCase{"[ab]", "a", false}, MatchCase{"\\*", "*", false}));

} // namespace
} // namespace corvane
