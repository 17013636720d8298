// Transfers over SFTP as a person runs them, through the application model, on a slow link: a relay of the
// test's own passes a few MB/s each way between the model and the test sshd. Each route stops a transfer
// partway (a pause, a quit, a kill -9 of a child running the application model, a dropped connection) and
// continues it: the partial file never falls below what was confirmed at the stop, and no more than the rest,
// one checkpoint's worth and the protocol's own bytes cross the link again. Stopping a transfer leaves the
// pane that shows the same server browsable. A pane whose connection is lost says so when the link drops, and
// lists again on a new connection at Try again; when a transfer on the same connection is paused or cancelled
// mid-file, every pane on that server lists again by itself (on a new connection when the stop ended theirs),
// a cancelled upload's partial file goes (and leaves the pane's listing unasked), and Resume continues at
// once. Each test runs the application in a private home.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneBanners.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Queue/TransfersController.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "TransferCore/Execution/ExecutorConfiguration.h"
#include "TransferCore/Execution/PrefixCheck.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/App/ThrottledRelay.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/EnvironmentOverride.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace corvane {
namespace {

using test::await;
using test::awaitedValue;
using test::sqlite;

constexpr int patienceMs = 90'000;
constexpr std::int64_t linkBytesPerSecond = 8 * 1024 * 1024;
constexpr std::int64_t fileBytes = 64 * 1024 * 1024;
// Where each route stops its transfer: three checkpoints in.
constexpr std::int64_t stopAfter = 24 * 1024 * 1024;
const std::int64_t checkpointBytes = ExecutorConfiguration{}.checkpointInterval;

// How a transfer is stopped before it is continued.
enum class Stop {
    pause,          // Pause, then Resume
    quit,           // the application quits; the next one restores the job, then Resume
    kill,           // kill -9 of the process; the next one restores the job, then Resume
    connectionLost, // the link drops; the queue's own retry continues
};

struct Route {
    const char *name;
    Stop stop;
    TransferDirection direction;
};

std::string randomBytes(std::size_t count)
{
    std::mt19937_64 generator(20261215);
    std::string bytes(count, '\0');
    for (std::size_t at = 0; at + sizeof(std::uint64_t) <= count; at += sizeof(std::uint64_t)) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + at, &word, sizeof word);
    }
    return bytes;
}

std::optional<std::int64_t> sizeOf(const std::string &path)
{
    std::error_code missing;
    const auto size = std::filesystem::file_size(path, missing);
    return missing ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size));
}

class AppTransferRouteTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        relay.emplace(static_cast<std::uint16_t>(server.port), linkBytesPerSecond);
        profile = test::serverProfile(
            "Slow server", Endpoint{server.host, relay->port(), TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        std::filesystem::create_directories(home.home() / "to");
    }

    AppModel &app()
    {
        if (!model) {
            model = std::make_unique<AppModel>();
            bot = std::make_unique<test::AnsweringBot>(model->interactions());
            bot->rule = test::acceptAndType("");
        }
        return *model;
    }
    // The application quits: its queues stop their runs, which stay in the store to be resumed.
    void quit()
    {
        bot.reset();
        model.reset();
    }
    // The right side shows the server's folder.
    PaneModel &serverPane()
    {
        PaneModel &pane = app().sides().right().currentTab();
        const auto service = test::awaited(app().connections().service(*profile));
        EXPECT_NE(service, nullptr);
        await(pane.navigation().attachService(service, folder->path(), *profile));
        return pane;
    }
    // Whether `pane` lists its folder again now.
    static bool listsAgain(PaneModel &pane)
    {
        await(pane.navigation().reload(false));
        return pane.entries().content().kind != PaneContent::Kind::failed;
    }
    // A copy: the model hands out its rows by value.
    std::optional<QueueRow> onlyRow() const
    {
        const std::vector<QueueRow> rows = model->queue().rows();
        return rows.size() == 1 ? std::optional(rows.front()) : std::nullopt;
    }
    bool rowConfirmed(std::int64_t bytes)
    {
        return QTest::qWaitFor([&] { return onlyRow() && onlyRow()->bytesConfirmed >= bytes; }, patienceMs);
    }
    bool rowIn(TransferState state)
    {
        return QTest::qWaitFor([&] { return onlyRow() && onlyRow()->state == state; }, patienceMs);
    }
    // The application starts again in the same home and restores the job, waiting for the person.
    void restart()
    {
        await(app().start());
        EXPECT_EQ(app().queue().notice(), "1 paused job waits for you to continue it.");
        ASSERT_TRUE(onlyRow());
        EXPECT_EQ(onlyRow()->state, TransferState::paused) << "nothing runs it before Resume";
    }
    // A child running the application model uploads `source`; it is killed (kill -9) once `query` on its
    // store gives at least `least`.
    void uploadInAChildAndKillIt(const std::filesystem::path &source, const char *query, std::int64_t least)
    {
        const test::ChildProcess child(
            {CORVANE_APP_TRANSFER_CHILD, profile->id().toString(), source.string(), folder->path()});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::string value = sqlite(home.database(), query);
                return !value.empty() && std::atoll(value.c_str()) >= least;
            },
            patienceMs))
            << "the child's upload never got that far";
    } // kill -9 as the child goes

    test::AppHome home;
    test::TestApplication application;
    std::optional<test::ThrottledRelay> relay;
    std::optional<ConnectionProfile> profile;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<test::AnsweringBot> bot;
};

