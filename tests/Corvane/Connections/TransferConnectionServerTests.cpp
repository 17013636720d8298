// A transfer queue's side of the test sshd as the application builds it (ReconnectingProvider::forTransfers):
// the model's live connection made first (it asks), then the transfers running at once each on a connection
// of their own from ConnectionModel::anotherConnection, which never asks. The server's processes tell the
// connections apart (one process per connection, the parent of its channels' SFTP server processes, found
// through /proc).

#include "Corvane/Connections/ReconnectingProvider.h"
#include "Corvane/Queue/QueueModel.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/ServerProcesses.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include <future>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::awaited;

// Runs `work` on a thread of its own, as the queue's runs call a provider, while the event loop turns here.
template <typename Work> auto onWorker(Work work)
{
    auto task = std::async(std::launch::async, work);
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.wait_for(0s) == std::future_status::ready; }, 60000));
    return task.get();
}

class TransferConnectionTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
        CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
        password_ = account.password;
        scratch_.emplace(scratch);
        keyProfile_ = ConnectionProfile({.id = Uuid::random(),
                                         .name = "Test server",
                                         .endpoint = account.endpoint,
                                         .username = account.user,
                                         .authMethod = AuthMethod::privateKey,
                                         .privateKeyPath = key,
                                         .remotePath = ""});
        bot_.rule = [](const InteractionRequest &) { return InteractionAnswer{answer::AcceptHostKeyOnce{}}; };
    }

    void TearDown() override
    {
        if (hold_)
            hold_->release();
        queue_.reset();
        test::ConnectionModelTest::TearDown();
    }

    // A password profile of the test account whose password is saved under a reference nothing is saved
    // under.
    ConnectionProfile passwordProfile() const
    {
        ConnectionProfile profile = *keyProfile_;
        profile.authMethod = AuthMethod::password;
        profile.privateKeyPath.reset();
        profile.credentialRef = CredentialRef{"profile-test-unsaved-" + Uuid::random().toString()};
        return profile;
    }

    // Starts a job uploading two files through `provider` whose reads stop until released.
    void startHeldUpload(const std::shared_ptr<FileServiceProvider> &provider)
    {
        const Endpoint endpoint = keyProfile_->endpoint;
        serverFolder_ = scratch_->makeFolder("in");
        auto disk = std::make_shared<test::HookedFileService>();
        hold_ = test::ReadHold::installedIn(*disk);
        const SideLocations locations{Location::thisMachine(), Location::onServer(endpoint)};
        auto from = std::make_shared<StaticFileServiceProvider>(disk);
        queue_ = TransferQueue::create(
            std::make_shared<TransferScheduler>(TransferQueues::schedulerLimits),
            [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor(from, provider, locations, std::move(queueStore),
                                        std::move(progress));
            },
            store_, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });
        job_.id = Uuid::random();
        job_.destination = Place::onServer(endpoint, std::nullopt);
        job_.createdAt = currentDate();
        std::vector<TransferItem> items;
        for (const std::string name : {"first", "second"}) {
            test::writeFile(local_ / name, test::patternBytes(200'000, static_cast<unsigned>(name.size())));
            TransferItem item;
            item.id = Uuid::random();
            item.jobID = job_.id;
            item.sourcePath = (local_ / name).string();
            item.targetPath = serverFolder_ + "/" + name;
            item.totalBytes = 200'000;
            items.push_back(std::move(item));
        }
        queue_->enqueue(job_, items).get();
        queue_->resumeJob(job_.id);
    }

    // The server's process of the connection holding each of the job's two partial files open, once both
    // transfers have started; none unless each is held by exactly one SFTP server process.
    std::optional<std::pair<pid_t, pid_t>> partialHolders()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return hold_->reading() >= 2; }, 60000)) << "two transfers at once";
        std::vector<pid_t> holders;
        for (const auto &entry : std::filesystem::directory_iterator(serverFolder_)) {
            const std::set<pid_t> holding = test::processesHolding(entry.path());
            if (holding.size() != 1)
                return std::nullopt;
            holders.push_back(test::parentOf(*holding.begin()));
        }
        if (holders.size() != 2)
            return std::nullopt;
        return std::pair(holders[0], holders[1]);
    }

    bool jobSettled(TransferState state)
    {
        return QTest::qWaitFor([&] { return queue_->job(job_.id)->state == state; }, 60000);
    }

    std::string password_;
    std::optional<test::ScratchFolder> scratch_;
    std::optional<ConnectionProfile> keyProfile_;
    test::TempFolder local_;
    std::shared_ptr<test::QueueStore> store_ = std::make_shared<test::QueueStore>(local_ / "corvane.sqlite");
    std::unique_ptr<TransferQueue> queue_;
    TransferJob job_;
    std::string serverFolder_;
    std::shared_ptr<test::ReadHold> hold_;
};

