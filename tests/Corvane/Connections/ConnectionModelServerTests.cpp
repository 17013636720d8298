// Connecting the test servers' sshd through the connection model, with a bot answering its questions.

#include "Corvane/Connections/ReconnectingProvider.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpFreezableRelay.h"

#include <future>

namespace corvane {
namespace {

using test::acceptAndType;
using test::awaited;

class ConnectionModelSSHTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_SSH_LOG");
        account_ = account;
        sshLog_ = log;
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
    }

    int signIns() const { return test::linesHolding(sshLog_, "Accepted password for"); }

    std::optional<test::SSHAccount> account_;
    std::string sshLog_;
    std::optional<ConnectionProfile> profile_;
};

// How the user answers the two questions of a first connect, and what must stay behind.
struct FirstConnect {
    const char *name;
    bool keyForGood;
    bool savePassword;
    bool remember;
    bool profileHasReference;
};

class FirstConnectTest : public ConnectionModelSSHTest, public testing::WithParamInterface<FirstConnect> {};

TEST_P(FirstConnectTest, HostKeyThenPasswordThenSignedIn)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const FirstConnect row = GetParam();
    CORVANE_REQUIRE_KEYCHAIN();
    if (row.profileHasReference)
        profile_->credentialRef = CredentialRef{"profile-test-" + Uuid::random().toString()};
    const CredentialRef expectedRef =
        profile_->credentialRef.value_or(CredentialRef{"profile-" + profile_->id().toString()});
    cleanUpSecret(expectedRef);

    std::vector<std::pair<Uuid, CredentialRef>> reported;
    model_.setOnCredentialSaved(
        [&](const Uuid &profile, const CredentialRef &ref) { reported.emplace_back(profile, ref); });
    bot_.rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return row.keyForGood ? InteractionAnswer{answer::AcceptHostKeyPermanently{}}
                                  : InteractionAnswer{answer::AcceptHostKeyOnce{}};
        return answer::Credentials{account_->password, row.savePassword};
    };

    const auto service = awaited(model_.connect(*profile_, std::nullopt, row.remember));

    ASSERT_NE(service, nullptr) << (model_.message() ? model_.message()->toStdString() : "no message");
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));
    EXPECT_EQ(bot_.labels[0], "Test server — 127.0.0.1");
    EXPECT_FALSE(service->listDirectory(service->homeDirectory({}), {}).empty());
    EXPECT_EQ(model_.connected().contains(profile_->id()), row.remember);
    EXPECT_TRUE(model_.connectingCount().empty());
    EXPECT_TRUE(model_.failures().empty());
    EXPECT_EQ(model_.message(), std::nullopt);

    const auto record = trust_->trustRecord(profile_->endpoint);
    EXPECT_EQ(record.has_value(), row.keyForGood);
    if (record) {
        EXPECT_TRUE(record->fingerprint.starts_with("SHA256:"));
    }

    const bool saved = row.savePassword && row.remember;
    const auto found = test::keychainLookup(expectedRef.rawValue);
    EXPECT_EQ(found.has_value(), saved);
    if (found) {
        EXPECT_TRUE(*found == account_->password) << "the saved secret differs from the typed one";
    }
    const bool reportedNewRef = saved && !row.profileHasReference;
    ASSERT_EQ(reported.size(), reportedNewRef ? 1u : 0u);
    if (reportedNewRef) {
        EXPECT_EQ(reported[0].first, profile_->id());
        EXPECT_EQ(reported[0].second, expectedRef);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstConnectTest,
    testing::Values(FirstConnect{"KeyForTheRunPasswordNotSaved", false, false, true, false},
                    FirstConnect{"KeyForGoodPasswordSavedUnderANewReference", true, true, true, false},
                    FirstConnect{"PasswordSavedUnderTheProfilesReference", false, true, true, true},
                    FirstConnect{"ConnectionTestKeepsNoServiceNorPassword", true, true, false, false}),
    [](const testing::TestParamInfo<FirstConnect> &info) { return std::string(info.param.name); });

// A keyboard-interactive connect: each round the user is asked ends an attempt, and the answer signs in on
// a new connection; what a person sees is one host key question, then the server's round.
struct KeyboardSignIn {
    const char *name;
    enum class Reply { right, wrong, cancel } reply;
    // The message the connect ends with, or none when it signs in; a message is the profile's failure too.
    std::optional<std::string> message;
};

class KeyboardSignInTest : public ConnectionModelSSHTest,
                           public testing::WithParamInterface<KeyboardSignIn> {};

