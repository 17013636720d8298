/*
 * Signs in to the test servers' sshd over real connections and checks what a caller gets back: a
 * working service, or an error with an exact category, code, message and cause. The fixture reads
 * the account from the environment, and its connect() first probes the host identity, then
 * authenticates while expecting that same identity. The two parameterized suites hold functions
 * that build credentials, not credentials, because their tables are filled in before SetUp has
 * read the account. A row that needs an ssh-agent puts SSH_AUTH_SOCK into an optional owned by the
 * test body, which must outlive the sign-in.
 */
#include "SFTPAdapter/SFTPConnector.h"
#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/TestServiceFactory.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Gives the same answer to all prompts of a challenge, or cancels when built with nullopt. A test
// that keeps its own shared pointer to it can read afterwards what was asked.
class PasswordResponder : public KeyboardInteractiveResponder {
public:
    explicit PasswordResponder(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::vector<std::string>> respond(const KeyboardInteractiveChallenge &challenge) override
    {
        // One entry is added per challenge, holding the first prompt's text or an empty string if
        // there was none, so prompts.size() counts rounds, not prompts. It is recorded before the
        // cancel check, so a cancelled round counts too.
        prompts.push_back(challenge.prompts.empty() ? std::string() : challenge.prompts.front().text);
        if (!answer_)
            return std::nullopt;
        // The answer is repeated to match the prompts: two prompts and the answer "x" give {"x",
        // "x"}. A challenge without prompts gets an empty list, which differs from the nullopt
        // that cancels.
        return std::vector<std::string>(challenge.prompts.size(), *answer_);
    }
    std::vector<std::string> prompts;

private:
    std::optional<std::string> answer_;
};

// The main sshd of the test servers and its account.
struct Account : test::SSHAccount {
    // passphrase is the secret itself; ed25519, ecdsa and unauthorized are paths of private key
    // files, agent and wrongAgent are socket paths, and log is the path of the sshd's log. SetUp
    // fills these by position, and as all are strings, a changed order here would still compile
    // there.
    std::string passphrase, ed25519, ecdsa, unauthorized, agent, wrongAgent, log;
};

using MakeCredential = std::function<Credential(const Account &, std::optional<test::ScopedEnvironment> &)>;

class ServerSSHConnectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each of these macros introduces the local variable named by its first argument, which
        // the initializer of account_ below then uses.
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        CORVANE_REQUIRE_SERVER_VAR(ed25519, "CORVANE_TEST_SSH_KEY_ED25519");
        CORVANE_REQUIRE_SERVER_VAR(ecdsa, "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED");
        CORVANE_REQUIRE_SERVER_VAR(passphraseFile, "CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE");
        CORVANE_REQUIRE_SERVER_VAR(unauthorized, "CORVANE_TEST_SSH_KEY_UNAUTHORIZED");
        CORVANE_REQUIRE_SERVER_VAR(agent, "CORVANE_TEST_SSH_AGENT_SOCK");
        CORVANE_REQUIRE_SERVER_VAR(wrongAgent, "CORVANE_TEST_SSH_AGENT_WRONG_SOCK");
        CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_SSH_LOG");
        // The SSHAccount base comes first, then the strings in their declared order. Only the
        // passphrase is read out of its file here; the other values go in as the environment gives
        // them.
        account_ = Account{
            account, test::firstLineOf(passphraseFile), ed25519, ecdsa, unauthorized, agent, wrongAgent, log};
    }

    // Probes the server and signs in with `credential` on the probed connection.
    std::shared_ptr<test::HeldConnectionService> connect(const Credential &credential)
    {
        // The identity found here is what the sign-in is told to expect, so the two calls must
        // stay in this order and use the same endpoint. The cast below is unchecked and relies on
        // factory_ making HeldConnectionService objects.
        const HostIdentity identity = connector_.probe(account_.endpoint, ProbeRoute::direct);
        return std::static_pointer_cast<test::HeldConnectionService>(
            connector_.authenticateExpecting(account_.endpoint, account_.user, credential, {}, identity));
    }

    // Whether the sshd log gets a line holding `text` within a few seconds.
    bool logShows(const std::string &text) const
    {
        // The sshd is another process and may write its line after the client has moved on, so the
        // log is polled rather than read once.
        return test::eventually(
            [&] {
                // The file is opened afresh and searched from its start on each try. Lines of
                // earlier connections match as well, so the text should hold something particular
                // to this one, such as its port. A log that cannot be opened reads as empty and
                // looks like a missing line.
                std::ifstream file(account_.log);
                std::stringstream contents;
                contents << file.rdbuf();
                return contents.str().find(text) != std::string::npos;
            },
            10s, 50ms);
    }

    Account account_;
    // Must stay declared before connector_, whose initializer uses it. The fixture keeps its own
    // pointer so that tests can read the labels recorded during a sign-in.
    std::shared_ptr<test::TestServiceFactory> factory_ = std::make_shared<test::TestServiceFactory>();
    SFTPConnector connector_{factory_};
};

