/*
 * Checks how log messages are masked and how the diagnostic log stores and prints them. A redactor
 * is built from host and user names and rewrites a message in passes: known names, then paths,
 * then addresses, then secrets, each working on the text the one before left. The log applies its
 * redactor as a message is recorded, so its entries already hold masked text. The report function
 * then turns a list of entries into lines.
 */
#include "TransferCore/Diagnostics/DiagnosticLog.h"
#include "TransferCore/Diagnostics/Redactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// These strings are also used by the case table further down. Globals in one source file are
// initialized in the order they are defined, so they must stay above it.
const std::string R = std::string(redactedMarker);
const std::string P = std::string(pathMarker);
const std::string A = std::string(addressMarker);

TEST(RedactorTest, SensitiveValuesAreTrimmedNonEmptyAndLongestFirst)
{
    // Hosts and user names end up in one list. Blank entries are dropped, since an empty search
    // text would match everywhere, and longer texts come first so that a short one cannot break up
    // a longer one that contains it.
    const Redactor redactor({" \tfiles.example\t ", "", "  "}, {"deploy-operator", "ab", "cd"});
    EXPECT_EQ(redactor.sensitiveValues(),
              (std::vector<std::string>{"deploy-operator", "files.example", "ab", "cd"}));
}

struct RedactionCase {
    const char *name;
    std::vector<std::string> hosts;
    std::vector<std::string> usernames;
    std::string message;
    std::string expected;
};

void PrintTo(const RedactionCase &row, std::ostream *out)
{
    *out << row.name;
}

class RedactionTest : public testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTest, Masks)
{
    const RedactionCase &row = GetParam();
    EXPECT_EQ(Redactor(row.hosts, row.usernames).redact(row.message), row.expected);
}

const RedactionCase redactionCases[] = {
    {"EmptyMessage", {"host"}, {"user"}, "", ""},
    {"UserNameIgnoringCase", {}, {"alice"}, "signed in as Alice today", "signed in as " + R + " today"},
    {"InsideLongerWord", {}, {"alice"}, "malicesome", "m" + R + "some"},
    {"LongerTextFirst", {"build"}, {"build-west"}, "opened build-west now", "opened " + R + " now"},
    {"UserInHomePathThenPath", {}, {"alice"}, "read /home/alice/notes/plan.txt ok", "read " + P + ".txt ok"},
    {"OneComponentPathStays", {}, {}, "cd /tmp now", "cd /tmp now"},
    {"TwoComponentsWithSlash", {}, {}, "in /var/log/ now", "in " + P + " now"},
    {"PathWithLineNumber", {}, {}, "at /src/app/main.cpp:42", "at " + P + ".cpp:42"},
    {"HiddenFileHasNoExtension", {}, {}, "read /home/x/.bashrc", "read " + P},
    {"QuotedPath", {}, {}, "open \"/a b/c\"", "open \"/a b/c\""},
    {"Ipv4", {}, {}, "connect 10.0.0.7:22", "connect " + A + ":22"},
    {"Ipv4AboveRangeAndVersion", {}, {}, "999.1.2.3 and v1.2.3.4", A + " and v1.2.3.4"},
    {"VersionNumberOnItsOwn", {}, {}, "version 1.2.3.4", "version " + A},
    {"Ipv6Compressed", {}, {}, "peer ::1 and fe80::1ff:fe23:4567:890a", "peer " + A + " and " + A},
    {"Ipv6Full", {}, {}, "at 2001:db8:0:0:0:0:2:1 now", "at " + A + " now"},
    {"Ipv6Bracketed", {}, {}, "sftp://[2001:db8::7]:2222", "sftp://" + A + ":2222"},
    {"Ipv6MappedIpv4", {}, {}, "from ::ffff:192.0.2.5", "from " + A},
    {"ScopeOperatorStays", {}, {}, "std::string and 12:34:56", "std::string and 12:34:56"},
    {"PasswordToEndOfLine", {}, {}, "Password = hunter2 x\nnext line", "Password=" + R + "\nnext line"},
    {"KeyPrefixStays", {}, {}, "tokenizer: fine", "tokenizer: fine"},
    {"ApiKeyAsWritten", {}, {}, "API-KEY: abc123", "API-KEY=" + R},
    {"AuthorizationHeader", {}, {}, "Authorization: Bearer eyJ.x", "Authorization=" + R},
    {"JsonQuotedKey", {}, {}, "{\"password\": \"x\"}", "{\"password\"=" + R},
    {"SingleQuotedKey", {}, {}, "{'secret': 'x'}", "{'secret'=" + R},
    {"ShortNameOnlyAsWord", {}, {"a"}, "a logged a day at alpha", R + " logged " + R + " day at alpha"},
    {"TwoLetterNameOnlyAsWord", {"io"}, {}, "io: radio io-7", R + ": radio " + R + "-7"},
    {"NameMatchingAMarkerWord", {}, {"act", "path"}, "act on /x/y", R + " on " + P},
    {"HostWithPatternCharacters", {"a+b.(c)"}, {}, "to A+B.(C) and a+bx(c)", "to " + R + " and a+bx(c)"},
    {"AlreadyRedactedTextIsStable",
     {},
     {},
     P + ".txt " + A + "\npassword=" + R,
     P + ".txt " + A + "\npassword=" + R},
};

