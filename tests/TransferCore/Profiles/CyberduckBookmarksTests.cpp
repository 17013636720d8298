/*
 * Checks that Cyberduck bookmarks, in XML or binary property lists and alone or in an array,
 * become connection profiles. Fixtures go through format detection first and then the shared
 * import entry point, while the refusal test calls the bookmark reader directly. Entries that
 * cannot be used are left out and reported as text, but data that is no bookmark at all is refused
 * with an error.
 */
#include "TransferCore/Profiles/CyberduckBookmarks.h"

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "tests/TransferCore/Profiles/ProfileFixtures.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Takes the id from the profile under test, since the expected value cannot know it in advance;
// all other fields are still compared. A key path implies privateKey sign-in, its absence means
// password.
ConnectionProfile site(const ConnectionProfile &actual, std::string name, Endpoint endpoint,
                       std::string username, std::optional<std::string> keyPath, std::string remotePath)
{
    return ConnectionProfile({.id = actual.id(),
                              .name = std::move(name),
                              .endpoint = std::move(endpoint),
                              .username = std::move(username),
                              .authMethod = keyPath ? AuthMethod::privateKey : AuthMethod::password,
                              .privateKeyPath = std::move(keyPath),
                              .remotePath = std::move(remotePath),
                              .environment = ServerEnvironment::development});
}

// The detection check does not stop the test, so a wrong guess is reported along with whatever the
// read then gives.
ImportedSites readFixture(const std::string &name)
{
    const std::string data = test::readProfileFixture("cyberduck/" + name);
    EXPECT_EQ(CompetitorImport::detect(data), CompetitorImport::Format::cyberduck) << name;
    return CompetitorImport::read(data, CompetitorImport::Format::cyberduck);
}

TEST(CyberduckBookmarksTest, ReadsOneXmlBookmark)
{
    const ImportedSites sites = readFixture("bookmark.duck");
    ASSERT_EQ(sites.profiles.size(), 1u);
    EXPECT_EQ(sites.profiles[0],
              site(sites.profiles[0], "Staging & web", {"web.example.com", 2022, TransferProtocol::sftp},
                   "deploy", "~/.ssh/id_ed25519", "/var/www"));
    EXPECT_TRUE(sites.skipped.empty());
    EXPECT_FALSE(test::importMentions(sites, "never-read"));
}

TEST(CyberduckBookmarksTest, ReadsAnArrayInOrderAndSaysWhatItLeftOut)
{
    const ImportedSites sites = readFixture("bookmarks-array.plist");
    // Five entries are accounted for: two profiles here and three skipped lines below. One
    // unusable entry does not stop those after it.
    ASSERT_EQ(sites.profiles.size(), 2u);
    // A key file counts only for SFTP; a relative path opens the home folder.
    EXPECT_EQ(sites.profiles[0],
              site(sites.profiles[0], "files.example.net",
                   {"files.example.net", 2022, TransferProtocol::ftpsExplicit}, "", std::nullopt, ""));
    // A port that reads as nothing takes the default; a blank nickname falls back to the host.
    EXPECT_EQ(sites.profiles[1],
              site(sites.profiles[1], "implicit.example.net",
                   {"implicit.example.net", 990, TransferProtocol::ftpsImplicit}, "", std::nullopt, ""));
    const std::vector<std::string> skipped{
        "Bucket: s3 is not a protocol Corvane supports yet",
        "unlabelled.example.net: no protocol is not a protocol Corvane supports yet",
        "Broken port: no usable host or port"};
    EXPECT_EQ(sites.skipped, skipped);
}

TEST(CyberduckBookmarksTest, ReadsBinaryBookmarks)
{
    const ImportedSites single = readFixture("bookmark-binary.duck");
    ASSERT_EQ(single.profiles.size(), 1u);
    // U+1F680 lies beyond the 16-bit range, so a binary property list stores it as a surrogate
    // pair that has to be joined into one character.
    EXPECT_EQ(single.profiles[0], site(single.profiles[0], "Binary \u00e9t\u00e9 \U0001F680",
                                       {"bin.example.org", 2200, TransferProtocol::sftp}, "builder",
                                       std::nullopt, "/home/builder"));
    EXPECT_FALSE(test::importMentions(single, "never-read"));

    const ImportedSites several = readFixture("bookmarks-binary.plist");
    ASSERT_EQ(several.profiles.size(), 2u);
    EXPECT_EQ(several.profiles[0].endpoint, (Endpoint{"one.example.org", 21, TransferProtocol::ftp}));
    EXPECT_EQ(several.profiles[1], site(several.profiles[1], "two.example.org",
                                        {"two.example.org", 22, TransferProtocol::sftp}, "", "/k/id", ""));
}

TEST(CyberduckBookmarksTest, RefusesWhatIsNoBookmark)
{
    // Returns the refusal text, or the marker <read> when nothing was thrown. std::get throws if
    // the error is not Unreadable, so any other kind of refusal fails the test as well.
    const auto reason = [](std::string_view data) -> std::string {
        try {
            CyberduckBookmarks::read(data);
        } catch (const ProfileImportError &error) {
            return std::get<ProfileImportError::Unreadable>(error.reason()).reason;
        }
        return "<read>";
    };
    EXPECT_EQ(reason("<plist><string>x</string></plist>"), "not a Cyberduck bookmark");
    // One item that is not a dictionary refuses the whole array; it is not skipped like an
    // unusable bookmark.
    EXPECT_EQ(reason("<plist><array><dict/><string>x</string></array></plist>"), "not a Cyberduck bookmark");
    // For broken data only the refusal is pinned, not the parser's wording.
    EXPECT_NE(reason("<plist><dict>"), "<read>");
    EXPECT_NE(reason("bplist00garbage"), "<read>");
    // An empty array is valid and gives neither profiles nor skipped lines.
    EXPECT_EQ(CyberduckBookmarks::read("<plist><array/></plist>"), ImportedSites{});
}

} // namespace
} // namespace corvane
