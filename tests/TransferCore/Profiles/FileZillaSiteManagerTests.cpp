/*
 * Checks that a FileZilla site list becomes connection profiles, with folder names carried into
 * the site names and unusable servers reported as skipped. Most tests pass whole XML documents
 * through the reader; one drives the parser delegate event by event to see what it stores, and a
 * table covers the decoding of the remote folder on its own. Together they also fix what must not
 * get through: saved passwords, the contents of external entities and malformed paths.
 */
#include "TransferCore/Profiles/FileZillaSiteManager.h"

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "tests/TransferCore/Profiles/ProfileFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvane {
namespace {

// Unlike a key path, the sign-in method is passed separately, so a test states both. The id comes
// from the profile being compared, because it is not known beforehand.
ConnectionProfile expectedSite(std::string name, Endpoint endpoint, std::string username, AuthMethod method,
                               std::optional<std::string> keyPath, std::string remotePath, const Uuid &id)
{
    return ConnectionProfile({.id = id,
                              .name = std::move(name),
                              .endpoint = std::move(endpoint),
                              .username = std::move(username),
                              .authMethod = method,
                              .privateKeyPath = std::move(keyPath),
                              .remotePath = std::move(remotePath),
                              .environment = ServerEnvironment::development});
}

TEST(FileZillaSiteManagerTest, ReadsServersWithTheirFoldersAndLeavesTheRestOut)
{
    const std::string data = test::readProfileFixture("filezilla/sites.xml");
    ASSERT_EQ(CompetitorImport::detect(data), CompetitorImport::Format::fileZilla);
    const ImportedSites sites = CompetitorImport::read(data, CompetitorImport::Format::fileZilla);
    ASSERT_EQ(sites.profiles.size(), 3u);
    const auto &p = sites.profiles;
    // Folder names and the site's own name are joined from the outside in with a spaced slash.
    EXPECT_EQ(p[0], expectedSite("Work / Web / example", {"example", 2222, TransferProtocol::sftp}, "u",
                                 AuthMethod::privateKey, "/home/u/.ssh/id_ed25519", "/home/user", p[0].id()));
    // Logon type 0 is anonymous; a key file counts only for SFTP; a ".." segment opens the home folder.
    EXPECT_EQ(p[1], expectedSite("Work / Public mirror", {"ftp.example.net", 21, TransferProtocol::ftp},
                                 "anonymous", AuthMethod::password, std::nullopt, "", p[1].id()));
    EXPECT_EQ(p[2],
              expectedSite("secure.example.com", {"secure.example.com", 990, TransferProtocol::ftpsImplicit},
                           "ops", AuthMethod::password, std::nullopt, "/", p[2].id()));
    // The comparisons above reuse each profile's own id and so cannot notice duplicates; this line
    // does.
    EXPECT_NE(p[0].id(), p[1].id());
    const std::vector<std::string> skipped{
        "Old gateway: protocol 2 is not one Corvane supports", "no-protocol.example.com: no protocol",
        "Far away: no usable host or port", "Nowhere: no usable host or port"};
    EXPECT_EQ(sites.skipped, skipped);
}

TEST(FileZillaSiteManagerTest, NeverKeepsTheSavedPassword)
{
    // Feeding events directly shows the delegate's stored fields, which the finished profiles
    // would hide. The codes stand for element start, text and element end, and the server is
    // looked at after its closing event.
    FileZillaSiteManager::Delegate delegate;
    for (const auto &[event, text] : std::vector<std::pair<char, std::string>>{{'<', "Server"},
                                                                               {'<', "Host"},
                                                                               {'t', "h"},
                                                                               {'>', "Host"},
                                                                               {'<', "Pass"},
                                                                               {'t', "s3cret"},
                                                                               {'>', "Pass"},
                                                                               {'>', "Server"}}) {
        if (event == '<')
            delegate.elementStarted(text);
        else if (event == '>')
            delegate.elementEnded(text);
        else
            delegate.characters(text);
    }
    ASSERT_EQ(delegate.servers().size(), 1u);
    // The field must be missing altogether, not merely empty, while Host from the same server is
    // kept.
    EXPECT_EQ(delegate.servers()[0].fields.count("Pass"), 0u);
    EXPECT_EQ(delegate.servers()[0].fields.at("Host"), "h");

    const ImportedSites sites = FileZillaSiteManager::read(test::readProfileFixture("filezilla/sites.xml"));
    for (const char *secret : {"aHVudGVy", "hunter2", "plain-text-secret"})
        EXPECT_FALSE(test::importMentions(sites, secret)) << secret;
}

TEST(FileZillaSiteManagerTest, AFoldersNameIsItsTextBeforeItsFirstChild)
{
    // Outer is read before the nested folder starts, so it names the folder; Late follows that
    // child and is ignored, as is Never. The CDATA text does not count either, which leaves Inner.
    // The last folder has no name and adds nothing to the path, so its site is simply c.
    const ImportedSites sites = FileZillaSiteManager::read(
        "<FileZilla3><Servers>"
        "<Folder>Outer<Folder><![CDATA[Hidden]]>Inner<Server><Host>a</Host><Protocol>1</Protocol></Server></"
        "Folder>"
        "Late<Server><Host>b</Host><Protocol>1</Protocol></Server></Folder>"
        "<Folder><Server><Host>c</Host><Protocol>1</Protocol></Server>Never</Folder>"
        "</Servers></FileZilla3>");
    ASSERT_EQ(sites.profiles.size(), 3u);
    EXPECT_EQ(sites.profiles[0].name, "Outer / Inner / a");
    EXPECT_EQ(sites.profiles[1].name, "Outer / b");
    EXPECT_EQ(sites.profiles[2].name, "c");
}

TEST(FileZillaSiteManagerTest, DefaultPortsAndLogonTypes)
{
    // Wraps the given elements in a minimal document with one server, so each check shows only the
    // fields it depends on.
    const auto site = [](std::string_view children) {
        const ImportedSites sites =
            FileZillaSiteManager::read("<FileZilla3><Servers><Server><Host>h</Host>" + std::string(children) +
                                       "</Server></Servers></FileZilla3>");
        EXPECT_EQ(sites.profiles.size(), 1u) << children;
        return sites.profiles.empty() ? std::optional<ConnectionProfile>() : sites.profiles[0];
    };
    // x21 is not a number, so the port falls back to the default for protocol 0, which is 21.
    EXPECT_EQ(site("<Protocol>0</Protocol><Port>x21</Port>")->endpoint.port, 21);
    // Explicit FTPS starts on the ordinary FTP port, so the default is 21 and not 990.
    EXPECT_EQ(site("<Protocol>4</Protocol>")->endpoint, (Endpoint{"h", 21, TransferProtocol::ftpsExplicit}));
    // A leading plus sign is accepted, so +1 selects SFTP just as 1 does.
    EXPECT_EQ(site("<Protocol>+1</Protocol><Port>22</Port>")->endpoint,
              (Endpoint{"h", 22, TransferProtocol::sftp}));
    // An unreadable logon type counts as 1 (normal): the user name stays.
    EXPECT_EQ(site("<Protocol>1</Protocol><Logontype>x</Logontype><User> me\n</User>")->username, "me");
    // Logon type 5 without a key file is a password sign-in.
    EXPECT_EQ(site("<Protocol>1</Protocol><Logontype>5</Logontype><Keyfile> </Keyfile>")->authMethod,
              AuthMethod::password);
}

TEST(FileZillaSiteManagerTest, RefusesWhatIsNotXml)
{
    // Three ways to fail: elements left open, no data at all, and a byte that is not valid UTF-8.
    // All must surface as Unreadable.
    for (const std::string &data : {std::string("<FileZilla3><Servers>"), std::string(""),
                                    std::string("<FileZilla3>\xFF</FileZilla3>")}) {
        try {
            FileZillaSiteManager::read(data);
            ADD_FAILURE() << "read " << data;
        } catch (const ProfileImportError &error) {
            EXPECT_TRUE(std::holds_alternative<ProfileImportError::Unreadable>(error.reason())) << data;
        }
    }
    // A well-formed list without servers is no error; it gives an empty result.
    EXPECT_EQ(FileZillaSiteManager::read("<FileZilla3><Servers/></FileZilla3>"), ImportedSites{});
}

TEST(FileZillaSiteManagerTest, DeclaredEntitiesAreNeitherExpandedNorFetched)
{
    test::TempFolder folder;
    const auto outside = folder / "outside.txt";
    // The temporary stream closes at the end of this statement, so the marker is on disk before
    // the import runs.
    std::ofstream(outside) << "OUTSIDE-MARKER";
    std::string data = test::readProfileFixture("filezilla/doctype-entities.xml");
    // The placeholder is 12 characters long and is swapped for the address of the file just
    // written. The entity then points at something that exists, so the marker's absence cannot be
    // put down to a missing file.
    data.replace(data.find("OUTSIDE_FILE"), 12, "file://" + outside.string());
    const ImportedSites sites = CompetitorImport::read(data, CompetitorImport::Format::fileZilla);
    ASSERT_EQ(sites.profiles.size(), 1u);
    // The reference stays as literal text instead of being expanded, while the ampersand in the
    // name below is still read as a plain character.
    EXPECT_EQ(sites.profiles[0].username, "&e;");
    EXPECT_EQ(sites.profiles[0].remotePath, "");
    EXPECT_EQ(sites.profiles[0].name, "Entities & friends");
    EXPECT_FALSE(test::importMentions(sites, "OUTSIDE-MARKER"));
}

// An encoded folder and the path it must give; an empty path means the encoding was refused or
// holds nothing.
struct RemoteDirCase {
    const char *name;
    const char *encoded;
    const char *path;
};

class FileZillaRemoteDirTest : public testing::TestWithParam<RemoteDirCase> {};

TEST_P(FileZillaRemoteDirTest, DecodesToAnAbsolutePathOrNothing)
{
    EXPECT_EQ(FileZillaSiteManager::decodeRemoteDir(GetParam().encoded), GetParam().path);
}

// After two leading numbers come pairs of length and segment: in 1 0 4 home 4 user each 4 counts
// the letters that follow, giving /home/user. The length is what lets my files contain a space. A
// leading 8, a zero or negative length, a slash within a segment or a .. segment voids the whole
// path. Lengths count visible characters: e with a combining accent plus a precomposed one is 2,
// though it takes five bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileZillaRemoteDirTest,
    testing::Values(
        RemoteDirCase{"empty", "", ""}, RemoteDirCase{"twoSegments", "1 0 4 home 4 user", "/home/user"},
        RemoteDirCase{"root", "1 0", "/"}, RemoteDirCase{"typeOnly", "1", ""},
        RemoteDirCase{"notUnix", "8 0 4 home", ""}, RemoteDirCase{"dotDot", "1 0 2 ..", ""},
        RemoteDirCase{"lengthPastTheEnd", "1 0 9 home", ""}, RemoteDirCase{"negative", "1 0 -1 x", ""},
        RemoteDirCase{"lengthNotANumber", "1 0 x home", ""}, RemoteDirCase{"slash", "1 0 3 a/b", ""},
        RemoteDirCase{"segmentWithSpace", "1 0 8 my files", "/my files"},
        RemoteDirCase{"runsOfSpaces", "1   0   4 home   ", "/home"},
        RemoteDirCase{"emptySegment", "1 0 0  4 home", ""}, RemoteDirCase{"nothingAfterLength", "1 0 4", ""},
        RemoteDirCase{"lengthCountsCharacters", "1 0 2 e\u0301\u00E9", "/e\u0301\u00E9"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
