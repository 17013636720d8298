// The credential store's own rules, over a fake secret service that fails on demand.

#include <gtest/gtest.h>
#include <ostream>

#include "KeychainStore/KeychainCredentialStore.h"
#include "KeychainStore/KeychainError.h"
#include "TransferCore/TransferError.h"
#include "tests/support/CaughtError.h"

namespace corvane {
namespace {

// Exercises the credential store against an in-memory service, so no real keyring is needed and
// failures can be provoked at will. Tests call the store's save, read and remove methods, then
// look either at the error caught or at the items and add counter the fake exposes. Setting the
// fake's failing step, code and message before a call makes that step throw, and the parameterised
// suite uses this to check how each operation is named in the error. The fake is shared by pointer
// between the test and the store, so both see the same items.
enum class Step { lookup, update, add, remove };

// Keeps items in memory; fails the chosen step with the chosen code and message.
class FakeSecretService final : public SecretServiceClient {
public:
    std::optional<std::string> lookup(std::string_view service, std::string_view account) override
    {
        failIf(Step::lookup);
        const auto found = items.find(key(service, account));
        if (found == items.end())
            return std::nullopt;
        return found->second;
    }
    // Returns how many items changed, 0 or 1. A zero is the sign that there is nothing to update,
    // and a save then has to go on to add.
    int update(std::string_view service, std::string_view account, std::string_view secret) override
    {
        failIf(Step::update);
        const auto found = items.find(key(service, account));
        if (found == items.end())
            return 0;
        found->second = secret;
        return 1;
    }
    void add(std::string_view service, std::string_view account, std::string_view secret) override
    {
        // Checked before the counter and the map change, so adds counts only calls that stored
        // something.
        failIf(Step::add);
        ++adds;
        items[key(service, account)] = secret;
    }
    void remove(std::string_view service, std::string_view account) override
    {
        failIf(Step::remove);
        // Erasing a key that is not there does nothing, which lets a second removal of the same
        // reference pass.
        items.erase(key(service, account));
    }

    std::optional<Step> failing;
    std::int32_t code = 0;
    std::string message;
    std::map<std::string, std::string> items;
    int adds = 0;

private:
    static std::string key(std::string_view service, std::string_view account)
    {
        // The line feed keeps the two parts apart. Tests that seed items directly must spell the
        // key the same way.
        return std::string(service) + "\n" + std::string(account);
    }
    void failIf(Step step) const
    {
        // An empty optional equals no Step, so nothing fails until a test sets one.
        if (failing == step)
            throw SecretServiceFailure(code, message);
    }
};

class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    // Must stay above the store: members are built in declaration order, and the store takes this
    // pointer.
    std::shared_ptr<FakeSecretService> service = std::make_shared<FakeSecretService>();
    KeychainCredentialStore store{"app.corvane.credentials", service};
    CredentialRef ref{"profile-1"};
};

TEST_F(KeychainCredentialStoreTest, AMissingSecretIsAnAuthenticationFailure)
{
    const auto error = test::caught<TransferError>([&] { store.readSecret(ref); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::authentication);
    EXPECT_EQ(error->message(), "no saved secret for this profile");
    EXPECT_FALSE(error->protocolCode());
    EXPECT_FALSE(error->side());
}

TEST_F(KeychainCredentialStoreTest, BytesThatAreNoTextCannotBeRead)
{
    // The byte E9 opens a three-byte UTF-8 sequence, but the string ends there, so this is not
    // valid UTF-8.
    service->items["app.corvane.credentials\nprofile-1"] = "caf\xe9";
    const auto error = test::caught<TransferError>([&] { store.readSecret(ref); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::authentication);
    EXPECT_EQ(error->message(), "the saved secret could not be read");
}

TEST_F(KeychainCredentialStoreTest, SavingUpdatesAnExistingItemAndAddsOnlyWhenThereIsNone)
{
    store.saveSecret("first", ref);
    store.saveSecret("second", ref);
    // The first save finds nothing to update and adds; the second updates one item, so the count
    // stays at 1.
    EXPECT_EQ(service->adds, 1);
    EXPECT_EQ(store.readSecret(ref), "second");
    store.removeSecret(ref);
    store.removeSecret(ref);
    EXPECT_TRUE(service->items.empty());
}

struct FailureCase {
    const char *name;
    Step step;
    std::int32_t code;
    const char *message;
    const char *description;

    // The case name stands for the row in test listings.
    friend void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }
};

class KeychainFailureTest : public KeychainCredentialStoreTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KeychainFailureTest, ServiceFailuresNameTheOperation)
{
    const FailureCase &failure = GetParam();
    service->failing = failure.step;
    service->code = failure.code;
    service->message = failure.message;
    const auto error = test::caught<KeychainError>([&] {
        switch (failure.step) {
        case Step::lookup:
            store.readSecret(ref);
            break;
        // One save reaches both steps. With update failing it stops there; with add failing,
        // update first returns 0 because the map is empty, and add then throws.
        case Step::update:
        case Step::add:
            store.saveSecret("secret", ref);
            break;
        case Step::remove:
            store.removeSecret(ref);
            break;
        }
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), failure.description);
    EXPECT_EQ(error->status(), failure.code);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KeychainFailureTest,
    ::testing::Values(
        FailureCase{"read", Step::lookup, 2, "The collection is locked",
                    "reading a saved secret failed: The collection is locked"},
        FailureCase{"update", Step::update, 4, "Access denied",
                    "updating a saved secret failed: Access denied"},
        FailureCase{"add", Step::add, 5, "No such collection", "saving a secret failed: No such collection"},
        FailureCase{"remove", Step::remove, 9, "Timed out", "removing a saved secret failed: Timed out"},
        FailureCase{"noMessage", Step::remove, -25308, "",
                    "removing a saved secret failed: OSStatus -25308"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