TEST_P(KeyboardSignInTest, HostKeyThenTheServersRound)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const KeyboardSignIn &row = GetParam();
    profile_->authMethod = AuthMethod::keyboardInteractive;
    std::vector<std::string> prompts;
    bot_.rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        const auto *round = std::get_if<interaction::KeyboardInteractive>(&request);
        if (!round)
            return answer::AcceptHostKeyOnce{};
        for (const auto &prompt : round->challenge.prompts)
            prompts.push_back(prompt.text);
        switch (row.reply) {
        case KeyboardSignIn::Reply::right:
            return answer::KeyboardResponses{{account_->password}};
        case KeyboardSignIn::Reply::wrong:
            return answer::KeyboardResponses{{"not the password"}};
        case KeyboardSignIn::Reply::cancel:
            break;
        }
        return answer::Cancelled{};
    };

    const auto service = awaited(model_.service(*profile_));

    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "keyboard"}));
    EXPECT_EQ(prompts, std::vector<std::string>{"Password: "});
    EXPECT_TRUE(model_.connectingCount().empty());
    if (!row.message) {
        ASSERT_NE(service, nullptr) << model_.message().value_or(QString()).toStdString();
        EXPECT_FALSE(service->listDirectory(service->homeDirectory({}), {}).empty());
        EXPECT_EQ(model_.message(), std::nullopt);
        EXPECT_TRUE(model_.failures().empty());
        return;
    }
    EXPECT_EQ(service, nullptr);
    const std::string message = model_.message().value_or(QString()).toStdString();
    EXPECT_TRUE(message.starts_with(*row.message)) << message;
    ASSERT_TRUE(model_.failures().contains(profile_->id()));
    EXPECT_EQ(model_.failures().at(profile_->id()).category, TransferErrorCategory::authentication);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, KeyboardSignInTest,
    testing::Values(KeyboardSignIn{"RightAnswerSignsIn", KeyboardSignIn::Reply::right, std::nullopt},
                    KeyboardSignIn{"WrongAnswerIsTheServersRefusal", KeyboardSignIn::Reply::wrong,
                                   "Test server: "},
                    KeyboardSignIn{"CancelledRoundEndsTheSignIn", KeyboardSignIn::Reply::cancel,
                                   "Test server: sign-in was cancelled"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionModelSSHTest, RefusedPasswordEndsWithTheServersFailure)
{
    bot_.rule = acceptAndType("not the password");

    EXPECT_EQ(awaited(model_.service(*profile_)), nullptr);

    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"})) << "no question after a refusal";
    ASSERT_TRUE(model_.failures().contains(profile_->id()));
    const auto &failure = model_.failures().at(profile_->id());
    EXPECT_EQ(failure.category, TransferErrorCategory::authentication);
    EXPECT_TRUE(failure.message.startsWith("Test server: ")) << failure.message.toStdString();
    EXPECT_EQ(model_.message(), failure.message);
    EXPECT_TRUE(model_.connected().empty());
    EXPECT_TRUE(model_.connectingCount().empty());
}

// A saved password the server no longer takes: the refusal is said at once and the password asked for; the
// message goes again once the typed one signs in, and stays when the question is declined.
struct StalePassword {
    const char *name;
    bool typesTheRightOne;
};

class StalePasswordTest : public ConnectionModelSSHTest, public testing::WithParamInterface<StalePassword> {};

TEST_P(StalePasswordTest, ARefusedSavedPasswordIsSaidAndAskedFor)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    CORVANE_REQUIRE_KEYCHAIN();
    const CredentialRef ref{"profile-test-" + Uuid::random().toString()};
    cleanUpSecret(ref);
    KeychainCredentialStore(ConnectionModel::credentialService).saveSecret("an old password", ref);
    profile_->credentialRef = ref;
    std::vector<std::optional<QString>> said;
    QObject::connect(&model_, &ConnectionModel::messageChanged, &model_,
                     [&] { said.push_back(model_.message()); });
    bot_.rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return answer::AcceptHostKeyOnce{};
        if (!GetParam().typesTheRightOne)
            return answer::Cancelled{};
        return answer::Credentials{account_->password, false};
    };

    const auto service = awaited(model_.service(*profile_));

    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));
    ASSERT_FALSE(said.empty());
    ASSERT_TRUE(said.front().has_value());
    EXPECT_TRUE(said.front()->startsWith("Test server: ")) << said.front()->toStdString();
    EXPECT_EQ(service != nullptr, GetParam().typesTheRightOne);
    EXPECT_EQ(model_.message().has_value(), !GetParam().typesTheRightOne);
    EXPECT_TRUE(model_.connectingCount().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, StalePasswordTest,
                         testing::Values(StalePassword{"TheRightOneTyped", true},
                                         StalePassword{"QuestionDeclined", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The message of a failed connect tells a condition: once the same server connects (here, its port put
// right), it is withdrawn. A message about another server stays.
TEST_F(ConnectionModelSSHTest, AFailedConnectsMessageGoesOnceThatServerConnects)
{
    bot_.rule = acceptAndType(account_->password);
    ConnectionProfile down = *profile_;
    down.endpoint.port = test::closedPort();
    EXPECT_EQ(awaited(model_.service(down)), nullptr);
    const std::optional<QString> failed = model_.message();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith("Test server: ")) << failed->toStdString();

    ConnectionProfile other = test::serverProfile("Other server", account_->endpoint, account_->user);
    ASSERT_NE(awaited(model_.service(other)), nullptr);
    EXPECT_EQ(model_.message(), failed) << "another server's connect says nothing of this one";

    ASSERT_NE(awaited(model_.service(*profile_)), nullptr);
    EXPECT_EQ(model_.message(), std::nullopt);
}

// A key profile: a locked key with nothing saved is asked for before any attempt, a passphrase that does not
// unlock it is said and asked for again (three in all), a declined question ends quietly, and a key the
// server refuses is said in words of its own. What is said is the message line the window shows.
struct KeySignIn {
    const char *name;
    const char *keyVariable;
    std::vector<std::string> typed; // the answers, in turn; "right" is the passphrase; none left: Cancel
    std::vector<std::string> asked;
    bool signsIn;
    // The message line while the last passphrase question shows, and at the end ("" none; "{key}" is the
    // key file).
    std::string whileAsked;
    std::string atEnd;
};

class KeySignInTest : public ConnectionModelSSHTest, public testing::WithParamInterface<KeySignIn> {};

TEST_P(KeySignInTest, AsksForTheLockedKeysPassphraseAndSaysWhatFailed)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const KeySignIn &row = GetParam();
    CORVANE_REQUIRE_SERVER_VAR(key, row.keyVariable);
    CORVANE_REQUIRE_SERVER_VAR(passphraseFile, "CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE");
    profile_->authMethod = AuthMethod::privateKey;
    profile_->privateKeyPath = key;
    std::size_t answered = 0;
    std::optional<QString> saidAtLastQuestion;
    bot_.rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return answer::AcceptHostKeyOnce{};
        EXPECT_EQ(request, InteractionRequest(interaction::Passphrase{key}));
        saidAtLastQuestion = model_.message();
        if (answered == row.typed.size())
            return answer::Cancelled{};
        const std::string &typed = row.typed[answered++];
        return answer::Credentials{typed == "right" ? test::firstLineOf(passphraseFile) : typed, false};
    };

    const auto service = awaited(model_.service(*profile_));

    EXPECT_EQ(bot_.asked, row.asked);
    EXPECT_EQ(service != nullptr, row.signsIn);
    const auto words = [&](const std::string &text) {
        return QString::fromStdString(text).replace("{key}", QString::fromStdString(key));
    };
    EXPECT_EQ(saidAtLastQuestion.value_or(QString()), words(row.whileAsked));
    EXPECT_EQ(model_.message().value_or(QString()), words(row.atEnd));
    EXPECT_EQ(model_.failures().contains(profile_->id()), !row.atEnd.empty());
    EXPECT_TRUE(model_.connectingCount().empty());
}

const std::string notUnlocked =
    "Test server: the passphrase did not unlock the key {key}. Check the passphrase, then try again.";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySignInTest,
    testing::Values(
        KeySignIn{"LockedKeyAskedForThenSignedIn",
                  "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED",
                  {"right"},
                  {"hostKey", "passphrase"},
                  true,
                  "",
                  ""},
        KeySignIn{"WrongPassphraseSaidAndAskedAgain",
                  "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED",
                  {"not it", "right"},
                  {"hostKey", "passphrase", "passphrase"},
                  true,
                  notUnlocked,
                  ""},
        KeySignIn{"ThirdWrongPassphraseEndsIt",
                  "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED",
                  {"one", "two", "three"},
                  {"hostKey", "passphrase", "passphrase", "passphrase"},
                  false,
                  notUnlocked,
                  notUnlocked},
        KeySignIn{"CancelledQuestionEndsQuietly",
                  "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED",
                  {},
                  {"hostKey", "passphrase"},
                  false,
                  "",
                  ""},
        KeySignIn{"RefusedKeySaysSo",
                  "CORVANE_TEST_SSH_KEY_UNAUTHORIZED",
                  {},
                  {"hostKey"},
                  false,
                  "",
                  "Test server: the server did not accept the key {key}. Check that its public key is in "
                  "this user's ~/.ssh/authorized_keys on the server, or choose another key in the server's "
                  "settings."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionModelSSHTest, CancelledQuestionEndsSilentlyAndLiveServiceSaysSo)
{
    model_.setProfileLookup([](const Uuid &) { return std::nullopt; });

    EXPECT_EQ(awaited(model_.service(*profile_)), nullptr);
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_TRUE(model_.failures().empty());

    try {
        awaited(model_.liveService(*profile_));
        ADD_FAILURE() << "liveService gave a service after a cancelled question";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::authentication);
        EXPECT_EQ(error.message(), "could not reconnect to Test server");
    }
    // Only the host key was asked, twice: the sign-in never got as far as a password. (The sshd log cannot
    // show it: tests running side by side sign in to the same server.)
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "hostKey"}));
}

