/*
 * Checks what ProfileImporter::preview makes of the bytes of a file. Bad input is refused as a
 * whole by a thrown ProfileImportError, whose case and message the tests compare through
 * failureOf(). A profile export is split into new and conflicting profiles by the ids passed in,
 * while an ssh configuration gives profiles with fresh ids on each read. Exports are mostly put
 * together by entry() and file(); the larger samples come from fixtures. Single faulty servers in
 * an otherwise readable file end up in `skipped`, and repairs or advice in `notes`.
 */
#include "TransferCore/Profiles/ProfileImporter.h"

#include "tests/TransferCore/Profiles/ProfileFixtures.h"
#include "tests/support/CaseBytes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace corvane {
namespace {

using Error = ProfileImportError;

std::string entry(std::string_view id, std::string_view name, std::int64_t port,
                  std::string_view protocol = "sftp")
{
    // Doubled braces come out of fmt as single ones. The values go in without JSON escaping, so a
    // caller must not pass a quote or a backslash. The port is a 64-bit number so that a test can
    // write 0 or 70000.
    return fmt::format(
        R"({{"id":"{}","name":"{}","protocol":"{}","host":"h.example","port":{},"username":"u",)"
        R"("authMethod":"password","remotePath":"","environment":"development"}})",
        id, name, protocol, port);
}

// The version goes in as raw JSON, which lets a caller write 1.5 for a fraction or "\"1\"" for a
// string. With no entries the result holds an empty "profiles" array.
std::string file(const std::vector<std::string> &entries, std::string_view version = "1")
{
    std::string list;
    for (const std::string &e : entries)
        list += (list.empty() ? "" : ",") + e;
    return fmt::format(R"({{"schemaVersion":{},"profiles":[{}]}})", version, list);
}

constexpr std::string_view idA = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view idB = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view idC = "33333333-3333-4333-8333-333333333333";

// Returns the error that importing `data` throws. If nothing is thrown, it records a test failure
// and returns a stand-by Unreadable error, so the caller still has something to compare. An
// exception of another type passes through and fails the test.
ProfileImportError failureOf(std::string_view data)
{
    try {
        ProfileImporter::preview(data, {});
    } catch (const ProfileImportError &error) {
        return error;
    }
    ADD_FAILURE() << "no failure for " << data.substr(0, 200);
    return Error(Error::Unreadable{"<none>"});
}

struct RefusalCase {
    const char *name;
    // Takes either the text itself or a function that builds it, as the row with the million
    // spaces does.
    test::CaseBytes data;
    // A predicate rather than a value, so a row can check just the kind of failure or also the
    // numbers and names it carries.
    std::function<bool(const Error::Case &)> expected;
};

class ProfileImporterRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ProfileImporterRefusalTest, FailsWholeWithTheRightCase)
{
    const Error error = failureOf(GetParam().data.bytes());
    EXPECT_TRUE(GetParam().expected(error.reason())) << error.userMessage();
}

// Looks at the kind of failure alone; the wording of the reason is checked in
// UnreadableReasonsSayWhatIsWrong.
bool isUnreadable(const Error::Case &reason)
{
    return std::holds_alternative<Error::Unreadable>(reason);
}

bool isUnknownFormat(const Error::Case &reason)
{
    return std::holds_alternative<Error::UnknownFormat>(reason);
}