class TransferRouteTest : public AppTransferRouteTest, public testing::WithParamInterface<Route> {};

TEST_P(TransferRouteTest, ContinuesFromTheConfirmedBytesAndSendsOnlyTheRest)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const Route route = GetParam();
    const bool upload = route.direction == TransferDirection::upload;
    const std::string content = randomBytes(fileBytes);
    const std::filesystem::path local = home.home() / (upload ? "big.bin" : "to/big.bin");
    const std::string remote = folder->path() + "/big.bin";
    if (upload)
        test::writeFile(local, content);
    else
        folder->makeFile("big.bin", content);
    const std::string source = upload ? local.string() : remote;
    const std::string target = upload ? remote : local.string();
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));

    // Started, and stopped partway.
    if (route.stop == Stop::kill) {
        quit();
        uploadInAChildAndKillIt(local, "select max(verified_offset) from items;", stopAfter);
        if (HasFatalFailure())
            return;
    } else {
        PaneModel &pane = serverPane();
        PaneModel &here = app().sides().left().currentTab();
        await(here.navigation().navigate((home.home() / "to").string()));
        if (upload)
            await(app().transfers().queueTransfer({source}, nullptr, pane, std::nullopt,
                                                  TransferOperation::copy, ConflictPolicy::replace));
        else
            await(app().transfers().queueTransfer({source}, &pane, here, std::nullopt,
                                                  TransferOperation::copy, ConflictPolicy::replace));
        ASSERT_TRUE(rowConfirmed(stopAfter));
        // The title's and the launcher's badge follow the bytes, not only the counts.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return app().transferActivity().badgeText().endsWith(u'%') &&
                       app().transferActivity().badgeText() != QStringLiteral("0%");
            },
            patienceMs))
            << app().transferActivity().badgeText().toStdString();
    }
    std::int64_t lanePassed = 0;
    const auto passed = [&] { return upload ? relay->towardServer() : relay->towardClients(); };
    switch (route.stop) {
    case Stop::pause:
        app().queue().transferQueues().pauseAll();
        ASSERT_TRUE(rowIn(TransferState::paused));
        EXPECT_TRUE(listsAgain(app().sides().right().currentTab()))
            << "pausing leaves the server's pane browsable";
        break;
    case Stop::quit:
        quit();
        [[fallthrough]];
    case Stop::kill:
        restart();
        if (HasFatalFailure())
            return;
        break;
    case Stop::connectionLost:
        lanePassed = passed();
        relay->cut();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return onlyRow()->state != TransferState::transferring; }, patienceMs));
        break;
    }
    const QueueRow stopped = *onlyRow();
    EXPECT_GE(stopped.bytesConfirmed, stopAfter) << "the row shows what is done: " << toString(stopped.state);
    const std::int64_t confirmed = stopped.bytesConfirmed;
    const std::string partial = target + ".corvane-part-" + stopped.id.toString();

    // Continued.
    if (route.stop != Stop::connectionLost) {
        lanePassed = passed();
        app().queue().transferQueues().resumeAll();
    }
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    const bool finished = QTest::qWaitFor(
        [&] {
            if (const auto size = sizeOf(partial))
                smallest = std::min(smallest, *size);
            return onlyRow() && isTerminal(onlyRow()->state);
        },
        patienceMs);
    ASSERT_TRUE(finished) << toString(onlyRow()->state);
    ASSERT_EQ(onlyRow()->state, TransferState::completed) << onlyRow()->detail.value_or("");
    EXPECT_EQ(test::sha256(target), test::sha256(source));
    EXPECT_GE(smallest, confirmed) << "the partial file never fell below the bytes confirmed at the stop";
    // What crossed the link again: the rest, at most one checkpoint of unconfirmed bytes, the protocol's own
    // bytes (packet framing and the connects) and, for a download, the source's last MiB below the
    // checkpoint, read back to check the prefix (the server may not run commands).
    const std::int64_t rest = fileBytes - confirmed;
    const std::int64_t readBack = upload ? 0 : tailCheckBytes;
    EXPECT_LE(passed() - lanePassed, rest + checkpointBytes + rest / 50 + 1024 * 1024 + readBack)
        << "from " << confirmed << " confirmed of " << fileBytes;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TransferRouteTest,
    testing::Values(Route{"PauseUpload", Stop::pause, TransferDirection::upload},
                    Route{"PauseDownload", Stop::pause, TransferDirection::download},
                    Route{"QuitUpload", Stop::quit, TransferDirection::upload},
                    Route{"KillUpload", Stop::kill, TransferDirection::upload},
                    Route{"ConnectionLostUpload", Stop::connectionLost, TransferDirection::upload}),
    [](const testing::TestParamInfo<Route> &info) { return std::string(info.param.name); });

