#include "TransferCore/Sessions/SessionCoordinator.h"
#include "tests/TransferCore/Sessions/KeyFileTexts.h"
#include "tests/TransferCore/Sessions/MemoryStores.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace corvane {
namespace {

const HostIdentity presentedKey{"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", "ssh-ed25519"};
const HostIdentity otherKey{"SHA256:ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs", "ssh-ed25519"};

class NullFileService : public FileService {
public:
    Capabilities capabilities() const override { return {}; }
    std::vector<RemoteEntry> listDirectory(const std::string &, std::stop_token) override { return {}; }
    RemoteEntry stat(const std::string &, std::stop_token) override { return {}; }
    void makeDirectory(const std::string &, std::stop_token) override {}
    void remove(const std::string &, std::stop_token) override {}
    void rename(const std::string &, const std::string &, std::stop_token) override {}
};

class NullShell : public InteractiveShell {
public:
    std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token) override { return std::nullopt; }
    void send(std::vector<std::uint8_t>) override {}
    void resize(int, int) override {}
    void close() override {}
};

// What a sign-in was asked for.
struct SignInCall {
    Endpoint endpoint;
    std::string username;
    Credential credential;
    HostIdentity expected;
    ConnectOptions options;
    std::optional<Endpoint> tunnelTarget;
    int columns = 0, rows = 0;
};

// A connector without network: it presents `presented` (or fails with `probeFailure`) and records sign-ins
// (or fails them with `signInFailure`).
class RecordingConnector : public virtual SessionConnector {
public:
    HostIdentity probe(const Endpoint &endpoint, ProbeRoute route, std::stop_token) override
    {
        probes.push_back({endpoint, route});
        if (probeFailure)
            std::rethrow_exception(probeFailure);
        return presented;
    }

    std::shared_ptr<FileService> authenticateExpecting(const Endpoint &endpoint, const std::string &username,
                                                       const Credential &credential,
                                                       const ConnectOptions &options,
                                                       const HostIdentity &expected, std::stop_token) override
    {
        record(SignInCall{endpoint, username, credential, expected, options, std::nullopt});
        return std::make_shared<NullFileService>();
    }

    std::vector<std::pair<Endpoint, ProbeRoute>> probes;
    std::vector<SignInCall> signIns;
    HostIdentity presented = presentedKey;
    std::exception_ptr probeFailure, signInFailure;

protected:
    void record(SignInCall call)
    {
        signIns.push_back(std::move(call));
        if (signInFailure)
            std::rethrow_exception(signInFailure);
    }
};

class FullConnector : public RecordingConnector, public TunnelingConnector, public ShellConnector {
public:
    void authenticateTunnelExpecting(const Endpoint &jump, const std::string &username,
                                     const Credential &credential, const Endpoint &target,
                                     const HostIdentity &expected, std::stop_token) override
    {
        record(SignInCall{jump, username, credential, expected, {}, target});
    }

    void closeTunnel(const Endpoint &target) override { closedTunnels.push_back(target); }

    std::shared_ptr<InteractiveShell> authenticateShellExpecting(const Endpoint &endpoint,
                                                                 const std::string &username,
                                                                 const Credential &credential, int columns,
                                                                 int rows, const HostIdentity &expected,
                                                                 std::stop_token) override
    {
        record(SignInCall{endpoint, username, credential, expected, {}, std::nullopt, columns, rows});
        return std::make_shared<NullShell>();
    }

    std::vector<Endpoint> closedTunnels;
};

ConnectionProfile profile(AuthMethod method = AuthMethod::password,
                          TransferProtocol protocol = TransferProtocol::sftp)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = "Build server",
                              .endpoint = Endpoint{"ssh.example", 22, protocol},
                              .username = "alice",
                              .authMethod = method,
                              .remotePath = "",
                              .environment = ServerEnvironment::development});
}