TEST_F(ServerSSHConnectorTest, ProbedFingerprintIsTheOneSshKeygenPrints)
{
    CORVANE_REQUIRE_SERVER_VAR(ed25519Pub, "CORVANE_TEST_SSH_HOST_KEY_ED25519_PUB");
    CORVANE_REQUIRE_SERVER_VAR(ecdsaPub, "CORVANE_TEST_SSH_HOST_KEY_ECDSA_PUB");
    const HostIdentity identity = connector_.probe(account_.endpoint, ProbeRoute::direct);
    // Any type other than ssh-ed25519 picks the ECDSA file, so the assertion below is what stops
    // an unexpected key type from being compared with the wrong file.
    const std::string pub = identity.keyType == "ssh-ed25519" ? ed25519Pub : ecdsaPub;
    ASSERT_TRUE(identity.keyType == "ssh-ed25519" || identity.keyType == "ecdsa-sha2-nistp256")
        << identity.keyType;

    const test::CommandOutput keygen = test::runCommand({"ssh-keygen", "-lf", pub, "-E", "sha256"});
    ASSERT_EQ(keygen.exitCode, 0);
    // ssh-keygen prints the key's size, its fingerprint, a comment and the type, as in "256
    // SHA256:... comment (ED25519)". The second field is therefore the one to compare, with its
    // "SHA256:" prefix.
    std::istringstream fields(keygen.standardOutput);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    EXPECT_EQ(identity.fingerprint, fingerprint);
}

// One way of signing in that must work. The name becomes the end of the test's name, so it has to
// be unique in the table and free of spaces and punctuation.
struct SignInCase {
    const char *name;
    MakeCredential credential;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const SignInCase &row, std::ostream *out) { *out << row.name; }
};

class ServerSSHSignInTest : public ServerSSHConnectorTest, public testing::WithParamInterface<SignInCase> {};

TEST_P(ServerSSHSignInTest, SignsInAndStartsSftp)
{
    // Stays empty except in the agent row, which puts its override of SSH_AUTH_SOCK here. Declared
    // in the test body, it is still in place when connect() runs; a local inside the credential
    // function would be gone by then.
    std::optional<test::ScopedEnvironment> environment;
    const auto service = connect(GetParam().credential(account_, environment));
    EXPECT_TRUE(service->isSignedIn());
    EXPECT_TRUE(service->homeDirectory({}).starts_with("/")) << "SFTP answers on the handed-over handle";
    // One label after a probe and a sign-in means that one service was made. This is an assertion
    // because the next line reads the first element.
    ASSERT_EQ(factory_->labels().size(), 1u);
    EXPECT_TRUE(factory_->labels()[0].starts_with("app.corvane.sftp." + account_.endpoint.host + "."));
}

