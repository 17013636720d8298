/*
 * Pins down the rules for a connection profile: which validation errors it reports and in what
 * order, the editor text for each error, equality, and the JSON form. Nearly all tests start from
 * the same valid profile and change a few fields, so a result can be traced to that change. The
 * JSON tests convert in both directions, first against a literal document and then with missing or
 * mistyped keys, which must raise DecodingError.
 */
#include "TransferCore/Profiles/ConnectionProfile.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace corvane {
namespace {

using Error = ConnectionProfile::ValidationError;

// Fixed ids let the JSON test compare against literal text. parse returns an optional, so these
// literals must stay well formed for the dereference to be valid.
const Uuid profileID = *Uuid::parse("6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B");
const Uuid otherID = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");

// The baseline must validate without errors, because each case lists only the errors its own
// change causes. Its values are also spelled out in the literal JSON further down, so the two have
// to change together.
ConnectionProfile wellFilled()
{
    return ConnectionProfile({.id = profileID,
                              .name = "Build host",
                              .endpoint = Endpoint{"build.example", 22, TransferProtocol::sftp},
                              .username = "deploy",
                              .authMethod = AuthMethod::password,
                              .credentialRef = CredentialRef{"profile-6F1C2A9E"},
                              .remotePath = "/srv",
                              .localPath = "/tmp/x",
                              .environment = ServerEnvironment::staging,
                              .groupID = otherID});
}

// One edit to the baseline and the full list of errors it must cause. An empty list means the
// edited profile is still valid.
struct ValidationCase {
    const char *name;
    std::function<void(ConnectionProfile &)> change;
    std::vector<Error> expected;
};

class ConnectionProfileValidationTest : public testing::TestWithParam<ValidationCase> {};

TEST_P(ConnectionProfileValidationTest, ReportsTheCasesInCheckOrder)
{
    ConnectionProfile profile = wellFilled();
    GetParam().change(profile);
    // Comparing whole vectors checks order and count as well as content, so an extra, missing or
    // reordered error fails the case.
    EXPECT_EQ(profile.validate(), GetParam().expected);
}

// Changes the protocol alone. The port stays 22 and the sign-in method stays password, so neither
// a protocol's usual port nor its sign-in method is adjusted along with it.
void setProtocol(ConnectionProfile &profile, TransferProtocol protocol)
{
    profile.endpoint.transferProtocol = protocol;
}

// Names are blank when they hold only spaces, tabs or wide spaces such as U+00A0 and U+3000, but a
// line break counts as text. Ports are valid from 1 to 65535 with both ends included, and the
// 64-bit field lets negative and huge values reach the check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionProfileValidationTest,
    testing::Values(
        ValidationCase{"wellFilledSftpPassword", [](ConnectionProfile &) {}, {}},
        ValidationCase{"nameOfSpaces", [](ConnectionProfile &p) { p.name = "   "; }, {Error::emptyName}},
        ValidationCase{"nameOfTabsAndNoBreakSpace",
                       [](ConnectionProfile &p) { p.name = "\t\u00A0\u3000"; },
                       {Error::emptyName}},
        ValidationCase{"nameOfALineBreakIsNotEmpty", [](ConnectionProfile &p) { p.name = "\n"; }, {}},
        ValidationCase{
            "hostOfSpaces", [](ConnectionProfile &p) { p.endpoint.host = " "; }, {Error::emptyHost}},
        ValidationCase{
            "portZero", [](ConnectionProfile &p) { p.endpoint.port = 0; }, {Error::portOutOfRange}},
        ValidationCase{
            "portNegative", [](ConnectionProfile &p) { p.endpoint.port = -22; }, {Error::portOutOfRange}},
        ValidationCase{
            "portLowest", [](ConnectionProfile &p) { p.endpoint.port = INT64_MIN; }, {Error::portOutOfRange}},
        ValidationCase{
            "port65536", [](ConnectionProfile &p) { p.endpoint.port = 65536; }, {Error::portOutOfRange}},
        ValidationCase{"port1", [](ConnectionProfile &p) { p.endpoint.port = 1; }, {}},
        ValidationCase{"port65535", [](ConnectionProfile &p) { p.endpoint.port = 65535; }, {}},
        ValidationCase{"ftpEmptyUserHasNoAnonymousExemption",
                       [](ConnectionProfile &p) {
                           // A password sign-in is fine over FTPS, so the empty user name is the
                           // only error here.
                           setProtocol(p, TransferProtocol::ftpsExplicit);
                           p.username = "";
                       },
                       {Error::emptyUsername}},
        ValidationCase{"keyPathAbsent",
                       [](ConnectionProfile &p) { p.authMethod = AuthMethod::privateKey; },
                       {Error::privateKeyPathMissing}},
        ValidationCase{"keyPathEmpty",
                       [](ConnectionProfile &p) {
                           // An empty path is treated like an absent one and gives the same error
                           // as keyPathAbsent.
                           p.authMethod = AuthMethod::privateKey;
                           p.privateKeyPath = "";
                       },
                       {Error::privateKeyPathMissing}},
        ValidationCase{"keyPathOfOneSpaceCountsAsGiven",
                       [](ConnectionProfile &p) {
                           // Unlike the name, host and user name, the key path is not trimmed
                           // before the check, so a single space passes.
                           p.authMethod = AuthMethod::privateKey;
                           p.privateKeyPath = " ";
                       },
                       {}},
        ValidationCase{"keyOnFtpsNeedsNoSsh",
                       [](ConnectionProfile &p) {
                           // privateKey is not among the methods tied to SFTP. With a path given
                           // it passes on FTPS, where agent and keyboardInteractive are refused.
                           setProtocol(p, TransferProtocol::ftpsImplicit);
                           p.authMethod = AuthMethod::privateKey;
                           p.privateKeyPath = "/k";
                       },
                       {}},
        ValidationCase{"agentOnFtps",
                       [](ConnectionProfile &p) {
                           setProtocol(p, TransferProtocol::ftpsExplicit);
                           p.authMethod = AuthMethod::agent;
                       },
                       {Error::authMethodNeedsSFTP}},
        ValidationCase{"keyboardInteractiveOnFtpsImplicit",
                       [](ConnectionProfile &p) {
                           setProtocol(p, TransferProtocol::ftpsImplicit);
                           p.authMethod = AuthMethod::keyboardInteractive;
                       },
                       {Error::authMethodNeedsSFTP}},
        ValidationCase{"agentOnScp",
                       [](ConnectionProfile &p) {
                           // SCP without allowsRemoteCommands would add scpNeedsCommandPermission,
                           // so the permission is granted first to test the agent alone. Despite
                           // the name authMethodNeedsSFTP, the agent is accepted on SCP too.
                           setProtocol(p, TransferProtocol::scp);
                           p.allowsRemoteCommands = true;
                           p.authMethod = AuthMethod::agent;
                       },
                       {}},
        ValidationCase{"jumpOnFtps",
                       [](ConnectionProfile &p) {
                           // The jump id differs from the profile's own, so jumpIsItself stays out
                           // and only the protocol is at fault.
                           setProtocol(p, TransferProtocol::ftpsExplicit);
                           p.jumpProfileID = otherID;
                       },
                       {Error::jumpNeedsSFTP}},
        ValidationCase{"jumpIsItselfOnSftp",
                       [](ConnectionProfile &p) { p.jumpProfileID = p.id(); },
                       {Error::jumpIsItself}},
        ValidationCase{"scpWithoutCommandPermission",
                       [](ConnectionProfile &p) { setProtocol(p, TransferProtocol::scp); },
                       {Error::scpNeedsCommandPermission}},
        ValidationCase{"plainFtpAcknowledgementComesLast",
                       [](ConnectionProfile &p) {
                           // One profile breaks four rules. The agent on FTP gives
                           // authMethodNeedsSFTP, the jump gives jumpNeedsSFTP and, since it is
                           // the profile's own id, also jumpIsItself. The missing acknowledgement
                           // is reported after them. The checks are independent: an earlier error
                           // does not stop later ones.
                           setProtocol(p, TransferProtocol::ftp);
                           p.authMethod = AuthMethod::agent;
                           p.jumpProfileID = p.id();
                       },
                       {Error::authMethodNeedsSFTP, Error::jumpNeedsSFTP, Error::jumpIsItself,
                        Error::unencryptedNotAcknowledged}},
        ValidationCase{"plainFtpAcknowledged",
                       [](ConnectionProfile &p) {
                           // Plain FTP is valid once the user has acknowledged it; without the
                           // flag the profile would report unencryptedNotAcknowledged.
                           setProtocol(p, TransferProtocol::ftp);
                           p.acknowledgedUnencrypted = true;
                       },
                       {}},
        ValidationCase{"emptyNameHostUserAndPortZero",
                       [](ConnectionProfile &p) {
                           // The user name is a single space rather than empty, so this also shows
                           // that a blank one counts as empty.
                           p.name = "";
                           p.endpoint.host = "";
                           p.endpoint.port = 0;
                           p.username = " ";
                       },
                       {Error::emptyName, Error::emptyHost, Error::portOutOfRange, Error::emptyUsername}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectionProfileTest, EditorMessagesAreTheProfileScreensTexts)
{
    EXPECT_EQ(validationMessage(Error::emptyName), "Give this server a name you will recognise.");
    EXPECT_EQ(validationMessage(Error::emptyHost), "Enter the server's address.");
    EXPECT_EQ(validationMessage(Error::portOutOfRange), "A port is a number between 1 and 65535.");
    EXPECT_EQ(validationMessage(Error::emptyUsername), "Enter the user name for this server.");
    EXPECT_EQ(validationMessage(Error::privateKeyPathMissing), "Choose the private key file to use.");
    EXPECT_EQ(validationMessage(Error::authMethodNeedsSFTP),
              "The SSH agent and keyboard-interactive sign-in are only for SFTP.");
    EXPECT_EQ(validationMessage(Error::scpNeedsCommandPermission), "SCP does not work without this.");
    EXPECT_EQ(validationMessage(Error::jumpIsItself), "A server cannot be its own jump host.");
    // These two errors have no text of their own, so code that shows messages has to cope with
    // nullopt.
    EXPECT_EQ(validationMessage(Error::unencryptedNotAcknowledged), std::nullopt);
    EXPECT_EQ(validationMessage(Error::jumpNeedsSFTP), std::nullopt);
}

TEST(ConnectionProfileTest, EqualityComparesEveryField)
{
    // Each copy differs from the base in exactly one field, so every inequality proves that this
    // field takes part in the comparison.
    const ConnectionProfile base = wellFilled();
    EXPECT_EQ(base, wellFilled());
    ConnectionProfile commands = base;
    commands.allowsRemoteCommands = true;
    EXPECT_NE(base, commands);
    ConnectionProfile ungrouped = base;
    ungrouped.groupID.reset();
    EXPECT_NE(base, ungrouped);
    // Host names are compared byte for byte; a difference in letter case alone makes two profiles
    // unequal.
    ConnectionProfile otherHostCase = base;
    otherHostCase.endpoint.host = "BUILD.example";
    EXPECT_NE(base, otherHostCase);
}

TEST(AuthMethodTest, RawValuesAreTheExactCaseNames)
{
    // Parsing accepts only the exact spelling, including case. Encoded profiles store these
    // strings, so renaming a case would make saved data unreadable.
    EXPECT_EQ(parseEnum<AuthMethod>("keyboardInteractive"), AuthMethod::keyboardInteractive);
    EXPECT_EQ(parseEnum<AuthMethod>("privatekey"), std::nullopt);
    EXPECT_EQ(parseEnum<AuthMethod>("Password"), std::nullopt);
    // The order is pinned as well as the names, so inserting or moving a case fails here.
    const auto cases = allCases<AuthMethod>();
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(toString(cases[0]), "password");
    EXPECT_EQ(toString(cases[1]), "privateKey");
    EXPECT_EQ(toString(cases[2]), "keyboardInteractive");
    EXPECT_EQ(toString(cases[3]), "agent");
}

TEST(ConnectionProfileJsonTest, EncodesTheFieldNamesAndLeavesAbsentOptionalsOut)
{
    const nlohmann::json json = wellFilled();
    // JSON objects compare by key, so the order of the fields does not matter. An optional written
    // as null instead of being left out would be an extra key and fail, as privateKeyPath,
    // caBundlePath and jumpProfileID are absent here.
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "id": "6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B", "name": "Build host",
        "endpoint": {"host": "build.example", "port": 22, "transferProtocol": "sftp"},
        "username": "deploy", "authMethod": "password", "credentialRef": {"rawValue": "profile-6F1C2A9E"},
        "remotePath": "/srv", "localPath": "/tmp/x", "environment": "staging",
        "groupID": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",
        "acknowledgedUnencrypted": false, "allowsRemoteCommands": false})"));
    EXPECT_EQ(json.get<ConnectionProfile>(), wellFilled());
}