TrustRecord trusted(const HostIdentity &identity, const Endpoint &endpoint = profile().endpoint)
{
    return TrustRecord{endpoint, identity.keyType, identity.fingerprint,
                       dateFromWholeSecondsSince1970(1'700'000'000)};
}

template <typename Case, typename Outcome> const Case &as(const Outcome &outcome)
{
    static const Case none{};
    if (!std::holds_alternative<Case>(outcome)) {
        ADD_FAILURE() << "the outcome is of another case (index " << outcome.index() << ")";
        return none;
    }
    return std::get<Case>(outcome);
}

const outcome::Failed &failedOf(const auto &result)
{
    static const outcome::Failed none{TransferError(TransferErrorCategory::cancelled, std::nullopt, "")};
    if (!std::holds_alternative<outcome::Failed>(result)) {
        ADD_FAILURE() << "the outcome is of another case (index " << result.index() << ")";
        return none;
    }
    return std::get<outcome::Failed>(result);
}

void expectFailure(const auto &result, TransferErrorCategory category, const std::string &message)
{
    const TransferError &error = failedOf(result).error;
    EXPECT_EQ(error.category(), category);
    EXPECT_EQ(error.protocolCode(), std::nullopt);
    EXPECT_EQ(error.message(), message);
    EXPECT_EQ(error.side(), std::nullopt);
}

InteractionRequest requestOf(const auto &result)
{
    return as<outcome::NeedsInteraction>(result).request;
}

class SessionCoordinatorTest : public testing::Test {
protected:
    std::shared_ptr<FullConnector> connector_ = std::make_shared<FullConnector>();
    std::shared_ptr<test::MemoryTrustStore> trust_ = std::make_shared<test::MemoryTrustStore>();
    std::shared_ptr<test::MemoryCredentialStore> secrets_ = std::make_shared<test::MemoryCredentialStore>();
    SessionCoordinator coordinator_{connector_, trust_, secrets_};
    const Credential password_ = credential::Password{"typed"};
};

TEST_F(SessionCoordinatorTest, UnacknowledgedPlainFtpIsAskedAboutBeforeAnyProbe)
{
    ConnectionProfile ftp = profile(AuthMethod::password, TransferProtocol::ftp);
    EXPECT_EQ(requestOf(coordinator_.connect(ftp, password_)),
              InteractionRequest(interaction::ConfirmUnencrypted{"ssh.example"}));
    EXPECT_TRUE(connector_->probes.empty());

    // Acknowledged, it signs in through the password connector (none here), never through an SSH probe.
    ftp.acknowledgedUnencrypted = true;
    expectFailure(coordinator_.connect(ftp, password_), TransferErrorCategory::unsupportedOperation,
                  "this kind of server cannot be reached here");
    EXPECT_TRUE(connector_->probes.empty());
}

TEST_F(SessionCoordinatorTest, ProbeFailuresBecomeNetworkFailuresUnlessAlreadyTransferErrors)
{
    connector_->probeFailure = std::make_exception_ptr(std::runtime_error("the socket went away"));
    expectFailure(coordinator_.connect(profile(), password_), TransferErrorCategory::network,
                  "the socket went away");

    connector_->probeFailure = std::make_exception_ptr(
        TransferError(TransferErrorCategory::protocolFailure, "libssh2:-5", "SSH handshake: x"));
    const SessionOutcome result = coordinator_.connect(profile(), password_);
    const TransferError &error = failedOf(result).error;
    EXPECT_EQ(error.category(), TransferErrorCategory::protocolFailure);
    EXPECT_EQ(error.protocolCode(), "libssh2:-5");
    EXPECT_EQ(error.message(), "SSH handshake: x");
    EXPECT_TRUE(connector_->signIns.empty());
}

TEST_F(SessionCoordinatorTest, FirstContactAsksAndASessionAcceptanceThenProceedsWithoutTheStore)
{
    EXPECT_EQ(requestOf(coordinator_.connect(profile(), password_)),
              InteractionRequest(
                  interaction::ConfirmHostKey{presentedKey.fingerprint, presentedKey.keyType, false}));
    EXPECT_EQ(trust_->reads, 1);

    coordinator_.acceptForSession(presentedKey, profile().endpoint);
    as<outcome::Connected>(coordinator_.connect(profile(), password_));
    EXPECT_EQ(trust_->reads, 1);
    ASSERT_EQ(connector_->signIns.size(), 1u);
    EXPECT_EQ(connector_->signIns[0].expected, presentedKey);
}

TEST_F(SessionCoordinatorTest, SessionAcceptanceOfAnotherKeyLeavesTheDecisionToTheStore)
{
    coordinator_.acceptForSession(otherKey, profile().endpoint);
    trust_->records.insert_or_assign(profile().endpoint, trusted(presentedKey));
    as<outcome::Connected>(coordinator_.connect(profile(), password_));
    EXPECT_EQ(trust_->reads, 1);

    connector_->presented = HostIdentity{presentedKey.fingerprint, "ecdsa-sha2-nistp256"};
    coordinator_.acceptForSession(presentedKey, profile().endpoint);
    EXPECT_EQ(requestOf(coordinator_.connect(profile(), password_)),
              InteractionRequest(
                  interaction::ConfirmHostKey{presentedKey.fingerprint, "ecdsa-sha2-nistp256", true}))
        << "a stored key with the same fingerprint but another type has changed";
}

TEST_F(SessionCoordinatorTest, SessionAcceptancesAreKeyedByTheWholeEndpoint)
{
    coordinator_.acceptForSession(presentedKey, profile().endpoint);
    for (const ConnectionProfile &other : {profile(AuthMethod::password, TransferProtocol::scp), [] {
                                               ConnectionProfile byAddress = profile();
                                               byAddress.endpoint.host = "192.0.2.7";
                                               return byAddress;
                                           }()}) {
        EXPECT_TRUE(std::holds_alternative<outcome::NeedsInteraction>(coordinator_.connect(other, password_)))
            << other.endpoint.host;
    }
}

TEST_F(SessionCoordinatorTest, StoredKeyThatDiffersIsReportedAsChanged)
{
    trust_->records.insert_or_assign(profile().endpoint, trusted(otherKey));
    EXPECT_EQ(requestOf(coordinator_.connect(profile(), password_)),
              InteractionRequest(
                  interaction::ConfirmHostKey{presentedKey.fingerprint, presentedKey.keyType, true}));
    EXPECT_TRUE(connector_->signIns.empty());
}

TEST_F(SessionCoordinatorTest, UnreadableTrustStoreStopsTheConnect)
{
    trust_->failure = std::make_exception_ptr(std::runtime_error("disk I/O error"));
    expectFailure(coordinator_.connect(profile(), password_), TransferErrorCategory::trust,
                  "the list of trusted hosts could not be read, so ssh.example was not checked");
}

TEST_F(SessionCoordinatorTest, TrustedKeySignsInWithTheProfilesOptions)
{
    trust_->records.insert_or_assign(profile().endpoint, trusted(presentedKey));
    ConnectionProfile scp = profile(AuthMethod::password, TransferProtocol::scp);
    scp.allowsRemoteCommands = true;
    trust_->records.insert_or_assign(scp.endpoint, trusted(presentedKey, scp.endpoint));
    as<outcome::Connected>(coordinator_.connect(scp, password_));
    ASSERT_EQ(connector_->signIns.size(), 1u);
    EXPECT_EQ(connector_->signIns[0].endpoint, scp.endpoint);
    EXPECT_EQ(connector_->signIns[0].username, "alice");
    EXPECT_TRUE(connector_->signIns[0].options.allowsRemoteCommands);
    EXPECT_EQ(connector_->probes[0].second, ProbeRoute::direct);
}

TEST_F(SessionCoordinatorTest, SignInFailuresBecomeAuthenticationFailuresUnlessAlreadyTransferErrors)
{
    trust_->records.insert_or_assign(profile().endpoint, trusted(presentedKey));
    connector_->signInFailure = std::make_exception_ptr(std::runtime_error("no route"));
    expectFailure(coordinator_.connect(profile(), password_), TransferErrorCategory::authentication,
                  "no route");
    connector_->signInFailure =
        std::make_exception_ptr(TransferError(TransferErrorCategory::network, "libssh2:-43", "sign in: x"));
    EXPECT_EQ(failedOf(coordinator_.connect(profile(), password_)).error.category(),
              TransferErrorCategory::network);
}

// Credential resolution, with the host key trusted.
class CredentialResolutionTest : public SessionCoordinatorTest {
protected:
    void SetUp() override { trust_->records.insert_or_assign(profile().endpoint, trusted(presentedKey)); }

    const Credential &signedInWith()
    {
        EXPECT_EQ(connector_->signIns.size(), 1u);
        return connector_->signIns.back().credential;
    }

    const CredentialRef ref_{"profile-1"};
};

TEST_F(CredentialResolutionTest, PasswordIsAskedForWhenNoneIsSaved)
{
    const InteractionRequest askAlice = interaction::Credentials{"alice"};
    EXPECT_EQ(requestOf(coordinator_.connect(profile(), std::nullopt)), askAlice);
    ConnectionProfile withRef = profile();
    withRef.credentialRef = ref_;
    EXPECT_EQ(requestOf(coordinator_.connect(withRef, std::nullopt)), askAlice)
        << "the keychain item is missing";
    EXPECT_TRUE(connector_->signIns.empty());
}

TEST_F(CredentialResolutionTest, SavedPasswordSignsIn)
{
    secrets_->secrets.insert_or_assign(ref_, "s3cret");
    ConnectionProfile withRef = profile();
    withRef.credentialRef = ref_;
    as<outcome::Connected>(coordinator_.connect(withRef, std::nullopt));
    const auto *password = std::get_if<credential::Password>(&signedInWith());
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->password == "s3cret");
}

TEST_F(CredentialResolutionTest, UnreadableKeychainStopsWithItsDescription)
{
    secrets_->failure = std::make_exception_ptr(std::runtime_error("reading a saved secret failed: locked"));
    ConnectionProfile withRef = profile();
    withRef.credentialRef = ref_;
    expectFailure(coordinator_.connect(withRef, std::nullopt), TransferErrorCategory::authentication,
                  "the saved secret could not be read: reading a saved secret failed: locked");
}

TEST_F(CredentialResolutionTest, PrivateKeyNeedsAPath)
{
    expectFailure(coordinator_.connect(profile(AuthMethod::privateKey), std::nullopt),
                  TransferErrorCategory::authentication, "this profile has no private key selected");
}

// What a key profile's connect does with the key file and the saved passphrase.
struct KeyCase {
    const char *name;
    std::optional<std::string> cipher; // the key file's; none: there is no file
    enum class Saved { nothing, phrase, unreadable } saved;
    enum class Ends { signsInWithout, signsInWithPhrase, asksForThePassphrase, failsOnTheFile } ends;
    friend void PrintTo(const KeyCase &row, std::ostream *out) { *out << row.name; }
};

class KeyResolutionTest : public CredentialResolutionTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyResolutionTest, ReadsTheLockBeforeAnySignIn)
{
    using Saved = KeyCase::Saved;
    using Ends = KeyCase::Ends;
    const KeyCase &row = GetParam();
    const test::TempFolder folder;
    const std::string path = (folder / "id_work").string();
    if (row.cipher)
        std::ofstream(path) << test::opensshKeyText(*row.cipher);
    ConnectionProfile keyed = profile(AuthMethod::privateKey);
    keyed.privateKeyPath = path;
    keyed.credentialRef = ref_;
    if (row.saved == Saved::phrase)
        secrets_->secrets.insert_or_assign(ref_, "saved phrase");
    if (row.saved == Saved::unreadable)
        secrets_->failure =
            std::make_exception_ptr(std::runtime_error("reading a saved secret failed: locked"));

