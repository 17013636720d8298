// The credential store against the real Secret Service that scripts/test-servers.sh starts on a private
// session bus, cross-checked with the standard secret-tool.

#include <cstdio>
#include <cstdlib>

#include <glib.h>
#include <gtest/gtest.h>

#include "KeychainStore/KeychainCredentialStore.h"
#include "KeychainStore/KeychainError.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/Uuid.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

namespace corvane {
namespace {

constexpr const char *service = "app.corvane.credentials";

// secret-tool's view of the item, or none when it finds none.
std::optional<std::string> lookedUp(const std::string &serviceName, const std::string &account)
{
    const test::CommandOutput output =
        test::runCommand({"secret-tool", "lookup", "service", serviceName, "account", account});
    if (output.exitCode != 0)
        return std::nullopt;
    return output.standardOutput;
}

// How many items secret-tool finds with both attributes.
int itemCount(const std::string &account)
{
    const test::CommandOutput output =
        test::runCommand({"secret-tool", "search", "--all", "service", service, "account", account});
    int count = 0;
    for (std::size_t at = 0; (at = output.standardOutput.find("\nsecret = ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// A main context made the thread's default for the object's life and never run, as Qt's event dispatcher
// gives each thread of a pool.
class UnrunMainContext {
public:
    UnrunMainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~UnrunMainContext()
    {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    UnrunMainContext(const UnrunMainContext &) = delete;
    UnrunMainContext &operator=(const UnrunMainContext &) = delete;

    bool holdsWork() const { return g_main_context_pending(context_); }

private:
    GMainContext *context_;
};

class ServerKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SERVER_VAR(address, "CORVANE_TEST_DBUS_ADDRESS");
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override
    {
        if (!IsSkipped() && !HasFatalFailure())
            store.removeSecret(ref);
    }

    KeychainCredentialStore store{service};
    CredentialRef ref{"profile-" + Uuid::random().toString()};
};

TEST_F(ServerKeychainTest, ASavedSecretIsOneItemUnderServiceAndAccount)
{
    store.saveSecret("correct horse ✓", ref);
    EXPECT_EQ(lookedUp(service, ref.rawValue), "correct horse ✓");
    EXPECT_EQ(store.readSecret(ref), "correct horse ✓");

    store.saveSecret("battery staple", ref);
    EXPECT_EQ(itemCount(ref.rawValue), 1);
    EXPECT_EQ(lookedUp(service, ref.rawValue), "battery staple");

    store.removeSecret(ref);
    EXPECT_EQ(lookedUp(service, ref.rawValue), std::nullopt);
    store.removeSecret(ref);
}

TEST_F(ServerKeychainTest, AReferenceNeverSavedIsAMissingSecret)
{
    const auto error = test::caught<TransferError>([&] { store.readSecret(ref); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::authentication);
    EXPECT_EQ(error->message(), "no saved secret for this profile");
}

TEST_F(ServerKeychainTest, AnItemAnotherToolMadeIsReadAndUpdatedInPlace)
{
    const auto stored = test::runCommand(
        {"secret-tool", "store", "--label", "made elsewhere", "service", service, "account", ref.rawValue},
        "from secret-tool");
    ASSERT_EQ(stored.exitCode, 0);
    EXPECT_EQ(store.readSecret(ref), "from secret-tool");
    store.saveSecret("from Corvane", ref);
    EXPECT_EQ(itemCount(ref.rawValue), 1);
    EXPECT_EQ(lookedUp(service, ref.rawValue), "from Corvane");
}

// GLib releases what a D-Bus proxy subscribed with from the main context the proxy was made in. Work left in
// a context nobody runs is lost with it (LeakSanitizer saw the proxies' 8-byte blocks go when a pool thread
// of the application ended), so no call may leave any in its caller's.
TEST_F(ServerKeychainTest, NoCallLeavesWorkInTheCallersMainContext)
{
    const UnrunMainContext context;
    store.saveSecret("first", ref);
    EXPECT_FALSE(context.holdsWork()) << "after adding";
    store.saveSecret("second", ref);
    EXPECT_FALSE(context.holdsWork()) << "after updating the item found";
    EXPECT_EQ(store.readSecret(ref), "second");
    EXPECT_FALSE(context.holdsWork()) << "after reading";
    store.removeSecret(ref);
    EXPECT_FALSE(context.holdsWork()) << "after removing";
}

TEST_F(ServerKeychainTest, BytesThatAreNoTextCannotBeRead)
{
    const auto stored = test::runCommand(
        {"secret-tool", "store", "--label", "binary", "service", service, "account", ref.rawValue},
        "caf\xe9");
    ASSERT_EQ(stored.exitCode, 0);
    const auto error = test::caught<TransferError>([&] { store.readSecret(ref); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "the saved secret could not be read");
}

TEST_F(ServerKeychainTest, ItemsOfAnotherServiceNameAreInvisible)
{
    KeychainCredentialStore other("app.corvane.other");
    other.saveSecret("theirs", ref);
    EXPECT_THROW(store.readSecret(ref), TransferError);
    EXPECT_EQ(lookedUp("app.corvane.other", ref.rawValue), "theirs");
    other.removeSecret(ref);
}

// Without a Secret Service there is nowhere to keep a secret: every call fails and says why. Runs in a child
// process of its own, because the session bus connection is made once per process.
TEST(KeychainWithoutServiceTest, EveryCallFailsClearly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempFolder folder;
    const std::string address = "unix:path=" + (folder / "no-bus").string();
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            KeychainCredentialStore store(service);
            const CredentialRef ref{"profile-none"};
            int failures = 0;
            const auto expectFailure = [&](auto &&call, const std::string &operation) {
                try {
                    call();
                } catch (const KeychainError &error) {
                    std::fprintf(stderr, "%s\n", error.what());
                    const std::string expected =
                        operation + " failed: no Secret Service answered on the session bus (";
                    if (error.description().rfind(expected, 0) == 0)
                        ++failures;
                }
            };
            expectFailure([&] { store.readSecret(ref); }, "reading a saved secret");
            expectFailure([&] { store.saveSecret("never stored", ref); }, "updating a saved secret");
            expectFailure([&] { store.removeSecret(ref); }, "removing a saved secret");
            std::exit(failures == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "removing a saved secret failed: no Secret Service answered");
}

} // namespace
} // namespace corvane