// The full name of a test is built from the prefix, the suite and the row, for example
// Methods/ServerSSHSignInTest.SignsInAndStartsSftp/password.
INSTANTIATE_TEST_SUITE_P(
    Methods, ServerSSHSignInTest,
    testing::Values(SignInCase{"password",
                               [](const Account &a, auto &) { return credential::Password{a.password}; }},
                    SignInCase{"ed25519Key",
                               [](const Account &a, auto &) {
                                   return credential::PrivateKey{a.ed25519, std::nullopt};
                               }},
                    SignInCase{"ecdsaKeyWithPassphrase",
                               [](const Account &a, auto &) {
                                   return credential::PrivateKey{a.ecdsa, a.passphrase};
                               }},
                    SignInCase{"agent",
                               [](const Account &a, auto &environment) {
                                   // credential::Agent carries no socket path, so the environment
                                   // variable is what selects the agent.
                                   environment.emplace("SSH_AUTH_SOCK", a.agent);
                                   return credential::Agent{};
                               }},
                    SignInCase{"keyboardInteractive",
                               [](const Account &a, auto &) {
                                   return credential::KeyboardInteractive{
                                       std::make_shared<PasswordResponder>(a.password)};
                               }}),
    [](const auto &info) { return std::string(info.param.name); });

// One sign-in that must fail, with the error expected for it. Code and message are compared in
// full, so a change in libssh2's wording shows up here. A protocolCode of nullopt requires the
// error to carry no code, and a row that leaves out cause requires it to carry no cause.
struct RefusalCase {
    const char *name;
    MakeCredential credential;
    TransferErrorCategory category;
    std::optional<std::string> protocolCode;
    std::string message;
    std::optional<FailureCause::Kind> cause = std::nullopt; // for a key: which of its failures, naming it
    friend void PrintTo(const RefusalCase &row, std::ostream *out) { *out << row.name; }
};

// libssh2's words for a private-key file it could not read, unlocked or not.
const std::string unreadableKey =
    "sign in with a key: Unable to extract public key from private key file: Wrong "
    "passphrase or invalid/unrecognized private key file format";

// The path of a key file that is not there.
std::string missingKeyFile()
{
    return (std::filesystem::temp_directory_path() / "corvane-no-such-key").string();
}

// The key file a refusal's credential names.
std::string keyFileOf(const Credential &credential)
{
    // get_if gives null for the credentials that are not keys, and the path is then empty. The
    // refusal test asks for the path only in rows with a cause.
    const auto *key = std::get_if<credential::PrivateKey>(&credential);
    return key ? key->path : std::string();
}

class ServerSSHRefusalTest : public ServerSSHConnectorTest,
                             public testing::WithParamInterface<RefusalCase> {};

TEST_P(ServerSSHRefusalTest, RefusedSignInIsReportedAndClosesTheConnection)
{
    const RefusalCase &refusal = GetParam();
    std::optional<test::ScopedEnvironment> environment;
    // Kept in a variable because it is used twice: for the sign-in, and for the key path that the
    // expected cause must name.
    const Credential credential = refusal.credential(account_, environment);
    const TransferError error = test::errorOf([&] { connect(credential); });
    EXPECT_EQ(error.category(), refusal.category);
    EXPECT_EQ(error.protocolCode(), refusal.protocolCode);
    EXPECT_EQ(error.message(), refusal.message);
    // The expected cause joins the row's kind with the path from the credential, which is known
    // only at run time and so cannot stand in the table.
    const std::optional<FailureCause> cause =
        refusal.cause ? std::optional(FailureCause::keyFile(*refusal.cause, keyFileOf(credential)))
                      : std::nullopt;
    EXPECT_EQ(error.cause(), cause);
    // The account's user name must not appear anywhere in the message.
    EXPECT_EQ(error.message().find(account_.user), std::string::npos);
    // The second attempt uses the same connector_ as the refused one. Its probe is an argument of
    // the call, so it has finished before authentication begins.
    EXPECT_EQ(test::errorOf([&] {
                  connector_.authenticateExpecting(account_.endpoint, account_.user, credential::Agent{}, {},
                                                   connector_.probe(account_.endpoint, ProbeRoute::direct));
              }).category(),
              TransferErrorCategory::authentication)
        << "a new attempt starts from a new probe";
}

