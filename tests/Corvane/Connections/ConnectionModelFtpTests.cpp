// FTP and FTPS sign-in through the connection model, against vsftpd and pyftpdlib.

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

namespace corvane {
namespace {

using test::awaited;

// Holds the account and certificate settings the FTP tests share. Ports are left to ftpProfile,
// because the tests differ in the server and the TLS mode they dial.
class ConnectionModelFtpTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
        CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
        CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
        CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
        // The macros declare locals of SetUp, so the values are copied to members for the helpers
        // and tests.
        host_ = host;
        user_ = user;
        // The variable names a file, and the password is its first line.
        password_ = test::firstLineOf(passwordFile);
        ca_ = ca;
    }

    ConnectionProfile ftpProfile(const char *portVariable, TransferProtocol protocol)
    {
        // An unset variable gives port 0 here.
        const auto port = test::testServerVariable(portVariable);
        ConnectionProfile profile =
            test::serverProfile("Files", Endpoint{host_, port ? std::stoll(*port) : 0, protocol}, user_);
        // Set for each protocol, though plain FTP has no certificate to check.
        profile.caBundlePath = ca_;
        return profile;
    }

    // Types the password whenever asked (saved when `save`).
    void typeWhenAsked(bool save = false)
    {
        // The answer does not depend on the kind of question, so tests check bot_.asked to learn
        // whether and what the model asked. The password is read when the question comes, not when
        // the rule is set.
        bot_.rule = [this, save](const InteractionRequest &) -> InteractionAnswer {
            return answer::Credentials{password_, save};
        };
    }

    std::string host_, user_, password_, ca_;
};