TEST_F(AppTransferRouteTest, CancellingLeavesThePaneOnTheSameServerBrowsable)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    test::writeFile(home.home() / "big.bin", randomBytes(fileBytes));
    await(app().start()); // which has finished transfers' folders listed again
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    PaneModel &pane = serverPane();
    await(app().transfers().queueTransfer({(home.home() / "big.bin").string()}, nullptr, pane, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(rowConfirmed(checkpointBytes));
    const std::string partial = folder->path() + "/big.bin.corvane-part-" + onlyRow()->id.toString();
    app().queue().transferQueues().cancelAll();
    ASSERT_TRUE(rowIn(TransferState::cancelled));

    EXPECT_TRUE(listsAgain(pane)) << pane.entries().content().message;
    EXPECT_TRUE(app().connections().connected().contains(profile->id())) << "the side bar says connected";
    EXPECT_FALSE(std::filesystem::exists(folder->path() + "/big.bin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(partial); }, patienceMs))
        << "the cancel's clean-up removes the partial file";
    const std::string partialName = std::filesystem::path(partial).filename().string();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (pane.entries().content().kind == PaneContent::Kind::empty)
                return true; // the partial file was all the folder held
            const auto names = pane.entries().listedNames();
            return names && std::ranges::find(*names, partialName) == names->end();
        },
        patienceMs))
        << "the pane lists its folder again once the partial file is gone, unasked";
}

// A folder of small files uploaded in runs of several by a child that is killed (kill -9) partway: the next
// start restores the job with nothing running, and Resume brings every file, each whole, no partial left.
TEST_F(AppTransferRouteTest, SmallFilesOfAKilledUploadAreRestoredAndArriveWholeOnResume)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::filesystem::path source = home.home() / "many";
    constexpr int fileCount = 2000;
    for (int index = 0; index < fileCount; ++index)
        test::writeFile(source / ("f" + std::to_string(index)),
                        randomBytes(8192).substr(static_cast<std::size_t>(index % 4096)));
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    quit();
    uploadInAChildAndKillIt(source, "select count(*) from items where state = 'completed';", 200);
    if (HasFatalFailure())
        return;

    // The moves into place that a run had journalled and not confirmed when it was killed are said to need a
    // decision: the start cannot look at the server's files.
    await(app().start());
    EXPECT_TRUE(
        app().queue().notice().value_or(QString()).startsWith("1 paused job waits for you to continue it."));
    const auto rowsIn = [&](std::initializer_list<TransferState> states) {
        const std::vector<QueueRow> rows = model->queue().rows();
        return !rows.empty() && std::ranges::all_of(rows, [&](const QueueRow &row) {
            return std::ranges::find(states, row.state) != states.end();
        });
    };
    EXPECT_TRUE(rowsIn({TransferState::paused, TransferState::queued, TransferState::completed}))
        << "nothing runs before Resume";
    app().queue().transferQueues().resumeAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsIn({TransferState::completed}); }, patienceMs));
    const std::filesystem::path arrived = std::filesystem::path(folder->path()) / "many";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(arrived), {}), fileCount)
        << "every file, and no partial file";
    for (int index = 0; index < fileCount; ++index) {
        const std::string name = "f" + std::to_string(index);
        EXPECT_TRUE(test::readFile(arrived / name) == test::readFile(source / name)) << name;
    }
}

