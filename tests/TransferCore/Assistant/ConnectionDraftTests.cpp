/*
 * Checks how a connection draft read out of free text is cut down to what the text bears out, and
 * how the remainder becomes a connection profile. The table-driven suites take one rule each:
 * cleaning a host, then finding a host, a port or a protocol in the text. The plain tests after
 * them pass whole drafts through keepingValuesFoundIn, apply and makeProfile, and at the end a
 * list of drafts through keepingServersFoundIn. Filtering comes before applying, because apply
 * takes the draft's values without seeing the text. The tests share no mutable state, so their
 * order does not matter.
 */
#include "TransferCore/Assistant/ConnectionDraft.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

// GoogleTest appends the name to the test's own name, so within a table it must be unique and free
// of spaces and punctuation such as dashes.
struct HostCase {
    std::string name;
    // Optional, because a missing host and a blank one are different inputs, although both must
    // end as no host.
    std::optional<std::string> proposed;
    // No value means the proposal is refused whole, not repaired into something usable.
    std::optional<std::string> expected;
};

class CleanedHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(CleanedHostTest, KeepsOnlyTheHostNameOrAddress)
{
    // Both sides are optionals, so an empty string returned where no value is expected fails the
    // row.
    EXPECT_EQ(ConnectionDraft::cleanedHost(GetParam().proposed), GetParam().expected);
}

// The first row loses its scheme, path, user and port and leaves files.example.com. A port is cut
// after a single colon or a closing bracket; the bare 2001:db8::1 has several colons, so its last
// ":1" must stay. Letter case is kept, while outer spaces and trailing dots go. A leading dash is
// refused because a command-line tool could read such a host as an option. The last row is one
// character over 253, the longest a DNS name can be in text form.
INSTANTIATE_TEST_SUITE_P(
    Forms, CleanedHostTest,
    testing::Values(HostCase{"urlWithSchemeUserPortAndPath", "sftp://bob@files.example.com:2222/srv/www",
                             "files.example.com"},
                    HostCase{"userAtHost", "deploy@build.example.org", "build.example.org"},
                    HostCase{"lastAtCounts", "a@b@c.example.org", "c.example.org"},
                    HostCase{"hostAndPort", "files.example.com:21", "files.example.com"},
                    HostCase{"bracketedIpv6WithPort", "[2001:db8::1]:2222", "2001:db8::1"},
                    HostCase{"bareIpv6StaysWhole", "2001:db8::1", "2001:db8::1"},
                    HostCase{"trailingDotsAndSpaces", "  Files.Example.COM..\n", "Files.Example.COM"},
                    HostCase{"absent", std::nullopt, std::nullopt}, HostCase{"blank", "  ", std::nullopt},
                    HostCase{"leadingDash", "-oProxyCommand=x", std::nullopt},
                    HostCase{"spaceInside", "files example.com", std::nullopt},
                    HostCase{"nonAscii", "serwer.zażółć.pl", std::nullopt},
                    HostCase{"controlCharacter", "files.example.com\x1b[2J", std::nullopt},
                    HostCase{"onlyScheme", "sftp://", std::nullopt},
                    HostCase{"longerThan253", std::string(254, 'a'), std::nullopt}),
    [](const auto &info) { return info.param.name; });

// The host's check against the text: the host must stand there on its own.
struct HostInTextCase {
    std::string name;
    std::string text;
    // Goes into the draft uncleaned, so a row may carry a user name or brackets that have to come
    // off before the search.
    std::string host;
    // Spelled as the draft spells it, since the search ignores letter case but does not copy the
    // text's spelling.
    std::optional<std::string> expected;
};

class HostInTextTest : public testing::TestWithParam<HostInTextCase> {};