TEST_F(TransferConnectionTest, TwoTransfersOfOneJobRunOnTwoConnectionsAndTheIdleOneClosesAfterTheLinger)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto provider = ReconnectingProvider::forTransfers(
        *keyProfile_, model_, TransferQueues::schedulerLimits.transfersPerEndpoint, 300ms);
    startHeldUpload(provider);

    const auto holders = partialHolders();
    ASSERT_TRUE(holders);
    const pid_t one = holders->first;
    const pid_t other = holders->second;
    EXPECT_NE(one, other) << "the two partial files are open on two connections";
    EXPECT_EQ(bot_.asked, std::vector<std::string>{"hostKey"}) << "only the first connect asks";
    EXPECT_EQ(model_.connected().size(), 1u) << "the further connection is not the model's";

    hold_->release();
    ASSERT_TRUE(jobSettled(TransferState::completed));
    for (const std::string name : {"first", "second"})
        EXPECT_EQ(test::contentOf(serverFolder_ + "/" + name), test::contentOf((local_ / name).string()));

    // The transfers' connections, idle, are closed after the linger; the live one stays with the model.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processRuns(one) && !test::processRuns(other); }, 30000));
    ASSERT_EQ(model_.connected().size(), 1u);
    const auto live = model_.connected().begin()->second;
    EXPECT_FALSE(onWorker([&] { return live->listDirectory(serverFolder_, {}); }).empty());
}

TEST_F(TransferConnectionTest, QuittingWithAFurtherConnectionOpenClosesItAtOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    // The linger is far longer than the wait below: only the provider's end can close the connection.
    auto provider = ReconnectingProvider::forTransfers(
        *keyProfile_, model_, TransferQueues::schedulerLimits.transfersPerEndpoint, 1h);
    startHeldUpload(provider);
    const auto holders = partialHolders();
    ASSERT_TRUE(holders);
    const pid_t one = holders->first;
    const pid_t other = holders->second;
    ASSERT_NE(one, other);

    // The job ends first: a run stopped while it waits on its connection tears that connection down, which
    // would close both here whatever the provider does.
    hold_->release();
    ASSERT_TRUE(jobSettled(TransferState::completed));

    // As the application quits: the queue goes, then the sides.
    queue_.reset();
    provider.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processRuns(one) && !test::processRuns(other); }, 10000))
        << "the further connections ended with their provider";
    EXPECT_EQ(model_.connected().size(), 1u) << "the live one stays with the model";
}

TEST_F(TransferConnectionTest, AFurtherConnectThatWouldAskSharesTheFirstAndAsksNothing)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    CORVANE_REQUIRE_KEYCHAIN();
    bot_.rule = test::acceptAndType(password_);
    const auto provider = ReconnectingProvider::forTransfers(
        passwordProfile(), model_, TransferQueues::schedulerLimits.transfersPerEndpoint, 1h);
    startHeldUpload(provider);

    const auto holders = partialHolders();
    ASSERT_TRUE(holders);
    EXPECT_EQ(holders->first, holders->second) << "both transfers share the first connection";
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"})) << "only the first connect asks";
    hold_->release();
    ASSERT_TRUE(jobSettled(TransferState::completed));
    EXPECT_EQ(bot_.asked.size(), 2u);
}