// A trust store that cannot store, so a key accepted for good is asked about again.
class ForgetfulTrustStore final : public TrustStore {
public:
    std::optional<TrustRecord> trustRecord(const Endpoint &) override { return std::nullopt; }
    void saveTrustRecord(const TrustRecord &) override { throw std::runtime_error("the disk is full"); }
};

TEST_F(ConnectionModelSSHTest, KeyThatCannotBeStoredEndsAfterThreeAttempts)
{
    ConnectionModel forgetful(std::make_shared<ForgetfulTrustStore>(), center_);
    bot_.rule = [](const InteractionRequest &) {
        return InteractionAnswer{answer::AcceptHostKeyPermanently{}};
    };

    EXPECT_EQ(awaited(forgetful.service(*profile_)), nullptr);

    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "hostKey", "hostKey"}));
    EXPECT_EQ(forgetful.message(), "Test server: could not sign in.");
    EXPECT_TRUE(forgetful.failures().empty());
}

TEST_F(ConnectionModelSSHTest, CallersWithoutCredentialShareOneSignIn)
{
    bot_.rule = acceptAndType(account_->password);
    const int before = signIns();

    auto first = model_.service(*profile_);
    auto second = model_.service(*profile_);
    EXPECT_EQ(model_.inFlight().size(), 1u);
    const auto service = awaited(first);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(awaited(second), service);
    EXPECT_TRUE(model_.inFlight().empty());
    // One connect asked once for each; a second one would have asked for the password again. The sshd log is
    // shared with tests that run beside this one, so it only shows that a sign-in happened.
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return signIns() > before; }, 5000));

    // The live one is handed out without a question or a connect.
    EXPECT_EQ(awaited(model_.liveService(*profile_)), service);
    EXPECT_EQ(bot_.asked.size(), 2u);
    EXPECT_TRUE(model_.connectingCount().empty());
}