// How a server pane's connection is lost.
enum class Loss {
    linkCut,           // the link drops
    transferCancelled, // an upload running on the pane's own connection is cancelled mid-file
    transferPaused,    // an upload running on the pane's own connection is paused mid-file, then resumed
};

// How the person signs in to the server.
enum class SignIn {
    savedPassword, // the password is in the keyring
    typedPassword, // the person types the password at each connect
    keyboard,      // the person answers the server's keyboard-interactive round at each connect
};

struct PaneLoss {
    const char *name;
    Loss loss;
    SignIn signIn;
};

class PaneLossTest : public AppTransferRouteTest, public testing::WithParamInterface<PaneLoss> {
protected:
    void TearDown() override
    {
        if (savedRef)
            KeychainCredentialStore(ConnectionModel::credentialService).removeSecret(*savedRef);
        AppTransferRouteTest::TearDown();
    }

    // Accepts the host key and answers the sign-in's question with `password`.
    static test::AnsweringBot::Rule signingIn(const std::string &password)
    {
        return [typing = test::acceptAndType(password), password](const InteractionRequest &request) {
            if (std::holds_alternative<interaction::KeyboardInteractive>(request))
                return InteractionAnswer{answer::KeyboardResponses{{password}}};
            return typing(request);
        };
    }
    // What a new connect asks the person.
    static std::vector<std::string> questionsOfAConnect(SignIn signIn)
    {
        switch (signIn) {
        case SignIn::savedPassword:
            return {};
        case SignIn::typedPassword:
            return {"password"};
        case SignIn::keyboard:
            return {"keyboard"};
        }
        return {};
    }

    std::optional<test::EnvironmentOverride> keyring;
    std::optional<CredentialRef> savedRef;
};