TEST_P(HostInTextTest, KeepsAHostThatStandsAloneInTheText)
{
    // Only the host is set, so no port or protocol can influence the outcome.
    const ConnectionDraft draft{.host = GetParam().host};
    EXPECT_EQ(draft.keepingValuesFoundIn(GetParam().text).host, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostInTextTest,
    testing::Values(
        HostInTextCase{"inUrl", "Connect to sftp://alice@files.example.com:2222/srv", "files.example.com",
                       "files.example.com"},
        HostInTextCase{"userAtHost", "ssh deploy@build.example.org", "deploy@build.example.org",
                       "build.example.org"},
        HostInTextCase{"bracketedIpv6", "Address: [2001:db8::10]:2222", "[2001:db8::10]", "2001:db8::10"},
        HostInTextCase{"bareAtSentenceEnd", "Your server is files.example.com.", "files.example.com",
                       "files.example.com"},
        HostInTextCase{"otherLetterCaseKeepsTheDraftsCase", "HOST: FILES.EXAMPLE.COM", "Files.example.com",
                       "Files.example.com"},
        HostInTextCase{"insideALongerName", "Server: example.com", "example.co", std::nullopt},
        HostInTextCase{"aSubdomainOfAnother", "webmail.example.com", "mail.example.com", std::nullopt},
        HostInTextCase{"afterADash", "my-files.example.com", "files.example.com", std::nullopt},
        HostInTextCase{"beforeAnotherLabel", "example.com.pl", "example.com", std::nullopt},
        HostInTextCase{"invented", "files.example.com", "files.example.net", std::nullopt},
        HostInTextCase{"ipv4InsideALongerAddress", "10.0.0.15", "10.0.0.1", std::nullopt}),
    [](const auto &info) { return info.param.name; });

struct PortCase {
    std::string name;
    // Wide enough to carry numbers that are no port at all. In 16 bits 70000 would wrap to 4464
    // and look valid before the range check saw it.
    std::int64_t port;
    std::string text;
    // Says only whether the port survives; the number itself is not compared.
    bool kept;
};

class PortInTextTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortInTextTest, KeepsAPortThatStandsAsANumberOfItsOwn)
{
    const ConnectionDraft draft{.port = GetParam().port};
    EXPECT_EQ(draft.keepingValuesFoundIn(GetParam().text).port.has_value(), GetParam().kept);
}

// A digit on either side makes the match part of another number: 22 is found in "2222" and in
// "122", yet stands alone in neither. A comma, colon or slash is a boundary. The last two rows
// hold their number word for word and still lose it, so being in the text is not enough without a
// valid range.
INSTANTIATE_TEST_SUITE_P(Texts, PortInTextTest,
                         testing::Values(PortCase{"followedByComma", 22, "port 22, user bob", true},
                                         PortCase{"afterColon", 2222, "files.example.com:2222/srv", true},
                                         PortCase{"insideLongerNumber", 22, "call 2222", false},
                                         PortCase{"endOfLongerNumber", 22, "ticket 122", false},
                                         PortCase{"zero", 0, "port 0", false},
                                         PortCase{"aboveRange", 70000, "port 70000", false}),
                         [](const auto &info) { return info.param.name; });

struct ProtocolCase {
    std::string name;
    TransferProtocol protocol;
    std::string text;
    // Without a port, the words of the text have to support the protocol by themselves.
    std::optional<std::int64_t> port;
    bool supported;
};

class ProtocolInTextTest : public testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolInTextTest, NeedsTheProtocolsWordOrPort)
{
    const ProtocolCase &row = GetParam();
    // The port is handed over beside the text and is not looked up there: the port 22 row passes
    // though its text has no 22. A caller must therefore drop an unproven port before asking.
    EXPECT_EQ(ConnectionDraft::textSupportsProtocol(row.protocol, row.text, row.port), row.supported);
}

// Words must match as words: "sftp" does not name FTP, "scpx" does not name SCP, and "explicitly"
// is no protocol word. Polish needs the most care, because "niejawne" (implicit) contains "jawne"
// (explicit), so a plain substring search would take one for its opposite. Inflected forms such as
// "jawnego" still have to count. The standard ports 22 and 990 stand in for a missing word.
INSTANTIATE_TEST_SUITE_P(
    EnglishAndPolish, ProtocolInTextTest,
    testing::Values(
        ProtocolCase{"sftpMailIsNotPlainFtp", TransferProtocol::ftp, "please use sftp on port 2222",
                     std::nullopt, false},
        ProtocolCase{"sftpMailIsSftp", TransferProtocol::sftp, "please use sftp on port 2222", std::nullopt,
                     true},
        ProtocolCase{"sshCountsForSftp", TransferProtocol::sftp, "ssh access: yes", std::nullopt, true},
        ProtocolCase{"port22AloneIsSftp", TransferProtocol::sftp, "server files.example.com", 22, true},
        ProtocolCase{"noWordNoPort", TransferProtocol::sftp, "server files.example.com", std::nullopt, false},
        ProtocolCase{"plainFtpWord", TransferProtocol::ftp, "dostęp przez ftp: tak", std::nullopt, true},
        ProtocolCase{"tlsIsExplicit", TransferProtocol::ftpsExplicit, "ftp with tls/ssl", std::nullopt, true},
        ProtocolCase{"polishExplicit", TransferProtocol::ftpsExplicit, "szyfrowanie: jawne tls", std::nullopt,
                     true},
        ProtocolCase{"polishExplicitStem", TransferProtocol::ftpsExplicit, "szyfrowanie jawnego ftp",
                     std::nullopt, true},
        ProtocolCase{"polishImplicitIsNotExplicit", TransferProtocol::ftpsExplicit,
                     "szyfrowanie: niejawne, port 990", std::nullopt, false},
        ProtocolCase{"polishImplicit", TransferProtocol::ftpsImplicit, "szyfrowanie: niejawne", std::nullopt,
                     true},
        ProtocolCase{"implicitWord", TransferProtocol::ftpsImplicit, "implicit ftp over tls", std::nullopt,
                     true},
        ProtocolCase{"implicitUrl", TransferProtocol::ftpsImplicit, "ftps://files.example.com", std::nullopt,
                     true},
        ProtocolCase{"port990IsImplicit", TransferProtocol::ftpsImplicit, "files.example.com", 990, true},
        ProtocolCase{"explicitlyIsNoProtocolWord", TransferProtocol::ftpsExplicit, "explicitly allowed",
                     std::nullopt, false},
        ProtocolCase{"scpWord", TransferProtocol::scp, "copy with scp only", std::nullopt, true},
        ProtocolCase{"scpInsideAWord", TransferProtocol::scp, "see the scpx tool", std::nullopt, false}),
    [](const auto &info) { return info.param.name; });