TEST_F(ConnectionModelSSHTest, LiveServiceCallersJoiningOneConnectEachGetItsService)
{
    bot_.rule = acceptAndType(account_->password);
    auto first = model_.liveService(*profile_);
    auto second = model_.liveService(*profile_);
    auto third = model_.service(*profile_);
    const auto service = awaited(third);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(awaited(second), service);
    EXPECT_EQ(awaited(first), service) << "each joiner's future ends, not only the last one's";
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));
}

TEST_F(ConnectionModelSSHTest, CallWithCredentialConnectsBesideTheSharedOne)
{
    bot_.rule = acceptAndType(account_->password);
    auto shared = model_.service(*profile_);
    auto own = model_.service(*profile_, credential::Password{account_->password});
    ASSERT_NE(awaited(own), nullptr);
    ASSERT_NE(awaited(shared), nullptr);
    EXPECT_NE(awaited(own), awaited(shared));
    EXPECT_TRUE(model_.inFlight().empty());
}

TEST_F(ConnectionModelSSHTest, ProviderConnectsAgainAfterACutConnection)
{
    bot_.rule = acceptAndType(account_->password);
    test::FreezableRelay relay(static_cast<std::uint16_t>(account_->endpoint.port));
    ConnectionProfile relayed = *profile_;
    relayed.endpoint.port = relay.port();
    ReconnectingProvider provider(relayed, model_);
    const std::string home = "/";

    // The provider's caller waits on its own thread while the model works on this one.
    const auto onWorker = [](auto work) {
        auto task = std::async(std::launch::async, work);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return task.get();
    };
    const auto first = test::serviceOnWorker(provider);
    ASSERT_NE(first, nullptr);
    onWorker([&] { first->listDirectory(home, {}); });

    // The relay goes away with the connection; meanwhile the saved profile now names the server itself, and
    // the provider connects with the saved settings.
    relay.stop();
    ConnectionProfile saved = relayed;
    saved.endpoint = account_->endpoint;
    model_.setProfileLookup([&](const Uuid &) { return std::optional(saved); });
    const bool failed = onWorker([&] {
        try {
            first->listDirectory(home, {});
            return false;
        } catch (const TransferError &) {
            return true;
        }
    });
    ASSERT_TRUE(failed) << "the cut connection still answered";
    provider.invalidate(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_.connected().empty(); }, 5000));

    const auto second = test::serviceOnWorker(provider);
    onWorker([&] { second->listDirectory(home, {}); });
    EXPECT_NE(second, first);
    EXPECT_EQ(model_.connected().at(relayed.id()), second);
}