TEST_P(PaneLossTest, EveryPaneOnTheServerListsAgainOnALiveConnection)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const PaneLoss loss = GetParam();
    CORVANE_REQUIRE_SERVER_VAR(bus, "CORVANE_TEST_DBUS_ADDRESS");
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    keyring.emplace("DBUS_SESSION_BUS_ADDRESS", bus);
    profile->authMethod =
        loss.signIn == SignIn::keyboard ? AuthMethod::keyboardInteractive : AuthMethod::password;
    profile->privateKeyPath.reset();
    if (loss.signIn == SignIn::savedPassword) {
        savedRef = CredentialRef{"profile-" + profile->id().toString()};
        KeychainCredentialStore(ConnectionModel::credentialService).saveSecret(account.password, *savedRef);
        profile->credentialRef = savedRef;
    }
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    bot->rule = signingIn(account.password);
    // Both sides show the server, on its one live connection.
    PaneModel &pane = serverPane();
    PaneModel &other = app().sides().left().currentTab();
    await(other.navigation().attachService(pane.service(), folder->path(), *profile));
    const std::shared_ptr<FileService> lost = pane.service();
    const auto liveConnection = [&]() -> std::shared_ptr<FileService> {
        const auto live = app().connections().connected().find(profile->id());
        return live == app().connections().connected().end() ? nullptr : live->second;
    };
    // Whether `shown` lists its folder through the live connection, one that has not ended.
    const auto listsOnTheLiveConnection = [&](const PaneModel &shown) {
        const PaneContent::Kind kind = shown.entries().content().kind;
        return isSameInstance(shown.service(), liveConnection()) && !shown.service()->connectionEnded() &&
               (kind == PaneContent::Kind::entries || kind == PaneContent::Kind::empty);
    };

    std::size_t askedBefore = bot->asked.size();
    bool connectionEnded = true;
    if (loss.loss == Loss::linkCut) {
        relay->cut();
        // Try again finds the connection dropped; the model lets go of it.
        await(pane.navigation().reload(false));
        EXPECT_EQ(pane.entries().content().kind, PaneContent::Kind::failed);
        EXPECT_EQ(listingFailureTitle(pane.entries().content().category), "The connection dropped")
            << pane.entries().content().message;
        EXPECT_FALSE(isSameInstance(liveConnection(), lost)) << "the side bar still says connected";
        if (loss.signIn == SignIn::typedPassword) {
            // The person turns the question of the new connect down: the pane says so, on the server still.
            bot->rule = [](const InteractionRequest &) { return InteractionAnswer{answer::Cancelled{}}; };
            EXPECT_FALSE(listsAgain(pane));
            EXPECT_TRUE(pane.isRemote());
            bot->rule = signingIn(account.password);
            askedBefore = bot->asked.size();
        }
        EXPECT_TRUE(listsAgain(other)) << other.entries().content().message;
        EXPECT_TRUE(listsAgain(pane)) << "Try again: " << pane.entries().content().message;
    } else {
        test::writeFile(home.home() / "big.bin", randomBytes(fileBytes));
        await(app().transfers().queueTransfer({(home.home() / "big.bin").string()}, nullptr, pane,
                                              std::nullopt, TransferOperation::copy,
                                              ConflictPolicy::replace));
        ASSERT_TRUE(rowConfirmed(checkpointBytes));
        askedBefore = bot->asked.size();
        const std::string partial = folder->path() + "/big.bin.corvane-part-" + onlyRow()->id.toString();
        const bool cancel = loss.loss == Loss::transferCancelled;
        if (cancel) {
            app().queue().transferQueues().cancelAll();
            ASSERT_TRUE(rowIn(TransferState::cancelled));
        } else {
            app().queue().transferQueues().pauseAll();
            ASSERT_TRUE(rowIn(TransferState::paused));
        }
        // The run has ended once the store holds the state it stopped in.
        const std::string stopped =
            std::string(cancel ? "cancelled" : "paused") + "\n"; // as sqlite3 prints it
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return sqlite(home.database(), "select state from items;") == stopped; }, patienceMs));
        // A stop seen while the upload waits on the server ends the connection it runs on, the panes' own;
        // one seen between two writes leaves it working.
        connectionEnded = lost->connectionEnded();
        // Nobody reloads: every pane lists by itself, on a new connection when the stop ended theirs.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return listsOnTheLiveConnection(pane) && listsOnTheLiveConnection(other); }, patienceMs))
            << pane.entries().content().message << " / " << other.entries().content().message;
        if (cancel) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(partial); }, patienceMs))
                << "the cancel's clean-up removes the partial file";
        } else {
            // Resume gets a live connection at once: the row never waits to retry.
            std::vector<TransferState> seen;
            app().queue().transferQueues().resumeAll();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    if (seen.empty() || seen.back() != onlyRow()->state)
                        seen.push_back(onlyRow()->state);
                    return isTerminal(onlyRow()->state);
                },
                patienceMs));
            EXPECT_EQ(onlyRow()->state, TransferState::completed)
                << onlyRow()->detail.value_or("")
                << " (the relay's own connects that failed: " << testing::PrintToString(relay->dialFailures())
                << ")";
            EXPECT_EQ(std::ranges::count(seen, TransferState::retryScheduled), 0);
            EXPECT_EQ(std::ranges::count(seen, TransferState::waitingForNetwork), 0);
        }
    }
    EXPECT_EQ(isSameInstance(pane.service(), lost), !connectionEnded);
    EXPECT_TRUE(isSameInstance(other.service(), pane.service())) << "one connection for both panes";
    EXPECT_TRUE(isSameInstance(liveConnection(), pane.service())) << "the side bar says connected";
    EXPECT_EQ(std::vector<std::string>(bot->asked.begin() + askedBefore, bot->asked.end()),
              connectionEnded ? questionsOfAConnect(loss.signIn) : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Losses, PaneLossTest,
    testing::Values(
        PaneLoss{"LinkCutSavedPassword", Loss::linkCut, SignIn::savedPassword},
        PaneLoss{"LinkCutTypedPassword", Loss::linkCut, SignIn::typedPassword},
        PaneLoss{"TransferCancelledOnTheSameConnection", Loss::transferCancelled, SignIn::typedPassword},
        PaneLoss{"TransferPausedOnTheSameConnection", Loss::transferPaused, SignIn::typedPassword},
        PaneLoss{"TransferCancelledKeyboardInteractive", Loss::transferCancelled, SignIn::keyboard}),
    [](const testing::TestParamInfo<PaneLoss> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