TEST_F(ConnectionModelFtpTest, PlainFtpNotAcknowledgedIsRefusedBeforeDialling)
{
    ConnectionProfile profile = ftpProfile("CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp);
    // The bot stands ready with the right password, so an empty list of questions shows that the
    // refusal came before the sign-in began.
    typeWhenAsked();

    EXPECT_EQ(awaited(model_.service(profile)), nullptr);
    EXPECT_EQ(model_.message(),
              "Files: confirm in this server's settings that you mean to use an unencrypted connection.");
    EXPECT_TRUE(bot_.asked.empty());

    // Nothing else changes between the two connects, so this flag alone decides.
    profile.acknowledgedUnencrypted = true;
    EXPECT_NE(awaited(model_.service(profile)), nullptr) << "acknowledged, the same server signs in";
}

// Where the password of an FTPS sign-in comes from.
enum class PasswordSource { asked, saved, typed };

// One row pairs a server, chosen by its port variable and TLS mode, with the way the password
// reaches the model.
struct FtpsSignIn {
    const char *name;
    const char *portVariable;
    TransferProtocol protocol;
    PasswordSource source;
};

class FtpsSignInTest : public ConnectionModelFtpTest, public testing::WithParamInterface<FtpsSignIn> {};

TEST_P(FtpsSignInTest, SignsInAndListsTheStartingFolder)
{
    const FtpsSignIn row = GetParam();
    ConnectionProfile profile = ftpProfile(row.portVariable, row.protocol);
    // Stays empty for the asked and saved rows, which leaves the model to find the password
    // itself.
    std::optional<Credential> credential;
    switch (row.source) {
    case PasswordSource::asked:
        typeWhenAsked();
        break;
    case PasswordSource::saved: {
        // Required inside this case, so the other rows do not depend on a keychain.
        CORVANE_REQUIRE_KEYCHAIN();
        // A random reference keeps runs side by side from sharing a secret.
        profile.credentialRef = CredentialRef{"profile-test-" + Uuid::random().toString()};
        cleanUpSecret(*profile.credentialRef);
        // Written under the model's own service name, because the model looks the secret up there.
        KeychainCredentialStore(ConnectionModel::credentialService)
            .saveSecret(password_, *profile.credentialRef);
        break;
    }
    case PasswordSource::typed:
        // Handed over with the call, so no rule is set for the bot and a question would show in
        // the count below.
        credential = credential::Password{password_};
        break;
    }

    const auto service = awaited(model_.service(profile, credential));

    ASSERT_NE(service, nullptr) << (model_.message() ? model_.message()->toStdString() : "no message");
    // FTP has no host key question, so the password is the only thing that can be asked: once in
    // the asked rows, not at all in the others.
    EXPECT_EQ(bot_.asked.size(), row.source == PasswordSource::asked ? 1u : 0u);
    // The service is kept under the profile's id even when the credential came with the call.
    EXPECT_EQ(model_.connected().at(profile.id()), service);
    EXPECT_TRUE(model_.failures().empty());
}

// The first three rows cover the three password sources and both TLS modes: explicit starts in
// clear text and upgrades, implicit speaks TLS from the first byte. The last repeats the asked
// explicit sign-in on another server port.
INSTANTIATE_TEST_SUITE_P(Servers, FtpsSignInTest,
                         testing::Values(FtpsSignIn{"ExplicitAsked", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                                                    TransferProtocol::ftpsExplicit, PasswordSource::asked},
                                         FtpsSignIn{"ImplicitSaved", "CORVANE_TEST_FTP_PORT_IMPLICIT",
                                                    TransferProtocol::ftpsImplicit, PasswordSource::saved},
                                         FtpsSignIn{"ImplicitTyped", "CORVANE_TEST_FTP_PORT_IMPLICIT",
                                                    TransferProtocol::ftpsImplicit, PasswordSource::typed},
                                         FtpsSignIn{"MlsdServerAsked", "CORVANE_TEST_FTP_MLSD_PORT",
                                                    TransferProtocol::ftpsExplicit, PasswordSource::asked}),
                         [](const testing::TestParamInfo<FtpsSignIn> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConnectionModelFtpTest, UnlistableStartFolderFailsTheSignIn)
{
    ConnectionProfile profile = ftpProfile("CORVANE_TEST_FTP_PORT_EXPLICIT", TransferProtocol::ftpsExplicit);
    // The password is right, so the sign-in can fail only when it lists this folder.
    profile.remotePath = "/no such folder";

    EXPECT_EQ(awaited(model_.service(profile, credential::Password{password_})), nullptr);

    ASSERT_TRUE(model_.failures().contains(profile.id()));
    const auto &failure = model_.failures().at(profile.id());
    // The listing's own failure (vsftpd answers 550 alike for missing and forbidden folders).
    EXPECT_NE(failure.category, TransferErrorCategory::authentication);
    EXPECT_TRUE(failure.message.contains("/no such folder")) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.startsWith("Files: "));
    EXPECT_EQ(model_.message(), failure.message);
    // No service is kept, although the server took the password.
    EXPECT_TRUE(model_.connected().empty());
}

TEST_F(ConnectionModelFtpTest, WrongTypedPasswordShowsAsTheListingsFailure)
{
    const ConnectionProfile profile =
        ftpProfile("CORVANE_TEST_FTP_MLSD_PORT", TransferProtocol::ftpsExplicit);
    // Would give the same wrong password again, so the count of one below shows that the model did
    // not ask a second time. A refused typed password ends the connect, while a refused saved one
    // leads to a question.
    bot_.rule = [](const InteractionRequest &) -> InteractionAnswer {
        return answer::Credentials{"not the password", false};
    };

    EXPECT_EQ(awaited(model_.service(profile)), nullptr);

    EXPECT_EQ(bot_.asked.size(), 1u) << "an FTP sign-in asks once";
    ASSERT_TRUE(model_.failures().contains(profile.id()));
    EXPECT_EQ(model_.failures().at(profile.id()).category, TransferErrorCategory::authentication);
}

TEST_F(ConnectionModelFtpTest, ARefusedSavedPasswordIsSaidAndAskedForOnTheSameRoadAsSsh)
{
    CORVANE_REQUIRE_KEYCHAIN();
    ConnectionProfile profile = ftpProfile("CORVANE_TEST_FTP_PORT_EXPLICIT", TransferProtocol::ftpsExplicit);
    profile.credentialRef = CredentialRef{"profile-test-" + Uuid::random().toString()};
    cleanUpSecret(*profile.credentialRef);
    KeychainCredentialStore(ConnectionModel::credentialService)
        .saveSecret("not the password", *profile.credentialRef);
    // Collects each message as it is said. The refusal is withdrawn once the typed password works,
    // so the final state alone could not show that it appeared.
    std::vector<QString> said;
    QObject::connect(&model_, &ConnectionModel::messageSaid,
                     [&] { said.push_back(model_.message().value_or("")); });
    typeWhenAsked();

    const auto service = awaited(model_.service(profile));

    ASSERT_NE(service, nullptr) << (model_.message() ? model_.message()->toStdString() : "no message");
    // The saved password is tried without a question; its refusal is said, then the typed one is
    // asked for and signs in.
    EXPECT_EQ(bot_.asked, std::vector<std::string>{"password"})
        << "asked once, after the saved one was refused";
    // Only the refusal counts as said; withdrawing it adds no second entry.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.front().startsWith("Files: ")) << said.front().toStdString();
    EXPECT_EQ(model_.message(), std::nullopt) << "the refusal's words leave once the typed password signs in";
    EXPECT_TRUE(model_.failures().empty());
}

} // namespace
} // namespace corvane