TEST(ConnectionDraftTest, KeepsOnlyTheValuesTheMailHolds)
{
    // The password line has two spaces before the password and one after it, so " s3cret! " with
    // both its outer spaces occurs in the mail literally.
    const std::string mail = "Welcome!\n"
                             "Host: files.example.com, port 2222 (SFTP)\n"
                             "Login: Alice\n"
                             "Password:  s3cret! \n"
                             "Folder: /srv/www\n";
    // The other values carry stray spaces too, and the host is a whole URL, which shows which
    // fields are tidied before the search.
    const ConnectionDraft answer{.transferProtocol = TransferProtocol::sftp,
                                 .host = " sftp://files.example.com:2222 ",
                                 .port = 2222,
                                 .username = " Alice ",
                                 .password = " s3cret! ",
                                 .remotePath = "/srv/www ",
                                 .name = "Example files"};
    // The password alone keeps its outer spaces, since they may belong to it. The name stays
    // although the mail does not contain "Example files": it is a label for the user, not a fact
    // to be proved.
    const ConnectionDraft expected{.transferProtocol = TransferProtocol::sftp,
                                   .host = "files.example.com",
                                   .port = 2222,
                                   .username = "Alice",
                                   .password = " s3cret! ",
                                   .remotePath = "/srv/www",
                                   .name = "Example files"};
    EXPECT_EQ(answer.keepingValuesFoundIn(mail), expected);

    ConnectionDraft misread = answer;
    misread.username = "alice"; // letter case counts for a user name
    // One different character at the end is enough to lose the password; a near match does not
    // count.
    misread.password = "s3cret?";
    // The mail has only the beginning of this path, so the longer path is not proved by it.
    misread.remotePath = "/srv/www/html";
    // The name is not looked up in the mail, so its length is what limits it, and 61 characters
    // are too many.
    misread.name = std::string(61, 'n');
    misread.transferProtocol = TransferProtocol::ftp; // "SFTP" does not name plain FTP
    // Fields are judged one by one: five wrong values go, while the host and the port stay. Port
    // 2222 is kept even though the protocol beside it is dropped.
    EXPECT_EQ(misread.keepingValuesFoundIn(mail),
              (ConnectionDraft{.host = "files.example.com", .port = 2222}));

    // A user name with a space inside is refused even when the text holds it word for word.
    const ConnectionDraft spaced{.username = "Alice Smith"};
    EXPECT_FALSE(spaced.keepingValuesFoundIn("Login: Alice Smith").username);
    // The filter only takes values away. A rich mail adds nothing to a draft that was empty.
    EXPECT_TRUE(ConnectionDraft{}.keepingValuesFoundIn(mail).isEmpty());
    EXPECT_EQ((ConnectionDraft{.port = 0}).port, 0); // only the assistant's own reading drops a 0
}