    const SessionOutcome result = coordinator_.connect(keyed, std::nullopt);
    switch (row.ends) {
    case Ends::signsInWithout:
    case Ends::signsInWithPhrase: {
        as<outcome::Connected>(result);
        const auto *key = std::get_if<credential::PrivateKey>(&signedInWith());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->path, path);
        EXPECT_EQ(key->passphrase, row.ends == Ends::signsInWithPhrase
                                       ? std::optional<std::string>("saved phrase")
                                       : std::nullopt);
        break;
    }
    case Ends::asksForThePassphrase:
        EXPECT_EQ(requestOf(result), InteractionRequest(interaction::Passphrase{path}));
        EXPECT_TRUE(connector_->signIns.empty());
        break;
    case Ends::failsOnTheFile:
        EXPECT_EQ(failedOf(result).error.cause(),
                  FailureCause::keyFile(FailureCause::Kind::keyFileMissing, path));
        EXPECT_TRUE(connector_->signIns.empty());
        break;
    }
    if (row.cipher == "none") {
        EXPECT_EQ(secrets_->reads, 0) << "an open key needs no passphrase";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyResolutionTest,
    testing::Values(KeyCase{"openKey", "none", KeyCase::Saved::phrase, KeyCase::Ends::signsInWithout},
                    KeyCase{"openKeyWithAnUnreadableKeychain", "none", KeyCase::Saved::unreadable,
                            KeyCase::Ends::signsInWithout},
                    KeyCase{"lockedKeyWithItsPassphrase", "aes256-ctr", KeyCase::Saved::phrase,
                            KeyCase::Ends::signsInWithPhrase},
                    KeyCase{"lockedKeyWithNothingSaved", "aes256-ctr", KeyCase::Saved::nothing,
                            KeyCase::Ends::asksForThePassphrase},
                    KeyCase{"lockedKeyWithAnUnreadableKeychain", "aes256-ctr", KeyCase::Saved::unreadable,
                            KeyCase::Ends::asksForThePassphrase},
                    KeyCase{"missingKeyFile", std::nullopt, KeyCase::Saved::phrase,
                            KeyCase::Ends::failsOnTheFile}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CredentialResolutionTest, KeyboardInteractiveNeedsTheCallersResponder)
{
    expectFailure(coordinator_.connect(profile(AuthMethod::keyboardInteractive), std::nullopt),
                  TransferErrorCategory::authentication,
                  "this server asks questions at sign-in, and nobody is here to answer them");
    as<outcome::Connected>(
        coordinator_.connect(profile(AuthMethod::keyboardInteractive), credential::KeyboardInteractive{}));
    EXPECT_TRUE(std::holds_alternative<credential::KeyboardInteractive>(signedInWith()));
}

TEST_F(CredentialResolutionTest, AgentNeverReadsTheCredentialStore)
{
    ConnectionProfile agent = profile(AuthMethod::agent);
    agent.credentialRef = ref_;
    as<outcome::Connected>(coordinator_.connect(agent, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<credential::Agent>(signedInWith()));
    EXPECT_EQ(secrets_->reads, 0);
}

TEST_F(CredentialResolutionTest, ShellOpensWithItsSizeAndNeedsAnSshProfile)
{
    as<outcome::ShellOpened>(coordinator_.openShell(profile(), 132, 43, password_));
    EXPECT_EQ(connector_->signIns.back().columns, 132);
    EXPECT_EQ(connector_->signIns.back().rows, 43);

    const std::size_t probes = connector_->probes.size();
    expectFailure(coordinator_.openShell(profile(AuthMethod::password, TransferProtocol::ftpsExplicit), 80,
                                         24, password_),
                  TransferErrorCategory::unsupportedOperation, "this kind of server has no terminal");
    EXPECT_EQ(connector_->probes.size(), probes);
}

TEST_F(CredentialResolutionTest, TunnelSignsInToTheJumpHostForTheTarget)
{
    const Endpoint target{"inner.example", 2222, TransferProtocol::sftp};
    as<outcome::TunnelReady>(coordinator_.openTunnel(profile(), target, password_));
    EXPECT_EQ(connector_->signIns.back().tunnelTarget, target);
    EXPECT_EQ(connector_->signIns.back().expected, presentedKey);

    coordinator_.closeTunnel(target);
    EXPECT_EQ(connector_->closedTunnels, std::vector<Endpoint>{target});
}

TEST_F(CredentialResolutionTest, QuestionsStopATunnelOrAShellLikeAConnect)
{
    EXPECT_EQ(requestOf(coordinator_.openTunnel(profile(), Endpoint{"inner", 22, TransferProtocol::sftp},
                                                std::nullopt)),
              InteractionRequest(interaction::Credentials{"alice"}));
    EXPECT_EQ(requestOf(coordinator_.openShell(profile(), 80, 24, std::nullopt)),
              InteractionRequest(interaction::Credentials{"alice"}));
}

TEST_F(SessionCoordinatorTest, ProfileBehindAJumpHostIsProbedThroughItsTunnel)
{
    ConnectionProfile behind = profile();
    behind.jumpProfileID = Uuid::random();
    coordinator_.connect(behind, password_);
    ASSERT_EQ(connector_->probes.size(), 1u);
    EXPECT_EQ(connector_->probes[0].second, ProbeRoute::throughTunnel);
}

TEST(SessionCoordinatorWithoutExtrasTest, ConnectorWithoutTunnelsOrShellsRefusesThem)
{
    auto connector = std::make_shared<RecordingConnector>();
    SessionCoordinator coordinator(connector, std::make_shared<test::MemoryTrustStore>(),
                                   std::make_shared<test::MemoryCredentialStore>());
    expectFailure(
        coordinator.openTunnel(profile(), Endpoint{"inner", 22, TransferProtocol::sftp}, std::nullopt),
        TransferErrorCategory::unsupportedOperation, "this connection type cannot go through a jump host");
    expectFailure(coordinator.openShell(profile(), 80, 24, std::nullopt),
                  TransferErrorCategory::unsupportedOperation, "this kind of server has no terminal");
    coordinator.closeTunnel(Endpoint{"inner", 22, TransferProtocol::sftp});
    EXPECT_TRUE(connector->probes.empty());
}

TEST_F(SessionCoordinatorTest, TrustedHostKeyIsSavedAndStoreErrorsPassThrough)
{
    const Date acceptedAt = dateFromWholeSecondsSince1970(1'750'000'000);
    coordinator_.trustHostKey(presentedKey, profile().endpoint, acceptedAt);
    EXPECT_EQ(trust_->records.at(profile().endpoint),
              (TrustRecord{profile().endpoint, presentedKey.keyType, presentedKey.fingerprint, acceptedAt}));

    trust_->failure = std::make_exception_ptr(std::runtime_error("database is locked"));
    EXPECT_THROW(coordinator_.trustHostKey(presentedKey, profile().endpoint, acceptedAt), std::runtime_error);
}

} // namespace
} // namespace corvane