// A password question of the live connect, left open: the job's runs wait for it parked, not on a thread.
class OpenQuestionTest : public TransferConnectionTest {
protected:
    // Starts the held upload on the password profile, answers the host key and leaves the password question
    // up; true once the queue shows a run waiting for it and none running.
    bool uploadWaitingForThePassword()
    {
        bot_.answers = false;
        provider_ = ReconnectingProvider::forTransfers(
            passwordProfile(), model_, TransferQueues::schedulerLimits.transfersPerEndpoint, 1h);
        startHeldUpload(provider_);
        if (!QTest::qWaitFor([&] { return center_.pending().has_value(); }, 60000))
            return false;
        center_.answer(answer::AcceptHostKeyOnce{}, center_.token());
        return QTest::qWaitFor(
            [&] {
                const auto entries = queue_->orderedEntries();
                const auto waiting = std::ranges::count_if(entries, [](const QueueEntry &entry) {
                    return entry.state == TransferState::queued && entry.detail &&
                           entry.detail->starts_with("waiting for the connection to Test server");
                });
                const auto running = std::ranges::count_if(entries, [](const QueueEntry &entry) {
                    return entry.state == TransferState::transferring;
                });
                return bot_.asked.size() == 2 && waiting >= 1 && running == 0;
            },
            60000);
    }

    std::shared_ptr<FileServiceProvider> provider_;
};

TEST_F(OpenQuestionTest, QuittingWithThePasswordQuestionOpenReturnsAtOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    CORVANE_REQUIRE_KEYCHAIN();
    ASSERT_TRUE(uploadWaitingForThePassword());
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));

    // As the application quits: the queue, the sides, then the model's sign-ins.
    const auto quitting = std::chrono::steady_clock::now();
    queue_.reset();
    provider_.reset();
    model_.cancelAll();
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, 1s) << "nothing waited for the open question";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !center_.pending(); }, 5000)) << "the question was withdrawn";
    EXPECT_FALSE(model_.hasRoutines());
}

TEST_F(OpenQuestionTest, TheAnswerLetsTheWaitingRunsGoOnAndIsAskedOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    CORVANE_REQUIRE_KEYCHAIN();
    ASSERT_TRUE(uploadWaitingForThePassword());
    center_.answer(answer::Credentials{password_, false}, center_.token());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold_->reading() >= 1; }, 60000));
    hold_->release();
    ASSERT_TRUE(jobSettled(TransferState::completed));
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"})) << "asked once for the job";
    for (const std::string name : {"first", "second"})
        EXPECT_EQ(test::contentOf(serverFolder_ + "/" + name), test::contentOf((local_ / name).string()));
}

// What a further connect of the model gives without the first connect's questions.
struct FurtherConnect {
    const char *name;
    enum class Profile { key, passwordNotSaved, behindAJumpHost, ftp } profile;
    bool firstConnect; // the live connection was made (and its questions answered) first
    std::optional<TransferErrorCategory> failure;
    std::vector<std::string> asked;
};

class FurtherConnectTest : public TransferConnectionTest,
                           public testing::WithParamInterface<FurtherConnect> {};

