// FTP and FTPS sign-in through the session coordinator, the road the connection model takes for every
// server: against vsftpd (a typed or saved password signs in, a refused one fails, none saved is a question,
// plain FTP not acknowledged is a question before anything is dialled) and against a server that accepts and
// never greets (the time-out).

#include "FTPAdapter/FTPConnector.h"
#include "TransferCore/Sessions/SessionCoordinator.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/TransferCore/Sessions/MemoryStores.h"
#include "tests/support/QuietPeer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// What the coordinator ends a connect with.
enum class Ends { signedIn, refused, askedForPassword, askedToAcknowledge };

// One row of the sign-in table. `portVariable` names the environment variable that holds the port,
// not the port itself, so each protocol can be pointed at its own listener. `password` says how
// the secret reaches the coordinator, and `ends` which outcome must come back.
struct FtpSignIn {
    const char *name;
    const char *portVariable;
    TransferProtocol protocol;
    enum class Password { typed, wrongTyped, saved, none } password;
    Ends ends;
};

class FtpSignInTest : public testing::TestWithParam<FtpSignIn> {
protected:
    // Shared with the coordinator, so a secret saved here after construction is found by the
    // connect. It must stay declared above `coordinator_`: members are initialised in declaration
    // order, and the coordinator is built from this pointer.
    std::shared_ptr<test::MemoryCredentialStore> credentials_ =
        std::make_shared<test::MemoryCredentialStore>();
    SessionCoordinator coordinator_{nullptr, std::make_shared<test::MemoryTrustStore>(), credentials_,
                                    std::make_shared<FTPConnector>()};
};

TEST_P(FtpSignInTest, EndsAsThePasswordAndTheProfileSay)
{
    const FtpSignIn row = GetParam();
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, row.portVariable);
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
    CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    const std::string password = test::passwordIn(passwordFile);
    ConnectionProfile profile({.id = Uuid::random(),
                               .name = "Files",
                               .endpoint = Endpoint{host, std::stoll(port), row.protocol},
                               .username = user,
                               .authMethod = AuthMethod::password,
                               .remotePath = "",
                               .caBundlePath = ca});
    // Left empty unless the row types a password, so the saved and none rows both connect without
    // one and differ only in what the profile and the store hold.
    std::optional<Credential> credential;
    switch (row.password) {
    case FtpSignIn::Password::typed:
        credential = credential::Password{password};
        break;
    case FtpSignIn::Password::wrongTyped:
        credential = credential::Password{"not the password"};
        break;
    case FtpSignIn::Password::saved:
        // The profile must carry the same reference the secret is stored under, and both must be
        // in place before `connect`. The random profile id keeps the reference unique to this run.
        profile.credentialRef = CredentialRef{"profile-" + profile.id().toString()};
        credentials_->saveSecret(password, *profile.credentialRef);
        break;
    case FtpSignIn::Password::none:
        // No typed credential, no reference in the profile and nothing in the store: the
        // coordinator has nothing to sign in with and must ask.
        break;
    }

    SessionOutcome outcome = coordinator_.connect(profile, credential);

    // `std::get_if` gives null when the outcome holds another alternative, so each case asserts on
    // the pointer before it reads through it.
    switch (row.ends) {
    case Ends::signedIn: {
        auto *connected = std::get_if<outcome::Connected>(&outcome);
        ASSERT_NE(connected, nullptr);
        // A listing after the connect shows that the service handed back is usable, as it needs a
        // data connection besides the signed-in control connection.
        EXPECT_NO_THROW(connected->service->listDirectory(connected->service->homeDirectory({}), {}));
        break;
    }
    case Ends::refused: {
        const auto *failed = std::get_if<outcome::Failed>(&outcome);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->error.category(), TransferErrorCategory::authentication) << failed->error.message();
        break;
    }
    case Ends::askedForPassword: {
        const auto *asked = std::get_if<outcome::NeedsInteraction>(&outcome);
        ASSERT_NE(asked, nullptr);
        // The question carries the user name of the profile, so comparing the whole request checks
        // the name as well as the kind of question.
        EXPECT_EQ(asked->request, InteractionRequest(interaction::Credentials{user}));
        break;
    }
    case Ends::askedToAcknowledge: {
        const auto *asked = std::get_if<outcome::NeedsInteraction>(&outcome);
        ASSERT_NE(asked, nullptr);
        // This row has a typed password, so the missing acknowledgement is what stops it, and the
        // question names the host.
        EXPECT_EQ(asked->request, InteractionRequest(interaction::ConfirmUnencrypted{host}));
        break;
    }
    }
}

using P = FtpSignIn::Password;
// The explicit port serves three rows that differ only in the password, which ties their different
// ends to the credential alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, FtpSignInTest,
    testing::Values(FtpSignIn{"ExplicitTyped", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                              TransferProtocol::ftpsExplicit, P::typed, Ends::signedIn},
                    FtpSignIn{"ImplicitSaved", "CORVANE_TEST_FTP_PORT_IMPLICIT",
                              TransferProtocol::ftpsImplicit, P::saved, Ends::signedIn},
                    FtpSignIn{"ExplicitRefused", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                              TransferProtocol::ftpsExplicit, P::wrongTyped, Ends::refused},
                    FtpSignIn{"NoneSaved", "CORVANE_TEST_FTP_PORT_EXPLICIT", TransferProtocol::ftpsExplicit,
                              P::none, Ends::askedForPassword},
                    FtpSignIn{"PlainNotAcknowledged", "CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp,
                              P::typed, Ends::askedToAcknowledge}),
    [](const testing::TestParamInfo<FtpSignIn> &info) { return std::string(info.param.name); });

// FTPS with a typed password leaves neither the plain FTP question nor the password question to
// ask, so the connect goes on to the server and has to wait there.
TEST(FtpSignInTimeOutTest, AServerThatNeverGreetsFailsTheConnectAtTheTimeOut)
{
    const test::QuietPeer peer;
    // A coordinator of its own, because the fixture's connector is built without time-outs. The
    // first value, 1 s, is the one the expected message names; the 5 s value must not show up in
    // it.
    SessionCoordinator coordinator(nullptr, std::make_shared<test::MemoryTrustStore>(),
                                   std::make_shared<test::MemoryCredentialStore>(),
                                   std::make_shared<FTPConnector>(FTPTimeouts{1s, 5s}));
    // No CA bundle is needed: explicit FTPS starts TLS only after the greeting, which never comes
    // here.
    const ConnectionProfile profile(
        {.id = Uuid::random(),
         .name = "Quiet server",
         .endpoint = Endpoint{"127.0.0.1", peer.port(), TransferProtocol::ftpsExplicit},
         .username = "tester",
         .authMethod = AuthMethod::password,
         .remotePath = ""});

    SessionOutcome outcome = coordinator.connect(profile, credential::Password{"secret"});

    const auto *failed = std::get_if<outcome::Failed>(&outcome);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.category(), TransferErrorCategory::timedOut) << failed->error.message();
    EXPECT_EQ(failed->error.message(), "the server 127.0.0.1 did not answer within 1 s");
}

} // namespace
} // namespace corvane
