/*
 * Checks the profile export from both ends: the bytes the encoder writes, and what the importer or
 * the decoder makes of such bytes. Most tests turn profiles into entries with makeEntries, encode
 * them to one string, then compare that string with a fixture, search it, or pass it to
 * ProfileImporter::preview with no existing ids. Two fixed profiles feed these tests, one with
 * nearly all its fields set and one with few, and their constant ids keep the output the same on
 * each run.
 */
#include "TransferCore/Profiles/ProfileExport.h"

#include "TransferCore/Profiles/ProfileImporter.h"
#include "tests/TransferCore/Profiles/ProfileFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

// Uuid::parse yields an optional that is dereferenced at once, so both literals must be well
// formed. secondID does double duty: it is the id of plainProfile and also the group and the jump
// server of richProfile.
const Uuid firstID = *Uuid::parse("6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B");
const Uuid secondID = *Uuid::parse("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");

// A profile with everything the file must never carry: a saved secret, a key path, a local folder, a group, a
// CA file and both consents.
ConnectionProfile richProfile()
{
    // The name mixes a non-ASCII letter, quotes and a slash to exercise JSON escaping.
    return ConnectionProfile({.id = firstID,
                              .name = "Caf\u00e9 \"main\" / files",
                              .endpoint = Endpoint{"files.example.org", 2222, TransferProtocol::sftp},
                              .username = "deploy",
                              .authMethod = AuthMethod::privateKey,
                              .credentialRef = CredentialRef{"profile-secret-ref"},
                              .privateKeyPath = "/home/me/.ssh/id_work",
                              .remotePath = "/srv/www",
                              .localPath = "/home/me/site",
                              .environment = ServerEnvironment::production,
                              .groupID = secondID,
                              .caBundlePath = "/etc/corp-ca.pem",
                              .acknowledgedUnencrypted = true,
                              .jumpProfileID = secondID,
                              .allowsRemoteCommands = true});
}

ConnectionProfile plainProfile()
{
    // The tab in the name has to be escaped in the file and is turned into a space when the file
    // is read back.
    return ConnectionProfile({.id = secondID,
                              .name = "Bastion\ttab",
                              .endpoint = Endpoint{"10.0.0.5", 21, TransferProtocol::ftpsExplicit},
                              .username = "ops",
                              .authMethod = AuthMethod::password,
                              .remotePath = "",
                              .environment = ServerEnvironment::development});
}

TEST(ProfileExportTest, WritesTheFileByteForByte)
{
    // The comparison is on raw bytes, so a change in member order, spacing or escaping fails here
    // even if the JSON still means the same.
    const std::string bytes =
        ProfileExport::encoded(ProfileExport::makeEntries({richProfile(), plainProfile()}));
    EXPECT_EQ(bytes, test::readProfileFixture("export/two-servers.json"));
}

TEST(ProfileExportTest, AnEmptyListIsAnEmptyArrayAndVersionOne)
{
    const ProfileExport file = ProfileExport::makeEntries({});
    EXPECT_EQ(file.schemaVersion, 1);
    EXPECT_EQ(ProfileExport::encoded(file), test::readProfileFixture("export/empty.json"));
    // An export without servers is still recognised as an export, and gives a preview equal to a
    // default one instead of an error.
    EXPECT_EQ(ProfileImporter::preview(ProfileExport::encoded(file), {}), ProfileImportPreview{});
}

TEST(ProfileExportTest, CarriesNothingSecretOrLocal)
{
    const std::string bytes = ProfileExport::encoded(ProfileExport::makeEntries({richProfile()}));
    // The search covers values as well as member names. The bare word "true" catches a consent
    // written under some other name, since richProfile sets both consents.
    for (const char *never :
         {"profile-secret-ref", "id_work", "corp-ca", "/home/me", "credentialRef", "privateKeyPath",
          "localPath", "groupID", "caBundlePath", "acknowledgedUnencrypted", "allowsRemoteCommands", "true"})
        EXPECT_EQ(bytes.find(never), std::string::npos) << never;
}

TEST(ProfileExportTest, ReadingBackKeepsTheIdentityAndDropsTheRest)
{
    const std::string bytes =
        ProfileExport::encoded(ProfileExport::makeEntries({richProfile(), plainProfile()}));
    const ProfileImportPreview preview = ProfileImporter::preview(bytes, {});
    ASSERT_EQ(preview.newProfiles.size(), 2u);
    ConnectionProfile expected = richProfile();
    // Clears just the fields that the export leaves out. Whatever is still set in `expected`, such
    // as the id, the port and the environment, has to survive the round trip.
    expected.credentialRef.reset();
    expected.privateKeyPath.reset();
    expected.localPath.reset();
    expected.groupID.reset();
    expected.caBundlePath.reset();
    expected.acknowledgedUnencrypted = false;
    expected.allowsRemoteCommands = false;
    EXPECT_EQ(preview.newProfiles[0], expected); // the jump reference is kept
    ConnectionProfile plain = plainProfile();
    plain.name = "Bastion tab"; // names arrive cleaned of control characters
    EXPECT_EQ(preview.newProfiles[1], plain);
    EXPECT_TRUE(preview.conflicting.empty());
    EXPECT_TRUE(preview.skipped.empty());
}

TEST(ProfileExportTest, AServerNamedLikeAnotherFormatStillReadsBack)
{
    ConnectionProfile marked = plainProfile();
    // The name holds marker text of FileZilla's XML and of both property list encodings. Format
    // detection that searched the whole data for such words would take this export for another
    // client's file.
    marked.name = "<FileZilla3> <plist> bplist";
    const std::string bytes = ProfileExport::encoded(ProfileExport::makeEntries({marked}));
    EXPECT_EQ(ProfileImporter::preview(bytes, {}).newProfiles, std::vector<ConnectionProfile>{marked});
}

TEST(ProfileExportTest, TextThatIsNotUtf8FailsTheEncoder)
{
    ConnectionProfile broken = plainProfile();
    // The byte E9 opens a three-byte sequence in UTF-8, and here the text ends after it.
    // nlohmann::json throws type_error when it dumps such a string, and the encoder lets that
    // exception through to its caller.
    broken.name = "caf\xE9";
    EXPECT_THROW(ProfileExport::encoded(ProfileExport::makeEntries({broken})), nlohmann::json::type_error);
}

TEST(ProfileExportTest, DecodesAnyLayoutAndIgnoresUnknownMembers)
{
    // The members stand in a different order from the fields of Entry, and both the top level and
    // the entry carry one member that the decoder does not know. No jump reference is given, so
    // the last field of the entry is nullopt.
    const ProfileExport file = ProfileExport::decoded(
        R"({"schemaVersion":1,"extra":[1,2],"profiles":[{"username":"u","remotePath":"/","protocol":"scp",)"
        R"("port":22,"name":"n","id":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","host":"h","environment":"staging",)"
        R"("authMethod":"agent","comment":"ignored"}]})");
    ASSERT_EQ(file.profiles.size(), 1u);
    EXPECT_EQ(file.profiles[0],
              (ProfileExport::Entry{secondID, "n", TransferProtocol::scp, "h", 22, "u", AuthMethod::agent,
                                    "/", ServerEnvironment::staging, std::nullopt}));
}

} // namespace
} // namespace corvane