// These rows draw the line between two failures: data that resembles no known format is
// UnknownFormat, while data taken for JSON is Unreadable, even if cut short or a bare array. The
// row badEntryBeforeVersionIsJudged combines a wrong protocol with version 2 and expects
// Unreadable, so entries are decoded before the version is compared. The binary row states its
// length of 10 because it ends in two NUL bytes, which a plain literal would lose.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileImporterRefusalTest,
    testing::Values(
        RefusalCase{"emptyData", "", isUnknownFormat},
        RefusalCase{"notJson", "profiles: none", isUnknownFormat},
        RefusalCase{"prose", "Dear user,\nthese are my servers.\n", isUnknownFormat},
        RefusalCase{"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), isUnknownFormat},
        RefusalCase{"brokenExport", R"({"schemaVersion":1,"profiles":[)", isUnreadable},
        RefusalCase{"jsonOfAnotherShape", "[1, 2]", isUnreadable},
        RefusalCase{"versionWithoutProfiles", R"({"schemaVersion":1})", isUnreadable},
        RefusalCase{"versionAsText", file({}, "\"1\""), isUnreadable},
        RefusalCase{"versionAsFraction", file({}, "1.5"), isUnreadable},
        RefusalCase{"protocolInCapitals", file({entry(idA, "a", 22, "SFTP")}), isUnreadable},
        RefusalCase{"malformedId", file({entry("not-a-uuid", "a", 22)}), isUnreadable},
        RefusalCase{"entryWithoutHost",
                    R"({"schemaVersion":1,"profiles":[{"id":"11111111-1111-4111-8111-111111111111"}]})",
                    isUnreadable},
        RefusalCase{"badEntryBeforeVersionIsJudged", file({entry(idA, "a", 22, "ftps")}, "2"), isUnreadable},
        RefusalCase{"versionTwo", file({entry(idA, "a", 22)}, "2"),
                    [](const Error::Case &r) {
                        // The first number is the version found in the file, the second the one
                        // this build understands.
                        return r == Error::Case(Error::UnsupportedSchema{2, 1});
                    }},
        RefusalCase{"portZero", file({entry(idA, "first", 22), entry(idB, "zero", 0)}),
                    [](const Error::Case &r) {
                        // The first entry is fine, yet one impossible port refuses the whole file.
                        // The error names the server at fault, not the first one.
                        return r == Error::Case(Error::InvalidPort{"zero", 0});
                    }},
        RefusalCase{"port70000", file({entry(idA, "far", 70000)}),
                    [](const Error::Case &r) {
                        // The port must be checked and reported before it is narrowed: cut to 16
                        // bits, 70000 would become 4464 and pass for a real port.
                        return r == Error::Case(Error::InvalidPort{"far", 70000});
                    }},
        RefusalCase{"oneByteOverTheLimit", [] { return std::string(1'000'001, ' '); },
                    [](const Error::Case &r) { return r == Error::Case(Error::TooLarge{1'000'001}); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileImporterTest, DataOfExactlyTheLimitIsRead)
{
    std::string data = file({entry(idA, "a", 65535)});
    // JSON allows spaces after the document, so padding brings the data to exactly 1,000,000 bytes
    // without changing its meaning. One byte more is refused as TooLarge in the cases above. The
    // port 65535 in the entry is the highest one possible.
    data.resize(1'000'000, ' ');
    EXPECT_EQ(ProfileImporter::preview(data, {}).newProfiles.size(), 1u);
}

TEST(ProfileImporterTest, SplitsNewFromConflictingInFileOrder)
{
    // The known id belongs to the middle entry, so the test also shows that taking "b" out leaves
    // "a" and "c" in their order.
    const std::unordered_set<Uuid> existing{*Uuid::parse(idB)};
    const ProfileImportPreview preview = ProfileImporter::preview(
        file({entry(idA, "a", 22), entry(idB, "b", 22), entry(idC, "c", 22)}), existing);
    ASSERT_EQ(preview.newProfiles.size(), 2u);
    EXPECT_EQ(preview.newProfiles[0].name, "a");
    EXPECT_EQ(preview.newProfiles[1].name, "c");
    ASSERT_EQ(preview.conflicting.size(), 1u);
    EXPECT_EQ(preview.conflicting[0].id(), *Uuid::parse(idB));
}

TEST(ProfileImporterTest, TakesEntriesAsWrittenAndGrantsNothing)
{
    // Here schemaVersion follows the profiles, so the reader cannot depend on the order of
    // members. The second entry repeats the id of the first, and both still arrive as new
    // profiles.
    const std::string data =
        R"({"profiles":[{"id":"11111111-1111-4111-8111-111111111111","name":"  spaced  ","protocol":"ftp",)"
        R"("host":" h ","port":21,"username":"","authMethod":"password","remotePath":"x",)"
        R"("environment":"production","jumpProfileID":"99999999-9999-4999-8999-999999999999"},)" +
        entry(idA, "again", 22) + R"(],"schemaVersion":1})";
    const ProfileImportPreview preview = ProfileImporter::preview(data, {});
    ASSERT_EQ(preview.newProfiles.size(), 2u);
    const ConnectionProfile &profile = preview.newProfiles[0];
    // Ordinary spaces around the name and the host are kept, unlike control characters, which are
    // replaced in names.
    EXPECT_EQ(profile.name, "  spaced  ");
    EXPECT_EQ(profile.endpoint, (Endpoint{" h ", 21, TransferProtocol::ftp}));
    // The jump reference points to a server that is neither in the file nor among the existing
    // ids, and it is kept all the same.
    EXPECT_EQ(profile.jumpProfileID, Uuid::parse("99999999-9999-4999-8999-999999999999"));
    EXPECT_FALSE(profile.credentialRef);
    EXPECT_FALSE(profile.acknowledgedUnencrypted);
    EXPECT_FALSE(profile.allowsRemoteCommands);
    // The file brought no consent, so validate() on this plain FTP profile ends with the error
    // that asks for it.
    EXPECT_EQ(profile.validate().back(), ConnectionProfile::ValidationError::unencryptedNotAcknowledged);
}

// A repeated id, a name with a right-to-left override, another with a line break, a host with CR LF and a
// user name with a zero-width space, in one export file.
TEST(ProfileImporterTest, CraftedExportFileIsTakenSafely)
{
    // This id already exists for the user, and the file uses it twice. The first server with it,
    // "Web", is a conflict; the second, "Web copy", gets a new id and counts as new.
    const Uuid shared = *Uuid::parse("5A5A5A5A-5A5A-4A5A-8A5A-5A5A5A5A5A5A");
    const ProfileImportPreview preview =
        ProfileImporter::preview(test::readProfileFixture("export/crafted.json"), {shared});

    std::vector<std::string> names;
    for (const ConnectionProfile &profile : preview.newProfiles)
        names.push_back(profile.name);
    // A name with a control character is repaired and the server kept, since the name is just a
    // label.
    EXPECT_EQ(names, (std::vector<std::string>{"Web copy", "invoice  fdp.exe", "two lines"}));
    ASSERT_EQ(preview.conflicting.size(), 1u);
    EXPECT_EQ(preview.conflicting[0].name, "Web");
    EXPECT_EQ(preview.conflicting[0].id(), shared);
    EXPECT_NE(preview.newProfiles[0].id(), shared) << "the second server of that id gets a fresh one";
    EXPECT_EQ(preview.notes, (std::vector<std::string>{"Web copy: the file gives it the same identifier as a "
                                                       "server before it, so it gets a new one"}));
    // Hosts and user names are not repaired: with a character replaced they would point to another
    // address or account. The whole server is dropped and the reason is given under its name.
    EXPECT_EQ(preview.skipped, (std::vector<std::string>{
                                   "Relay: its host name holds a line break or another control character",
                                   "Backup: its user name holds a line break or another control character"}));
}

TEST(ProfileImporterTest, OtherClientsSitesAreCleanedAndScreenedAlike)
{
    const ProfileImportPreview preview = ProfileImporter::preview("Host web\u202E\n  HostName 10.0.0.5\n"
                                                                  "Host bad\n  HostName a\x07z\n"
                                                                  "Host odd\n  User \u200Broot\n"
                                                                  "Include \u202Eelif\n",
                                                                  {});
    ASSERT_EQ(preview.newProfiles.size(), 1u);
    // The override became a space, and the name is not trimmed afterwards.
    EXPECT_EQ(preview.newProfiles[0].name, "web ");
    // The Include line comes last in the text but first in this list, so lines skipped while
    // parsing are reported ahead of servers screened out later.
    EXPECT_EQ(preview.skipped, (std::vector<std::string>{
                                   "Include  elif: other files are not followed",
                                   "bad: its host name holds a line break or another control character",
                                   "odd: its user name holds a line break or another control character"}));
}

struct SshConfigCase {
    const char *name;
    std::string text;
    // One item per expected profile, its name and host joined by a space. A block without HostName
    // uses the alias as its host, so "Host app" gives "app app".
    std::vector<std::string> hosts;
};

class ProfileImporterSshConfigTest : public testing::TestWithParam<SshConfigCase> {};

TEST_P(ProfileImporterSshConfigTest, IsRecognisedByItsKeywordsAndImportsItsHosts)
{
    // No hint of the format is passed, so the text has to be recognised by its own keywords before
    // a host can be read from it.
    const ProfileImportPreview preview = ProfileImporter::preview(GetParam().text, {});
    std::vector<std::string> hosts;
    for (const ConnectionProfile &profile : preview.newProfiles)
        hosts.push_back(profile.name + " " + profile.endpoint.host);
    EXPECT_EQ(hosts, GetParam().hosts);
}

// None of these texts opens with a plain "Host name" line: they start with another option, an
// Include, an equals sign, capitals or comments. The Include row also shows that an Include which
// is not followed does not stop the hosts after it, and "Host a b" makes one profile per alias.
INSTANTIATE_TEST_SUITE_P(
    Openings, ProfileImporterSshConfigTest,
    testing::Values(
        SshConfigCase{"globalOptionFirst",
                      "ServerAliveInterval 60\nServerAliveCountMax 3\n\nHost web\n  HostName w.example\n",
                      {"web w.example"}},
        SshConfigCase{
            "include", "Include ~/.ssh/config.d/*\nHost db\n  HostName 10.0.0.7\n", {"db 10.0.0.7"}},
        SshConfigCase{"hostEqualsAlias", "Host=bastion\nHostName=b.example\n", {"bastion b.example"}},
        SshConfigCase{"keywordInCapitalsAndEquals", "USER = ops\nHost app\n", {"app app"}},
        SshConfigCase{
            "afterComments", "# work\n\n  # hosts\nIdentitiesOnly yes\nHost a b\n", {"a a", "b b"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileImporterTest, FileZillaProtocolsAndWhatThePreviewSaysOfThem)
{
    const ProfileImportPreview preview =
        ProfileImporter::preview(test::readProfileFixture("filezilla/protocols.xml"), {});
    // Each profile is flattened to "name protocol host:port", so that one comparison covers the
    // protocol mapping, the ports and the order.
    std::vector<std::string> profiles;
    for (const ConnectionProfile &profile : preview.newProfiles)
        profiles.push_back(fmt::format("{} {} {}:{}", profile.name,
                                       toString(profile.endpoint.transferProtocol), profile.endpoint.host,
                                       profile.endpoint.port));
    EXPECT_EQ(profiles,
              (std::vector<std::string>{"Shop ftp ftp.example.net:21", "Shell sftp sftp.example.net:22",
                                        "Old TLS ftpsImplicit implicit.example.net:990",
                                        "New TLS ftpsExplicit explicit.example.net:21",
                                        "Mirror ftp plain.example.net:2121"}));
    EXPECT_TRUE(preview.skipped.empty());
    // Shop and Mirror both end up as plain FTP, yet only Shop gets the note. It therefore depends
    // on what the file said, not on the protocol that results.
    EXPECT_EQ(preview.notes,
              (std::vector<std::string>{"Shop: FileZilla used TLS whenever the server offered it, "
                                        "so choose FTPS for this server if it does"}));
    for (const ConnectionProfile &profile : preview.newProfiles) {
        if (profile.endpoint.transferProtocol == TransferProtocol::ftp) {
            EXPECT_EQ(profile.validate().back(),
                      ConnectionProfile::ValidationError::unencryptedNotAcknowledged)
                << profile.name << " asks before it connects";
        }
    }
}

TEST(ProfileImporterTest, OtherClientsFilesAreAllNewWithFreshIds)
{
    const std::string config = "Host web\n  HostName 10.0.0.5\n";
    const ProfileImportPreview first = ProfileImporter::preview(config, {});
    ASSERT_EQ(first.newProfiles.size(), 1u);
    // The id from the first read is passed as already existing. If ids were derived from the
    // content, the second read would repeat it and report a conflict instead of a new server.
    const ProfileImportPreview second = ProfileImporter::preview(config, {first.newProfiles[0].id()});
    ASSERT_EQ(second.newProfiles.size(), 1u);
    EXPECT_TRUE(second.conflicting.empty());
    EXPECT_NE(second.newProfiles[0].id(), first.newProfiles[0].id());
}

TEST(ProfileImporterTest, UserMessagesAreTheProfileScreensTexts)
{
    EXPECT_EQ(Error(Error::TooLarge{1000001}).userMessage(),
              "That file is 1000001 bytes, which is larger than a profile list should ever be.");
    EXPECT_EQ(Error(Error::Unreadable{"why"}).userMessage(),
              "That file is not a Corvane profile export: why");
    EXPECT_EQ(Error(Error::UnsupportedSchema{2, 1}).userMessage(),
              "That file uses format version 2; this build understands 1.");
    EXPECT_EQ(
        Error(Error::UnknownFormat{}).userMessage(),
        "Corvane cannot import that file. It reads its own profile export, FileZilla's Site Manager file, "
        "Cyberduck bookmarks and ssh client configurations.");
    // A negative port keeps its sign in the message, so the error must hold the number as the file
    // gave it.
    EXPECT_EQ(Error(Error::InvalidPort{"Web", -4}).userMessage(),
              "The server \u201cWeb\u201d has an impossible port (-4).");
    // Two errors are equal when both the case and the details in it match, which the refusal cases
    // above rely on.
    EXPECT_EQ(Error(Error::Unreadable{"x"}), Error(Error::Unreadable{"x"}));
    EXPECT_NE(Error(Error::Unreadable{"x"}), Error(Error::Unreadable{"y"}));
}

TEST(ProfileImporterTest, UnreadableReasonsSayWhatIsWrong)
{
    const auto reason = [](std::string_view data) {
        // std::get throws if the failure is of another case, so a wrong kind of error fails the
        // test as well.
        return std::get<Error::Unreadable>(failureOf(data).reason()).reason;
    };
    EXPECT_EQ(reason(R"({"schemaVersion":1})"), "missing key \"profiles\"");
    // The JSON library's description of the parse error is passed on, but without the bracketed
    // exception tag that the library puts in front of it.
    EXPECT_NE(reason("{").find("parse error"), std::string::npos);
    EXPECT_EQ(reason("{").find("[json.exception"), std::string::npos);
}

} // namespace
} // namespace corvane