TEST(ConnectionProfileJsonTest, RoundTripsEveryOptionalField)
{
    // Sets the optionals the baseline leaves empty and turns both flags on, so a field dropped in
    // either direction shows up as an inequality.
    ConnectionProfile full = wellFilled();
    full.privateKeyPath = "/home/u/.ssh/id_ed25519";
    full.caBundlePath = "/etc/ca.pem";
    full.jumpProfileID = otherID;
    full.acknowledgedUnencrypted = true;
    full.allowsRemoteCommands = true;
    EXPECT_EQ(nlohmann::json(full).get<ConnectionProfile>(), full);
}

TEST(ConnectionProfileJsonTest, RequiredKeysHaveNoDefaultsAndOptionalOnesReadAsAbsent)
{
    nlohmann::json withoutLocal = wellFilled();
    withoutLocal.erase("localPath");
    EXPECT_EQ(withoutLocal.get<ConnectionProfile>().localPath, std::nullopt);

    // Each pass starts from a fresh document, so exactly one key is missing at a time. The flags
    // are required too: an absent one is an error, not false.
    for (const char *key :
         {"allowsRemoteCommands", "id", "endpoint", "remotePath", "acknowledgedUnencrypted"}) {
        nlohmann::json missing = wellFilled();
        missing.erase(key);
        EXPECT_THROW(missing.get<ConnectionProfile>(), DecodingError) << key;
    }
    nlohmann::json mistyped = wellFilled();
    // A number is not accepted in place of a boolean, so 0 does not read as false.
    mistyped["allowsRemoteCommands"] = 0;
    EXPECT_THROW(mistyped.get<ConnectionProfile>(), DecodingError);
    nlohmann::json unknownMethod = wellFilled();
    // The stored value is agent; the capital letter makes it unknown, and that is an error rather
    // than a fallback method.
    unknownMethod["authMethod"] = "Agent";
    EXPECT_THROW(unknownMethod.get<ConnectionProfile>(), DecodingError);
    nlohmann::json bareCredential = wellFilled();
    // The reference must be an object with a rawValue key, as the encoder writes it; the bare
    // string is refused.
    bareCredential["credentialRef"] = "profile-6F1C2A9E";
    EXPECT_THROW(bareCredential.get<ConnectionProfile>(), DecodingError);
}

} // namespace
} // namespace corvane