INSTANTIATE_TEST_SUITE_P(Rows, RedactionTest, testing::ValuesIn(redactionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RedactorTest, RunsItsPassesInOrderSoEachSeesThePreviousResult)
{
    // The host is masked before the path pass (no host text in the path's extension), the address before the
    // secret pass, and the secret swallows what follows it on its line.
    const Redactor redactor({"db.internal"}, {"root"});
    EXPECT_EQ(redactor.redact("root@db.internal:/srv/root/db.internal token=s3 10.1.1.1\nfrom 10.1.1.2"),
              R + "@" + R + ":" + P + " token=" + R + "\nfrom " + A);
}

// Seconds since the Unix epoch, so entries carry fixed times that can be compared exactly.
Date at(int seconds)
{
    return Date(std::chrono::seconds(seconds));
}

TEST(DiagnosticLogTest, RedactsMessagesButNotCategories)
{
    DiagnosticLog log(Redactor({"alice"}, {}), 10);
    // The category equals a masked host on purpose: it comes back unchanged, while the same word
    // in the message does not. Nothing personal should therefore be put in a category.
    log.record("alice", "hello alice at 10.0.0.1", at(5));
    EXPECT_EQ(log.allEntries(), (std::vector<DiagnosticEntry>{{at(5), "alice", "hello " + R + " at " + A}}));
}

struct LimitCase {
    const char *name;
    std::size_t limit;
    std::vector<std::string> kept;
};

class DiagnosticLogLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(DiagnosticLogLimitTest, KeepsTheNewest)
{
    // Five messages go in. A limit of 3 drops m1 and m2, a limit of 0 keeps nothing and must not
    // fail, and a limit above the count keeps all five in the order recorded.
    DiagnosticLog log(Redactor(), GetParam().limit);
    for (int i = 1; i <= 5; ++i)
        log.record("queue", "m" + std::to_string(i), at(i));
    std::vector<std::string> kept;
    for (const DiagnosticEntry &entry : log.allEntries())
        kept.push_back(entry.message);
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, DiagnosticLogLimitTest,
                         testing::Values(LimitCase{"Three", 3, {"m3", "m4", "m5"}}, LimitCase{"Zero", 0, {}},
                                         LimitCase{"AboveCount", 9, {"m1", "m2", "m3", "m4", "m5"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DiagnosticLogTest, ClearEmptiesAndRecordingGoesOn)
{
    DiagnosticLog log(Redactor(), 5);
    log.record("power", "sleep", at(1));
    log.clear();
    EXPECT_TRUE(log.allEntries().empty());
    // Clearing removes the entries but leaves the log usable, so the later entry is the only one
    // found.
    log.record("power", "wake", at(2));
    EXPECT_EQ(log.allEntries(), (std::vector<DiagnosticEntry>{{at(2), "power", "wake"}}));
}

TEST(DiagnosticLogTest, ReportTextIsOneLinePerEntryWithoutTrailingLineFeed)
{
    const std::vector<DiagnosticEntry> entries{
        {at(1741064767), "session", "connected"},
        {at(1741064768) + std::chrono::milliseconds(900), "queue", "a\tb"}};
    EXPECT_EQ(diagnosticsReportText(entries),
              "2025-03-04T05:06:07Z [session] connected\n2025-03-04T05:06:08Z [queue] a\tb");
    // With no entries the report is an empty string, without even a line feed.
    EXPECT_EQ(diagnosticsReportText({}), "");
}

} // namespace
} // namespace corvane