TEST(ConnectionDraftTest, ProtocolSurvivesThroughItsPortOnlyWhenThePortDid)
{
    // Neither text below has a word for this protocol, so port 990 is its only support.
    const ConnectionDraft draft{.transferProtocol = TransferProtocol::ftpsImplicit, .port = 990};
    // Here 990 follows a colon and ends the text, so the port is kept and carries the protocol
    // with it.
    EXPECT_EQ(draft.keepingValuesFoundIn("server files.example.com:990").transferProtocol,
              TransferProtocol::ftpsImplicit);
    // In 9901 the digits 990 run on into another digit, so the port goes. The protocol must be
    // judged by the port that is left; judged by the draft's original 990 it would wrongly stay.
    EXPECT_FALSE(draft.keepingValuesFoundIn("server files.example.com:9901").transferProtocol);
}

// Makes a new random id on each call, so a test that compares ids has to hold on to one profile.
ConnectionProfile sampleProfile()
{
    // Port 2222 is not SFTP's standard 22, so a port that was reset instead of kept shows up. The
    // unencrypted consent is set although SFTP is encrypted, to show what apply does with it.
    return ConnectionProfile({.id = Uuid::random(),
                              .name = "Build host",
                              .endpoint = {"old.example.com", 2222, TransferProtocol::sftp},
                              .username = "old",
                              .authMethod = AuthMethod::agent,
                              .remotePath = "/old",
                              .acknowledgedUnencrypted = true});
}

TEST(ConnectionDraftApplyTest, FillsTheEndpointAndSignInButNeverReplacesAName)
{
    const ConnectionProfile profile = sampleProfile();

    // The draft has no protocol, so the profile's own port 2222 stays with the new host.
    const ConnectionProfile sameProtocol = ConnectionDraft{.host = "new.example.com"}.apply(profile);
    EXPECT_EQ(sameProtocol.endpoint, (Endpoint{"new.example.com", 2222, TransferProtocol::sftp}));
    EXPECT_EQ(sameProtocol.name, "Build host");
    EXPECT_EQ(sameProtocol.username, "old");
    EXPECT_EQ(sameProtocol.authMethod, AuthMethod::agent);
    EXPECT_FALSE(sameProtocol.acknowledgedUnencrypted); // consent to plain FTP means nothing for SFTP
    // The id carries over: apply gives back an edited form of the same profile, not a new one.
    EXPECT_EQ(sameProtocol.id(), profile.id());

    // A change of protocol without a port moves the port to the new protocol's standard one, here
    // from 2222 to 21, because the old number belonged to SFTP. The host is untouched as the draft
    // has none.
    const ConnectionProfile toFtp =
        ConnectionDraft{.transferProtocol = TransferProtocol::ftp, .username = "bob", .remotePath = "/www"}
            .apply(profile);
    EXPECT_EQ(toFtp.endpoint, (Endpoint{"old.example.com", 21, TransferProtocol::ftp}));
    EXPECT_EQ(toFtp.authMethod, AuthMethod::password); // no agent without SSH
    // The same starting profile gave false above for SFTP, so the result depends on the protocol
    // the profile ends up with.
    EXPECT_TRUE(toFtp.acknowledgedUnencrypted);
    EXPECT_EQ(toFtp.username, "bob");
    EXPECT_EQ(toFtp.remotePath, "/www");

    // Implicit FTPS has a standard port of its own, 990, unlike the explicit kind, which shares 21
    // with plain FTP.
    EXPECT_EQ(
        ConnectionDraft{.transferProtocol = TransferProtocol::ftpsImplicit}.apply(profile).endpoint.port,
        990);
    // A port in the draft wins over the standard port of the new protocol. The outer parentheses
    // keep the comma between the initializers from splitting the macro's arguments.
    EXPECT_EQ((ConnectionDraft{.transferProtocol = TransferProtocol::ftp, .port = 2121})
                  .apply(profile)
                  .endpoint.port,
              2121);

    // A password written in the text asks for password sign-in, except over a private key.
    EXPECT_EQ(ConnectionDraft{.password = "pw"}.apply(profile).authMethod, AuthMethod::password);
    // Only the sign-in method differs from the profile above, so the different result for the same
    // draft comes from the private key.
    ConnectionProfile keyProfile = profile;
    keyProfile.authMethod = AuthMethod::privateKey;
    EXPECT_EQ(ConnectionDraft{.password = "pw"}.apply(keyProfile).authMethod, AuthMethod::privateKey);
}