TEST_F(ConnectionModelSSHTest, ProviderHandsBackAConnectWaitingForAQuestionAndHearsItsEnd)
{
    // Nobody answers: the connect waits on its question while the provider's caller is let go at once.
    bot_.answers = false;
    ReconnectingProvider provider(*profile_, model_);
    auto task = std::async(std::launch::async, [&]() -> std::optional<ServiceNotReady> {
        try {
            provider.service({});
            return std::nullopt;
        } catch (const ServiceNotReady &notReady) {
            return notReady;
        }
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    const std::optional<ServiceNotReady> notReady = task.get();
    ASSERT_TRUE(notReady) << "a connect under way was handed back";
    EXPECT_TRUE(notReady->reason().starts_with("waiting for the connection to Test server"))
        << notReady->reason();

    std::optional<std::exception_ptr> ended;
    notReady->whenReady([&](std::exception_ptr failure) { ended = failure; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_.pending().has_value(); }, 30000));
    EXPECT_EQ(model_.connectingCount().at(profile_->id()), 1) << "the connect goes on";
    EXPECT_FALSE(ended) << "the wait ends with the connect";

    center_.answer(answer::Cancelled{}, center_.token());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 30000));
    ASSERT_TRUE(*ended) << "a declined question fails the connect";
    try {
        std::rethrow_exception(*ended);
    } catch (const TransferError &error) {
        EXPECT_NE(error.category(), TransferErrorCategory::cancelled) << error.message();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_.connectingCount().empty() && model_.inFlight().empty(); },
                                30000));
}

TEST_F(ConnectionModelSSHTest, ProviderAnswersAWorkerWhileTheGuiThreadIsBusy)
{
    bot_.rule = acceptAndType(account_->password);
    ReconnectingProvider provider(*profile_, model_);
    using Answer = std::variant<std::shared_ptr<FileService>, ServiceNotReady>;
    const auto ask = [&]() -> Answer {
        try {
            return provider.service({});
        } catch (const ServiceNotReady &notReady) {
            return notReady;
        }
    };
    // This thread is the GUI thread, and it turns no event loop while the worker asks: the worker is answered
    // all the same, at once.
    auto first = std::async(std::launch::async, ask);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the worker waited for the GUI thread";
    const Answer notConnected = first.get();
    ASSERT_TRUE(std::holds_alternative<ServiceNotReady>(notConnected)) << "nothing was connected yet";

    // The connect runs once the event loop turns, and its end comes to the worker as an event.
    std::optional<std::exception_ptr> ended;
    std::get<ServiceNotReady>(notConnected).whenReady([&](std::exception_ptr failure) { ended = failure; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 60000));
    ASSERT_FALSE(*ended) << "the connect failed";
    std::optional<std::exception_ptr> late;
    std::get<ServiceNotReady>(notConnected).whenReady([&](std::exception_ptr failure) { late = failure; });
    EXPECT_TRUE(late.has_value() && !*late) << "a wait that comes after the end is told at once";

    auto second = std::async(std::launch::async, ask);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the worker waited for the GUI thread";
    const Answer connected = second.get();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<FileService>>(connected));
    EXPECT_EQ(std::get<std::shared_ptr<FileService>>(connected), model_.connected().at(profile_->id()));
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));

    // A service the worker reports broken is not handed out again, even before the model has heard of it.
    const std::shared_ptr<FileService> broken = std::get<std::shared_ptr<FileService>>(connected);
    provider.invalidate(broken);
    auto third = std::async(std::launch::async, ask);
    ASSERT_EQ(third.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<ServiceNotReady>(third.get()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto live = model_.connected().find(profile_->id());
            return live != model_.connected().end() && live->second != broken;
        },
        60000))
        << "the model connected anew";
}

} // namespace
} // namespace corvane
