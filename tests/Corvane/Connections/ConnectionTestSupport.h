#pragma once

// The connection model against the real test servers, the real Secret Service and a real trust database,
// with a bot in the user's seat: it answers each question the broker puts up by a rule the test sets, and
// notes what was asked and about which server. Typed secrets are never printed.

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/SQLiteTrustStore.h"
#include "TransferCore/FileServiceProvider.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace corvane::test {

// The kind of a request, for readable expectations.
inline std::string requestKind(const InteractionRequest &request)
{
    static const char *const names[] = {"hostKey",     "password", "conflict",
                                        "unencrypted", "keyboard", "passphrase"};
    return names[request.index()];
}

// Answers every question the broker puts up, on the GUI thread, by `rule`.
class AnsweringBot {
public:
    using Rule = std::function<InteractionAnswer(const InteractionRequest &)>;

    explicit AnsweringBot(InteractionCenter &center) : center_(center)
    {
        QObject::connect(&center, &InteractionCenter::tokenChanged, &center, [this] {
            if (!center_.pending())
                return;
            asked.push_back(requestKind(*center_.pending()));
            labels.push_back(center_.pendingServer().value_or(QString()).toStdString());
            if (!answers)
                return;
            const InteractionAnswer reply = rule(*center_.pending());
            const std::int64_t token = center_.token();
            QTimer::singleShot(0, &center_, [this, reply, token] { center_.answer(reply, token); });
        });
    }

    Rule rule = [](const InteractionRequest &) { return InteractionAnswer{answer::Cancelled{}}; };
    // False leaves every question up until the test answers it.
    bool answers = true;
    std::vector<std::string> asked;
    std::vector<std::string> labels;

private:
    InteractionCenter &center_;
};

// A rule that accepts every host key for the run and types `password` (saved when `save`).
inline AnsweringBot::Rule acceptAndType(std::string password, bool save = false)
{
    return [password = std::move(password), save](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return answer::AcceptHostKeyOnce{};
        if (std::holds_alternative<interaction::Credentials>(request))
            return answer::Credentials{password, save};
        return answer::Cancelled{};
    };
}

// Waits, running the event loop, for `future`; its value (rethrows its error).
template <typename T> T awaited(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000)) << "the connect did not end";
    return future.result();
}

// The provider's service as a queue's run comes to have it: asked on a thread of its own, and asked again
// once a connect under way (ServiceNotReady) has ended, while the event loop turns here. Rethrows the failure
// the provider or the connect ended with.
inline std::shared_ptr<FileService> serviceOnWorker(FileServiceProvider &provider)
{
    using Answer = std::variant<std::shared_ptr<FileService>, ServiceNotReady>;
    for (;;) {
        auto task = std::async(std::launch::async, [&]() -> Answer {
            try {
                return provider.service({});
            } catch (const ServiceNotReady &notReady) {
                return notReady;
            }
        });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        Answer answer = task.get();
        if (auto *service = std::get_if<std::shared_ptr<FileService>>(&answer))
            return *service;
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto failure = std::make_shared<std::exception_ptr>();
        std::get<ServiceNotReady>(answer).whenReady([ended, failure](std::exception_ptr why) {
            *failure = why;
            *ended = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, 60000)) << "the connect did not end";
        if (*failure)
            std::rethrow_exception(*failure);
    }
}

// How many lines of the file at `path` hold `text`.
inline int linesHolding(const std::string &path, const std::string &text)
{
    std::ifstream file(path);
    int count = 0;
    for (std::string line; std::getline(file, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

// The secret saved under `account` as secret-tool finds it, or none.
inline std::optional<std::string> keychainLookup(const std::string &account)
{
    const CommandOutput output = runCommand(
        {"secret-tool", "lookup", "service", ConnectionModel::credentialService, "account", account});
    if (output.exitCode != 0)
        return std::nullopt;
    return output.standardOutput;
}

// A trust database at `path`, made and migrated as the application does.
inline std::shared_ptr<SQLiteTrustStore> trustDatabase(const std::filesystem::path &path)
{
    {
        SQLiteStateStore migrated(path);
    }
    return std::make_shared<SQLiteTrustStore>(path);
}

inline ConnectionProfile serverProfile(std::string name, Endpoint endpoint, std::string user,
                                       std::optional<CredentialRef> ref = std::nullopt,
                                       std::optional<Uuid> jump = std::nullopt)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = std::move(endpoint),
                              .username = std::move(user),
                              .credentialRef = std::move(ref),
                              .remotePath = "",
                              .jumpProfileID = jump});
}

// The model with its real stores and the bot. Tests that use the keychain call useKeychain() first.
class ConnectionModelTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (keychainUsed_)
            for (const CredentialRef &ref : savedRefs_)
                KeychainCredentialStore(ConnectionModel::credentialService).removeSecret(ref);
    }

    // Points the keychain at the test servers' Secret Service, or ends the test.
    bool useKeychain()
    {
        const auto address = testServerVariable("CORVANE_TEST_DBUS_ADDRESS");
        if (!address)
            return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        keychainUsed_ = true;
        return true;
    }

    // Removed from the keychain when the test ends.
    void cleanUpSecret(CredentialRef ref) { savedRefs_.push_back(std::move(ref)); }

    TestApplication application_;
    TempFolder folder_;
    std::shared_ptr<SQLiteTrustStore> trust_ = trustDatabase(folder_ / "trust.sqlite");
    InteractionCenter center_;
    AnsweringBot bot_{center_};
    ConnectionModel model_{trust_, center_};

private:
    bool keychainUsed_ = false;
    std::vector<CredentialRef> savedRefs_;
};

} // namespace corvane::test

#define CORVANE_REQUIRE_KEYCHAIN()                                                                           \
    if (!useKeychain()) {                                                                                    \
        if (::corvane::test::runningUnderCi())                                                               \
            GTEST_FAIL() << "the test servers' Secret Service is not set up";                                \
        GTEST_SKIP() << "the test servers' Secret Service is not set up";                                    \
    }