TEST(ConnectionDraftApplyTest, ABlankNameTakesTheDraftsNameOrElseItsHost)
{
    ConnectionProfile blank = sampleProfile();
    // Spaces alone count as blank, so this name may be replaced where "Build host" was kept.
    blank.name = "  ";
    EXPECT_EQ((ConnectionDraft{.host = "h.example.com", .name = "Shop"}).apply(blank).name, "Shop");
    EXPECT_EQ((ConnectionDraft{.host = "h.example.com"}).apply(blank).name, "h.example.com");
    // With neither a name nor a host to offer, the blank name is left as it was, spaces included.
    EXPECT_EQ(ConnectionDraft{}.apply(blank).name, "  ");
}

TEST(ConnectionDraftApplyTest, MakeProfileNeverCarriesThePassword)
{
    // Has no port and no name, so makeProfile must find both: the port from the protocol, the name
    // from the host.
    const ConnectionDraft draft{.transferProtocol = TransferProtocol::ftpsExplicit,
                                .host = "files.example.com",
                                .username = "alice",
                                .password = "pw-in-the-mail"};
    const ConnectionProfile made = draft.makeProfile();
    EXPECT_EQ(made.endpoint, (Endpoint{"files.example.com", 21, TransferProtocol::ftpsExplicit}));
    EXPECT_EQ(made.name, "files.example.com");
    EXPECT_EQ(made.authMethod, AuthMethod::password);
    // No credential is attached either, so a caller who wants to use the password has to take it
    // from the draft.
    EXPECT_FALSE(made.credentialRef);
    EXPECT_FALSE(made.acknowledgedUnencrypted);
    // Searching the whole serialised profile covers any field that reaches the JSON, not just
    // those named here. The password has no character that JSON escapes, so a leak would appear
    // exactly as written.
    EXPECT_EQ(nlohmann::json(made).dump().find("pw-in-the-mail"), std::string::npos);
    // Two calls on one draft give two ids. Keep the first result instead of calling again for the
    // same profile.
    EXPECT_NE(made.id(), draft.makeProfile().id());
}

// Each draft is checked against the lines of its own server, so a value proved for one host does
// not count for another.
TEST(ConnectionDraftServersTest, SplitsTheListByTheLinesOfEachServer)
{
    const std::string list = "Our servers\n"
                             "alpha.example.com - user alice, port 2201\n"
                             "notes: ask Bob first\n"
                             "beta.example.com - user bob\n"
                             "gamma.example.com and delta.example.com, user carol\n";
    // The order matters: the result follows this order, and a repeated entry is compared with
    // those already accepted.
    const std::vector<ConnectionDraft> answer{
        {.host = "alpha.example.com", .port = 2201, .username = "alice"},
        {.host = "beta.example.com", .port = 2201, .username = "alice"},  // alpha's values, copied over
        {.host = "Alpha.example.com", .port = 2201, .username = "alice"}, // the same server again
        {.username = "bob"},                                              // no host
        {.host = "epsilon.example.com"},                                  // not in the list
        {.host = "beta.example.com", .username = "bob"},
        {.host = "gamma.example.com", .username = "carol"},
        {.host = "delta.example.com", .username = "carol"},
    };
    // Alpha's 2201 and alice are not on beta's line, so the first beta keeps only its host. The
    // second beta has bob and therefore is not a duplicate, whereas "Alpha" with alpha's values
    // is, letter case aside. Gamma and delta share one line, so carol counts for both.
    const std::vector<ConnectionDraft> expected{
        {.host = "alpha.example.com", .port = 2201, .username = "alice"},
        {.host = "beta.example.com"},
        {.host = "beta.example.com", .username = "bob"},
        {.host = "gamma.example.com", .username = "carol"},
        {.host = "delta.example.com", .username = "carol"},
    };
    EXPECT_EQ(ConnectionDraft::keepingServersFoundIn(answer, list), expected);
}

TEST(ConnectionDraftServersTest, FindsAHostWhereItStandsAloneNotInsideAnEarlierName)
{
    // "files.example.co" first occurs inside "files.example.com" on the first line; its own line is the
    // second, and the user name there belongs to it.
    const std::string list = "files.example.com user anna\nfiles.example.co user piotr\n";
    // Both entries claim piotr, who stands only on the second line, and the hosts come in the
    // opposite order to the list.
    const std::vector<ConnectionDraft> answer{{.host = "files.example.co", .username = "piotr"},
                                              {.host = "files.example.com", .username = "piotr"}};
    // The .com host loses piotr because its own line names anna. The wrong name is removed, not
    // replaced by the right one.
    const std::vector<ConnectionDraft> expected{{.host = "files.example.co", .username = "piotr"},
                                                {.host = "files.example.com"}};
    EXPECT_EQ(ConnectionDraft::keepingServersFoundIn(answer, list), expected);
}

} // namespace
} // namespace corvane