TEST_P(FurtherConnectTest, SignsInWithWhatTheRunKnowsOrFailsWithoutAsking)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const FurtherConnect row = GetParam();
    ConnectionProfile profile = *keyProfile_;
    switch (row.profile) {
    case FurtherConnect::Profile::key:
        break;
    case FurtherConnect::Profile::passwordNotSaved:
        CORVANE_REQUIRE_KEYCHAIN();
        profile = passwordProfile();
        break;
    case FurtherConnect::Profile::behindAJumpHost:
        profile.jumpProfileID = Uuid::random();
        break;
    case FurtherConnect::Profile::ftp:
        profile.endpoint.transferProtocol = TransferProtocol::ftpsExplicit;
        break;
    }
    bot_.rule = test::acceptAndType(password_);
    std::shared_ptr<FileService> live;
    if (row.firstConnect) {
        live = awaited(model_.service(profile));
        ASSERT_NE(live, nullptr);
    }

    auto further = model_.anotherConnection(profile);
    EXPECT_TRUE(QTest::qWaitFor([&] { return further.isFinished(); }, 60000));
    try {
        const std::shared_ptr<FileService> service = further.result();
        ASSERT_FALSE(row.failure) << "a further connection was made";
        ASSERT_NE(service, nullptr);
        EXPECT_NE(service, live);
        EXPECT_FALSE(
            onWorker([&] { return service->listDirectory(service->homeDirectory({}), {}); }).empty());
    } catch (const TransferError &error) {
        ASSERT_TRUE(row.failure) << error.message();
        EXPECT_EQ(error.category(), *row.failure) << error.message();
        EXPECT_TRUE(error.message().starts_with("Test server")) << error.message();
    }
    EXPECT_EQ(bot_.asked, row.asked);
    EXPECT_EQ(model_.connected().size(), row.firstConnect ? 1u : 0u) << "the further connection is not kept";
    EXPECT_TRUE(model_.connectingCount().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model_.hasRoutines(); }, 10000));
}

using Kind = FurtherConnect::Profile;
INSTANTIATE_TEST_SUITE_P(
    Profiles, FurtherConnectTest,
    testing::Values(
        FurtherConnect{"KeyAcceptedForTheRun", Kind::key, true, std::nullopt, {"hostKey"}},
        FurtherConnect{"HostKeyNotYetAccepted", Kind::key, false, TransferErrorCategory::trust, {}},
        FurtherConnect{"NoSavedPassword",
                       Kind::passwordNotSaved,
                       true,
                       TransferErrorCategory::authentication,
                       {"hostKey", "password"}},
        FurtherConnect{
            "BehindAJumpHost", Kind::behindAJumpHost, false, TransferErrorCategory::unsupportedOperation, {}},
        FurtherConnect{"Ftps", Kind::ftp, false, TransferErrorCategory::unsupportedOperation, {}}),
    [](const testing::TestParamInfo<FurtherConnect> &info) { return std::string(info.param.name); });

TEST_F(TransferConnectionTest, AnInvalidatedFurtherConnectionIsNotLentAgainAndTheLiveOneIsTheModels)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto provider = ReconnectingProvider::forTransfers(
        *keyProfile_, model_, TransferQueues::schedulerLimits.transfersPerEndpoint, 1h);
    auto onFirst = test::serviceOnWorker(*provider);
    auto further = test::serviceOnWorker(*provider);
    ASSERT_NE(onFirst, nullptr);
    ASSERT_NE(further, nullptr);
    const std::shared_ptr<FileService> live = model_.connected().at(keyProfile_->id());
    EXPECT_NE(onFirst.get(), live.get()) << "no transfer runs on the connection the panes browse with";
    EXPECT_NE(further.get(), live.get());
    EXPECT_NE(further.get(), onFirst.get());

    provider->invalidate(further);
    auto next = test::serviceOnWorker(*provider);
    EXPECT_NE(next.get(), further.get()) << "the invalidated connection is lent to no one again";
    EXPECT_NE(next.get(), live.get());
    EXPECT_FALSE(onWorker([&] { return next->listDirectory("/", {}); }).empty());
    EXPECT_EQ(model_.connected().size(), 1u) << "a further connection's end leaves the live one";

    // The live connection's end is the model's: it drops its live service.
    provider->invalidate(live);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_.connected().empty(); }, 5000));
}

} // namespace
} // namespace corvane
