/*
 * Drives SessionCoordinator with a real SFTPConnector, while trusted keys and passwords live in
 * memory stores that the tests can fill and inspect. A connect ends in an outcome that is either a
 * signed-in service or a question; the test answers on the coordinator and calls connect again.
 * The answer has to reach the same coordinator and name the same endpoint, because the next
 * connect starts from the profile alone.
 */
#include "SFTPAdapter/SFTPConnector.h"
#include "TransferCore/Sessions/SessionCoordinator.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/TestServiceFactory.h"
#include "tests/TransferCore/Sessions/MemoryStores.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The coordinator driving the real connector against the test servers' sshd, as the connection model does:
// call, answer the question, call again.
class ServerSessionCoordinatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        // The profile holds a reference to the password, not the password. The same reference is
        // the key under which the secret is stored below, which is how the two are matched.
        profile_.emplace(ConnectionProfile::Fields{.id = Uuid::random(),
                                                   .name = "Test server",
                                                   .endpoint = account.endpoint,
                                                   .username = account.user,
                                                   .authMethod = AuthMethod::password,
                                                   .credentialRef = CredentialRef{"profile-test"},
                                                   .remotePath = ""});
        secrets_->secrets.insert_or_assign(CredentialRef{"profile-test"}, account.password);
    }

    // nullopt means that no credential was typed, so a password can come only from the store
    // through the profile's reference.
    SessionOutcome connect() { return coordinator_.connect(*profile_, std::nullopt); }

    // The host key the coordinator asks about, or none when it asked nothing.
    std::optional<interaction::ConfirmHostKey> hostKeyQuestion(const SessionOutcome &result)
    {
        // Both the outcome and the request inside it are variants. A finished sign-in and a
        // question about credentials alike give nullopt here.
        if (const auto *question = std::get_if<outcome::NeedsInteraction>(&result))
            if (const auto *hostKey = std::get_if<interaction::ConfirmHostKey>(&question->request))
                return *hostKey;
        return std::nullopt;
    }

    static void expectSignedIn(const SessionOutcome &result)
    {
        const auto *connected = std::get_if<outcome::Connected>(&result);
        // A fatal assertion leaves only this helper, not the calling test. It guards the
        // dereference on the next line.
        ASSERT_NE(connected, nullptr) << "the outcome is of case " << result.index();
        EXPECT_TRUE(std::static_pointer_cast<test::HeldConnectionService>(connected->service)->isSignedIn());
    }

    // Empty until SetUp has the account's endpoint and user name.
    std::optional<ConnectionProfile> profile_;
    // The stores are shared with the coordinator and must be declared before it, since its
    // initializer copies these pointers.
    std::shared_ptr<test::MemoryTrustStore> trust_ = std::make_shared<test::MemoryTrustStore>();
    std::shared_ptr<test::MemoryCredentialStore> secrets_ = std::make_shared<test::MemoryCredentialStore>();
    SessionCoordinator coordinator_{
        std::make_shared<SFTPConnector>(std::make_shared<test::TestServiceFactory>()), trust_, secrets_};
};

TEST_F(ServerSessionCoordinatorTest, UnknownKeyIsAskedAboutThenAcceptedForTheSession)
{
    const auto question = hostKeyQuestion(connect());
    ASSERT_TRUE(question.has_value());
    // The trust store starts empty in each test, so the key is unknown rather than changed.
    EXPECT_FALSE(question->isChanged);
    EXPECT_TRUE(question->fingerprint.starts_with("SHA256:"));

    coordinator_.acceptForSession(HostIdentity{question->fingerprint, question->algorithm},
                                  profile_->endpoint);
    // The same call that asked before must now go through: a repeated question would be another
    // outcome case and fail in expectSignedIn.
    expectSignedIn(connect());
    EXPECT_TRUE(trust_->records.empty()) << "a key accepted for the session is never stored";
}

TEST_F(ServerSessionCoordinatorTest, SavedKeySignsInWithoutAQuestion)
{
    const auto question = hostKeyQuestion(connect());
    ASSERT_TRUE(question.has_value());
    // Unlike acceptForSession, this takes a date, for the record it saves.
    coordinator_.trustHostKey(HostIdentity{question->fingerprint, question->algorithm}, profile_->endpoint,
                              currentDate());
    expectSignedIn(connect());
}

TEST_F(ServerSessionCoordinatorTest, ChangedKeyIsAskedAboutAndNothingIsSent)
{
    // A record for the same endpoint with a different fingerprint turns the server's real key into
    // a changed one.
    trust_->records.insert_or_assign(
        profile_->endpoint, TrustRecord{profile_->endpoint, "ssh-ed25519",
                                        "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", currentDate()});
    const SessionOutcome result = connect();
    const auto question = hostKeyQuestion(result);
    ASSERT_TRUE(question.has_value());
    EXPECT_TRUE(question->isChanged);
    // SetUp did store a password for this profile, so zero reads means it was left alone, not that
    // there was none to find.
    EXPECT_EQ(secrets_->reads, 0) << "no credential is looked up for a key that is not trusted";
}

TEST_F(ServerSessionCoordinatorTest, TypedPasswordSignsInAfterTheQuestion)
{
    // Copied out of the store because the account read in SetUp is a local there.
    const std::string password = secrets_->secrets.at(CredentialRef{"profile-test"});
    // Without a reference the coordinator cannot find the saved password, though it is still in
    // the store.
    profile_->credentialRef.reset();
    const auto question = hostKeyQuestion(connect());
    ASSERT_TRUE(question.has_value());
    coordinator_.acceptForSession(HostIdentity{question->fingerprint, question->algorithm},
                                  profile_->endpoint);

    // Three calls make up this sign-in: the first asks about the host key, this one about
    // credentials, and the last, given the password, connects.
    const SessionOutcome asked = connect();
    ASSERT_TRUE(std::holds_alternative<outcome::NeedsInteraction>(asked));
    EXPECT_TRUE(
        std::holds_alternative<interaction::Credentials>(std::get<outcome::NeedsInteraction>(asked).request));
    expectSignedIn(coordinator_.connect(*profile_, credential::Password{password}));
}

} // namespace
} // namespace corvane