std::string missingAgentSocket()
{
    return (std::filesystem::temp_directory_path() / "corvane-no-such-agent.sock").string();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ServerSSHRefusalTest,
    testing::Values(
        RefusalCase{"wrongPassword",
                    [](const Account &, auto &) { return credential::Password{"not the password"}; },
                    TransferErrorCategory::authentication, "libssh2:-18",
                    "sign in: Authentication failed (username/password)"},
        RefusalCase{"unauthorizedKey",
                    [](const Account &a, auto &) {
                        // The file itself can be read and used here; the refusal comes from the
                        // server, hence keyRefused rather than one of the file causes.
                        return credential::PrivateKey{a.unauthorized, std::nullopt};
                    },
                    TransferErrorCategory::authentication, "libssh2:-18",
                    "sign in with a key: Username/PublicKey combination invalid",
                    FailureCause::Kind::keyRefused},
        RefusalCase{"wrongPassphrase",
                    [](const Account &a, auto &) {
                        return credential::PrivateKey{a.ecdsa, "not the passphrase"};
                    },
                    // A locked key goes without its .pub file, so the passphrase is tried before the server
                    // is asked anything.
                    TransferErrorCategory::authentication, "libssh2:-16", unreadableKey,
                    FailureCause::Kind::passphraseRejected},
        RefusalCase{"lockedKeyWithoutPassphrase",
                    [](const Account &a, auto &) {
                        // A missing passphrase is reported exactly like a wrong one: same code,
                        // message and cause as the row above.
                        return credential::PrivateKey{a.ecdsa, std::nullopt};
                    },
                    TransferErrorCategory::authentication, "libssh2:-16", unreadableKey,
                    FailureCause::Kind::passphraseRejected},
        RefusalCase{"missingKeyFile",
                    [](const Account &, auto &) {
                        return credential::PrivateKey{missingKeyFile(), std::nullopt};
                    },
                    TransferErrorCategory::authentication, std::nullopt,
                    "read the key file: No such file or directory", FailureCause::Kind::keyFileMissing},
        RefusalCase{"publicKeyGivenAsThePrivateOne",
                    [](const Account &a, auto &) {
                        // Code and message equal those of the two locked-key rows, so the cause
                        // alone tells a wrong kind of file from a wrong passphrase. The .pub file
                        // has to exist beside the key, or this would be the missing-file case.
                        return credential::PrivateKey{a.ed25519 + ".pub", std::nullopt};
                    },
                    TransferErrorCategory::authentication, "libssh2:-16", unreadableKey,
                    FailureCause::Kind::keyFileUnusable},
        RefusalCase{
            "keyFileThatIsAFolder",
            [](const Account &, auto &) {
                // The temporary folder exists, so this failure comes from reading and not from a
                // missing path, and it has a cause of its own.
                return credential::PrivateKey{std::filesystem::temp_directory_path().string(), std::nullopt};
            },
            TransferErrorCategory::authentication, std::nullopt, "read the key file: Is a directory",
            FailureCause::Kind::keyFileUnreadable},
        RefusalCase{"agentWithOnlyUnauthorizedKeys",
                    [](const Account &a, auto &environment) {
                        // The expected message speaks of "the one key", so the agent behind this
                        // socket has to hold exactly one.
                        environment.emplace("SSH_AUTH_SOCK", a.wrongAgent);
                        return credential::Agent{};
                    },
                    TransferErrorCategory::authentication, std::nullopt,
                    "the server did not accept the one key in the ssh-agent"},
        RefusalCase{"noAgent",
                    [](const Account &, auto &environment) {
                        // The variable is pointed at a path without a socket, so an agent already
                        // running for whoever starts the tests is not used.
                        environment.emplace("SSH_AUTH_SOCK", missingAgentSocket());
                        return credential::Agent{};
                    },
                    TransferErrorCategory::authentication, std::nullopt,
                    "no ssh-agent could be reached (is SSH_AUTH_SOCK set, and is an agent running?)"},
        RefusalCase{"wrongKeyboardInteractiveAnswer",
                    [](const Account &, auto &) {
                        return credential::KeyboardInteractive{std::make_shared<PasswordResponder>("not it")};
                    },
                    TransferErrorCategory::authentication, "libssh2:-18",
                    "sign in with keyboard-interactive: Authentication failed (keyboard-interactive)"},
        RefusalCase{"cancelledKeyboardInteractive",
                    [](const Account &, auto &) {
                        // Built without an answer, the responder returns nullopt, which must
                        // surface as a cancelled sign-in and not as a refusal by the server.
                        return credential::KeyboardInteractive{
                            std::make_shared<PasswordResponder>(std::nullopt)};
                    },
                    TransferErrorCategory::authentication, std::nullopt, "sign-in was cancelled"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerSSHConnectorTest, EmptyAgentSaysSo)
{
    // Declared before the agent, so it is destroyed after it and the socket's folder outlasts the
    // ChildProcess object.
    test::TempFolder folder;
    const std::string socket = (folder / "agent.sock").string();
    // -D keeps ssh-agent in the foreground, so the child is the agent itself and not a parent that
    // forks and exits. -a fixes the socket's path, which the test then needs no parsing to know.
    test::ChildProcess agent({"ssh-agent", "-D", "-a", socket});
    // ssh-agent prints its first line once its socket is listening, so waiting for that line keeps
    // the sign-in from coming too early.
    ASSERT_TRUE(agent.readLine().has_value()) << "ssh-agent did not start";
    test::ScopedEnvironment environment("SSH_AUTH_SOCK", socket);
    const TransferError error = test::errorOf([&] { connect(credential::Agent{}); });
    EXPECT_EQ(error.category(), TransferErrorCategory::authentication);
    EXPECT_EQ(error.message(), "the ssh-agent holds no keys");
}

TEST_F(ServerSSHConnectorTest, KeyPathStartingWithTildeIsReadFromTheHomeFolder)
{
    test::TempFolder home;
    // The key is copied without its .pub file, so this sign-in also shows that the private file is
    // enough on its own.
    std::filesystem::copy_file(account_.ed25519, home / "only-private-key");
    test::ScopedEnvironment environment("HOME", home.path().string());
    EXPECT_TRUE(connect(credential::PrivateKey{"~/only-private-key", std::nullopt})->isSignedIn());
}

TEST_F(ServerSSHConnectorTest, KeyboardInteractivePromptsReachTheResponderCleaned)
{
    auto responder = std::make_shared<PasswordResponder>(account_.password);
    connect(credential::KeyboardInteractive{responder});
    // The size is checked first because the next line reads the first entry. One entry means the
    // responder was called once in the whole sign-in.
    ASSERT_EQ(responder->prompts.size(), 1u);
    EXPECT_EQ(responder->prompts[0], "Password: ");
}

TEST_F(ServerSSHConnectorTest, ClosedConnectionSaysDoneToTheServer)
{
    auto service = connect(credential::Password{account_.password});
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The local port has to be read while the service still holds the socket; after the reset
    // below there is nothing left to ask. It identifies this connection in a log shared with
    // others.
    ASSERT_EQ(::getsockname(service->connection().socket(), reinterpret_cast<sockaddr *>(&local), &length),
              0);
    service.reset();
    // sin_port is in network byte order, hence ntohs. For the local port 40512 the text searched
    // for is "port 40512:11: done".
    EXPECT_TRUE(logShows("port " + std::to_string(ntohs(local.sin_port)) + ":11: done"));
}

} // namespace
} // namespace corvane
