// The queue model over real transfer queues and a state store in a temporary folder: the keys and queues of
// the routes, rows that follow the queues' events, the counts, end states reported once, the actions across
// jobs, conflict questions answered through the interaction center, and a model destroyed while its queues
// still emit. The same on a route to the test sshd.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/QueueModel.h"
#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/StoredDate.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueReadersSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <utility>

namespace corvane::test {
namespace {

using State = TransferState;

// Milliseconds, so one minute. This is only the upper limit of a wait: QTest::qWaitFor returns as
// soon as its condition holds, so a large value costs time only when a test is about to fail.
constexpr int patienceMs = 60'000;

// Replaces whatever the file held. Binary mode keeps the byte count equal to text.size() on every
// platform, and the temporary stream closes at the end of the statement, so the content is written
// out before a queue is asked to copy the file.
void writeText(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string rather than raising an error, so a missing
// target shows up as a mismatch with the non-empty text a test expects.
std::string readText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A model over a store in its own folder, with an interaction center, and what it reported.
class QueueModelHarness {
public:
    // The model is built from the store and the center, so both members are declared before it.
    // The callbacks below capture this, so a harness has to stay where it was constructed.
    explicit QueueModelHarness(
        const TempFolder &folder, std::function<bool()> network = [] { return true; })
        : store(std::make_shared<SQLiteStateStore>(folder / "corvane.sqlite")), center(),
          model(std::make_unique<QueueModel>(store, &center, std::move(network)))
    {
        // Adds one per report instead of setting a flag, so that a second report of the same
        // target shows as 2. A target that was never reported reads as 0 through operator[].
        model->jobs().setOnItemFinished([this](const Uuid &, const std::string &, const std::string &target,
                                               TransferOperation) { ++finished[target]; });
        // Keeps the role list of each dataChanged signal, so that tests can tell which fields a
        // change named, and that no change was signalled at all.
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                             changes.push_back(roles);
                         });
    }

    // A job of `sources` copied (or moved) into `targetFolder`, as the route's sides see them.
    std::pair<TransferJob, std::vector<TransferItem>>
    job(const std::vector<std::string> &sources, const std::string &targetFolder,
        TransferOperation operation = TransferOperation::copy) const
    {
        // Fills in a job and its items without storing anything. The sides of the job keep their
        // defaults, so a test with a server side sets source or destination afterwards.
        TransferJob made;
        made.id = Uuid::random();
        made.operation = operation;
        made.destinationRoot = targetFolder;
        made.createdAt = currentDate();
        std::vector<TransferItem> items;
        for (const std::string &source : sources) {
            TransferItem item;
            item.id = Uuid::random();
            item.jobID = made.id;
            item.sourcePath = source;
            // Only the file name of the source is kept: "/t/from/file-0" copied into "/t/to" gets
            // the target "/t/to/file-0". Two sources with the same name would therefore get the
            // same target.
            item.targetPath = targetFolder + "/" + std::filesystem::path(source).filename().string();
            // Reads the size from the local file system and throws when the file is missing, so a
            // source must exist while its job is being made, even if the test removes it before
            // the run. Paths on the test server pass through here too, which needs that server to
            // share this machine's disk.
            item.totalBytes = static_cast<std::int64_t>(std::filesystem::file_size(source));
            items.push_back(std::move(item));
        }
        return {made, items};
    }

    // Has the queue store the job quietly (TransferQueue::enqueue, no events): the model has no rows of it
    // until a refresh reads them. False when storing failed.
    static bool storeUnseen(const TransferJob &job, const std::vector<TransferItem> &items,
                            TransferQueue &queue)
    {
        // The future is polled with a zero timeout inside qWaitFor, so the Qt event loop keeps
        // running while the queue stores the job. A plain get() would block this thread until the
        // end.
        std::future<void> stored = queue.enqueue(job, items);
        if (!QTest::qWaitFor(
                [&] { return stored.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                patienceMs))
            return false;
        // get() rethrows what went wrong while storing; here it becomes a plain false that the
        // caller can assert on.
        try {
            stored.get();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Enqueues through the model, whose rows come from the queue's events; false when storing failed.
    bool storeJob(const TransferJob &job, const std::vector<TransferItem> &items, TransferQueue &queue)
    {
        // Empty until the job handle reports its end, then true or false for the outcome. Three
        // cases are thus kept apart: no end within the patience, a failed end and a successful
        // one. The && in the return reads the value only when there is one.
        std::optional<bool> stored;
        const JobHandle *handle = model->jobs().enqueueJob(job, items, queue);
        QObject::connect(handle, &JobHandle::ended, [&, handle] { stored = handle->outcome().succeeded(); });
        return QTest::qWaitFor([&] { return stored.has_value(); }, patienceMs) && *stored;
    }

    // Enqueues through the model and refreshes the rows; false when storing failed or the rows never came.
    bool enqueue(const TransferJob &job, const std::vector<TransferItem> &items, TransferQueue &queue)
    {
        if (!storeJob(job, items, queue))
            return false;
        // Set by the refresh's callback, which is when the rows are in place. Waiting for it lets
        // a caller check rowCount() straight after enqueue().
        bool refreshed = false;
        model->refreshRows([&] { refreshed = true; });
        return QTest::qWaitFor([&] { return refreshed; }, patienceMs);
    }

    // Waits until the condition holds for all rows of the model at the same time, including those
    // left by earlier jobs, so a test with several jobs needs a condition that its older rows meet
    // as well. The check for no rows is needed because all_of is true for an empty range and the
    // wait would end at once.
    bool waitForRows(const std::function<bool(const QueueRow &)> &which)
    {
        return QTest::qWaitFor(
            [&] { return !model->rows().empty() && std::ranges::all_of(model->rows(), which); }, patienceMs);
    }

    // The counts as the rows give them.
    QueueCounts counted() const
    {
        // Counts again from nothing through stateAt(), which must give a value for every index
        // below rowCount(). Tests compare the result with the counts that the model itself
        // reports, so a count that drifted from its rows is caught.
        std::vector<State> states;
        for (int row = 0; row < model->rowCount(); ++row)
            states.push_back(*model->stateAt(row));
        return countQueueRows(states);
    }

    // Declared before the model, as is the center: members are constructed in this order, and the
    // model's constructor takes both.
    std::shared_ptr<SQLiteStateStore> store;
    InteractionCenter center;
    std::unique_ptr<QueueModel> model;
    // Number of end reports by target path. Its size is the number of different targets reported,
    // which some tests wait on.
    std::map<std::string, int> finished;
    std::vector<QList<int>> changes;
};

// Members are built in the order they are declared: the application before anything that needs an
// event loop, then the temporary folder, the two paths inside it, and last the harness with its
// store in that folder. The constructor body creates the directories once all of these exist.
class LocalQueueModelTest : public testing::Test {
protected:
    LocalQueueModelTest()
    {
        std::filesystem::create_directory(from);
        std::filesystem::create_directory(to);
    }

    // Each file is filled with one letter chosen by its index: 0 gives 'a', 25 gives 'z' and 26
    // gives 'a' again. Neighbouring files thus differ, and a copy that landed under the wrong name
    // fails the content comparison.
    std::vector<std::string> makeFiles(int count, std::size_t size = 4096)
    {
        std::vector<std::string> paths;
        for (int index = 0; index < count; ++index) {
            const std::string path = (from / ("file-" + std::to_string(index))).string();
            writeText(path, std::string(size, static_cast<char>('a' + index % 26)));
            paths.push_back(path);
        }
        return paths;
    }

    // The queue for copies within this machine is there from the model's construction and comes
    // first, which FreshModelHasTheLocalQueueOnlyAndNoRows checks. The reference is good only as
    // long as the model lives.
    TransferQueue &localQueue() { return *harness.model->transferQueues().queues().front(); }

    // Stores a job of `count` items whose sources need not exist (it never runs) in the local queue, and
    // gives its items; `name` tells its files apart from other jobs'.
    std::pair<TransferJob, std::vector<TransferItem>> storedUnrunJob(std::size_t count,
                                                                     const std::string &name)
    {
        // Built by hand rather than with harness.job(), which reads the size of each source and
        // would throw here. The items are left without totalBytes for the same reason.
        TransferJob job;
        job.id = Uuid::random();
        job.destinationRoot = to.string();
        job.createdAt = currentDate();
        std::vector<TransferItem> items;
        for (std::size_t index = 0; index < count; ++index) {
            TransferItem item;
            item.id = Uuid::random();
            item.jobID = job.id;
            item.sourcePath = (from / (name + "-" + std::to_string(index))).string();
            item.targetPath = (to / std::filesystem::path(item.sourcePath).filename()).string();
            items.push_back(item);
        }
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return one. After a failure the test goes on and reports its later checks too.
        EXPECT_TRUE(harness.storeUnseen(job, items, localQueue()));
        return {job, items};
    }

    // Starts a refresh and runs the event loop until its callback comes; false means that it did
    // not come within the patience. No rows are looked at here.
    bool refreshed()
    {
        bool done = false;
        harness.model->refreshRows([&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, patienceMs);
    }

    TestApplication application;
    TempFolder folder;
    std::filesystem::path from = folder / "from";
    std::filesystem::path to = folder / "to";
    QueueModelHarness harness{folder};
};

TEST_F(LocalQueueModelTest, FreshModelHasTheLocalQueueOnlyAndNoRows)
{
    QueueModel &model = *harness.model;
    ASSERT_EQ(model.transferQueues().queues().size(), 1u);
    const QueueSide local = QueueSide::thisMachine();
    // A route's key is the source side's key, then ">", then the destination side's key. This
    // machine's key is "local", so a copy within it gives "local>local".
    EXPECT_EQ(TransferQueues::routeKey(local, local), "local>local");
    // Asking for the route again must hand back the queue that already exists. The addresses are
    // compared, since an equal but separate queue would be wrong.
    EXPECT_EQ(&model.transferQueues().routeQueue(local, QueueSide::thisMachine()),
              model.transferQueues().queues().front());
    EXPECT_EQ(model.transferQueues().destinationKey(*model.transferQueues().queues().front()), "local");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.attentionCount(), 0);
    EXPECT_EQ(model.activeCount(), 0);
}

// Every call of serverSide() makes a new provider and service, so finding the same queue again can
// rest only on the profile id and the endpoint, never on object identity. Nothing is transferred:
// a local file service fills the server's place.
TEST_F(LocalQueueModelTest, SidesOfOneProfileShareAQueueAndEachDirectionHasItsOwn)
{
    QueueModel &model = *harness.model;
    const Uuid profile = Uuid::random();
    const Endpoint endpoint{"127.0.0.1", 2222, TransferProtocol::sftp};
    const auto serverSide = [&] {
        return QueueSide{std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
                         Place::onServer(endpoint, profile)};
    };
    const QueueSide local = QueueSide::thisMachine();
    EXPECT_EQ(serverSide().key(), profile.toString());
    EXPECT_EQ(TransferQueues::routeKey(local, serverSide()), "local>" + profile.toString());

    TransferQueue &upload = model.transferQueues().routeQueue(local, serverSide());
    EXPECT_EQ(&model.transferQueues().routeQueue(QueueSide::thisMachine(), serverSide()), &upload)
        << "another provider of the same profile";
    TransferQueue &download = model.transferQueues().routeQueue(serverSide(), local);
    EXPECT_NE(&download, &upload);
    // The local queue made with the model, the upload queue and the download queue. The repeated
    // request for the upload route added none.
    EXPECT_EQ(model.transferQueues().queues().size(), 3u);
    EXPECT_EQ(model.transferQueues().destinationKey(upload), profile.toString());
    EXPECT_EQ(model.transferQueues().destinationKey(download), "local");
}

// Follows one job of 12 files from queued to completed. Enqueueing alone starts nothing, so the
// counts and arriving rows can be checked at rest before resumeJob() sets the items going.
TEST_F(LocalQueueModelTest, RowsFollowTheEventsAndEachItemIsReportedOnce)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(12, 300'000);
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.enqueue(job, items, localQueue()));
    ASSERT_EQ(model.rowCount(), 12);
    EXPECT_EQ(model.activeCount(), 12) << "queued rows are under way";
    // A row counts as arriving only when both its target folder and its destination key match and
    // it is not finished. The next three lines vary one of these at a time, and after completion
    // the same query gives nothing.
    EXPECT_EQ(arrivingRows(model, to.string(), "local").size(), 12u);
    EXPECT_TRUE(arrivingRows(model, to.string(), std::nullopt).empty());
    EXPECT_TRUE(arrivingRows(model, folder.path().string(), "local").empty()) << "not the parent folder";
    EXPECT_TRUE(arrivingRows(model, to.string(), "other").empty());

    // Every count change matches a recount of the rows.
    bool countsAgreed = true;
    // The results are joined with &&, so a single disagreement at any moment of the run stays
    // visible at the end, even if later counts agree again.
    QObject::connect(&model, &QueueModel::countsChanged, [&](const QueueCounts &counts) {
        countsAgreed = countsAgreed && counts == harness.counted();
    });
    localQueue().resumeJob(job.id);
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));
    // The state of the job is tracked apart from the states of its rows and may arrive after them,
    // so it gets its own wait. Waiting for the key first matters because at() throws for a job
    // that has no state yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.jobStates().contains(job.id); }, patienceMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.jobStates().at(job.id) == State::completed; }, patienceMs));
    // Lets the events still on their way be applied before the final counts and reports are
    // checked; otherwise a late duplicate report could come after the check and go unseen.
    ASSERT_TRUE(eventsApplied(model));

    EXPECT_TRUE(countsAgreed);
    EXPECT_EQ(model.activeCount(), 0);
    EXPECT_EQ(model.attentionCount(), 0);
    EXPECT_TRUE(arrivingRows(model, to.string(), "local").empty());
    for (const TransferItem &item : items) {
        EXPECT_EQ(harness.finished[item.targetPath], 1) << item.targetPath;
        EXPECT_EQ(readText(item.targetPath), readText(item.sourcePath));
        const QueueRow *row = model.row(item.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->bytesConfirmed, *item.totalBytes);
        EXPECT_EQ(row->fraction(), 1.0);
    }
    // Source and target paths stay the same for a row's whole life, so a change naming them would
    // make views redo work for nothing. An empty role list means in Qt that everything may have
    // changed, which is why it is refused too.
    for (const QList<int> &roles : harness.changes) {
        EXPECT_FALSE(roles.isEmpty()) << "a change names its roles";
        EXPECT_FALSE(roles.contains(QueueModel::sourcePathRole) ||
                     roles.contains(QueueModel::targetPathRole));
    }

    // A refresh finds the same rows again and changes nothing.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Forgets the changes of the run, so that whatever is recorded from here on comes from the
    // refresh below.
    harness.changes.clear();
    bool refreshed = false;
    model.refreshRows([&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, patienceMs));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(harness.changes.empty());
    EXPECT_EQ(model.rowCount(), 12);
}

// Takes one model through pause, cancel and retry across several jobs. The steps build on each
// other: rows of earlier jobs stay in the model and must keep their states while the later actions
// run.
TEST_F(LocalQueueModelTest, ActionsAcrossJobsReachEveryJobWithRows)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(4);
    // This job is finished first on purpose. Its completed row is what cancelAll() must leave
    // alone further down.
    auto [done, doneItems] = harness.job({sources[0]}, to.string());
    ASSERT_TRUE(harness.enqueue(done, doneItems, localQueue()));
    localQueue().resumeJob(done.id);
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));

    // A job that never started: paused, resumed, then cancelled, all through the model.
    auto [waiting, waitingItems] = harness.job({sources[1], sources[2]}, to.string());
    ASSERT_TRUE(harness.enqueue(waiting, waitingItems, localQueue()));
    model.transferQueues().pauseAll();
    // The paused state is waited for before cancelling, so that the two actions are seen to take
    // effect one after the other and the cancel meets a job that is already paused.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.jobStates().contains(waiting.id) &&
                   model.jobStates().at(waiting.id) == State::paused;
        },
        patienceMs));
    model.transferQueues().cancelAll();
    // Completed is accepted as well because the row of the first job is still in the model; asking
    // for cancelled alone would never hold.
    ASSERT_TRUE(harness.waitForRows(
        [](const QueueRow &row) { return row.state == State::completed || row.state == State::cancelled; }));
    EXPECT_EQ(model.row(doneItems[0].id)->state, State::completed) << "a finished item stays finished";
    for (const TransferItem &item : waitingItems) {
        EXPECT_EQ(model.row(item.id)->state, State::cancelled);
        // Cancellation is an end state like completion, so it is reported once as well. The items
        // never ran, so no target file may exist.
        EXPECT_EQ(harness.finished[item.targetPath], 1);
        EXPECT_FALSE(std::filesystem::exists(item.targetPath));
    }

    // Retry reaches a job whose items failed: the source comes back, the retried item completes and is
    // reported again.
    const std::string missing = (from / "later").string();
    writeText(missing, "later");
    // The order matters: the job can be made only while the file exists, since its size is read
    // then, and removing the file afterwards makes the run fail on a missing source.
    auto [failing, failingItems] = harness.job({missing}, to.string());
    std::filesystem::remove(missing);
    ASSERT_TRUE(harness.enqueue(failing, failingItems, localQueue()));
    localQueue().resumeJob(failing.id);
    const Uuid failingID = failingItems[0].id;
    // Either state is accepted, as both ask the user to act; the attention count must be 1 in both
    // cases.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QueueRow *row = model.row(failingID);
            return row && (row->state == State::failed || row->state == State::needsAttention);
        },
        patienceMs));
    EXPECT_EQ(model.attentionCount(), 1);
    // The same five bytes as before, so the file agrees with the size recorded in the item when
    // the job was made.
    writeText(missing, "later");
    model.transferQueues().retryFailed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.row(failingID)->state == State::completed; }, patienceMs));
    EXPECT_EQ(model.attentionCount(), 0);
    EXPECT_EQ(readText(failingItems[0].targetPath), "later");

    // Pause all as soon as a job's rows show, before the end of its enqueue has come: it reaches that job
    // too.
    auto [fresh, freshItems] = harness.job({sources[3]}, to.string());
    bool pausedAtRows = false;
    const QMetaObject::Connection atRows =
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] {
            // std::exchange gives the old value and sets the flag in one step, so pauseAll() runs
            // for the first inserted rows only, however many insertions follow.
            if (!std::exchange(pausedAtRows, true))
                model.transferQueues().pauseAll();
        });
    ASSERT_TRUE(harness.storeJob(fresh, freshItems, localQueue()));
    // The slot refers to a local variable of this test and has done its work, so it is removed
    // before any further rows can arrive.
    QObject::disconnect(atRows);
    ASSERT_TRUE(pausedAtRows);
    // The pause reaches the model as an event, possibly after storeJob() has returned. Waiting
    // until the events are applied makes the check below a decision about pauseAll() and not about
    // timing.
    bool applied = false;
    model.transferQueues().afterEventsApplied([&] { applied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, patienceMs));
    ASSERT_TRUE(model.jobStates().contains(fresh.id)) << "pause all did not reach the job";
    EXPECT_EQ(model.jobStates().at(fresh.id), State::paused);
}

// The items are marked as waiting by hand while their job has not been started, so no real loss of
// network is needed. Waiting for the network counts as active and not as needing attention.
TEST_F(LocalQueueModelTest, ItemsWaitingForTheNetworkRunWhenItComesBack)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(2);
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.enqueue(job, items, localQueue()));
    for (const TransferItem &item : items)
        localQueue().markWaitingForNetwork(item.id);
    ASSERT_TRUE(
        harness.waitForRows([](const QueueRow &row) { return row.state == State::waitingForNetwork; }));
    EXPECT_EQ(model.activeCount(), 2);
    EXPECT_EQ(model.attentionCount(), 0);
    model.transferQueues().requeueWaitingForNetwork();
    ASSERT_TRUE(
        harness.waitForRows([](const QueueRow &row) { return row.state != State::waitingForNetwork; }));
    // Requeueing only takes the items out of the waiting state. The job itself was never started,
    // so it still needs this call before its items can complete.
    localQueue().resumeJob(job.id);
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));
}

// The center's question for a conflict, answered as `answer` once it is up.
class ConflictQueueModelTest
    : public LocalQueueModelTest,
      public testing::WithParamInterface<std::pair<const char *, InteractionAnswer>> {};

// Runs once for each answer. A file already at the target makes the copy raise a question, and the
// test plays the user by answering from the signal that announces it.
TEST_P(ConflictQueueModelTest, ConflictQuestionsGoThroughTheCenter)
{
    QueueModel &model = *harness.model;
    InteractionCenter &center = harness.center;
    const std::vector<std::string> sources = makeFiles(1);
    writeText(to / "file-0", "already there");
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.enqueue(job, items, localQueue()));

    std::optional<InteractionRequest> asked;
    // Only the first question is answered. It is stored before answer() is called, so if answering
    // changes the pending question and the signal comes again, the condition is already false and
    // the slot does nothing.
    QObject::connect(&center, &InteractionCenter::pendingChanged, [&] {
        if (center.pending() && !asked) {
            asked = center.pending();
            center.answer(GetParam().second, center.token());
        }
    });
    localQueue().resumeJob(job.id);
    // The kind of answer decides what is expected. A Conflict answer, here always with replace,
    // completes the item with the 4096 source bytes; Cancelled leaves the old text in place and
    // the item needing attention.
    const bool overwrite = std::holds_alternative<answer::Conflict>(GetParam().second);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const State state = model.row(items[0].id)->state;
            return overwrite ? state == State::completed : state == State::needsAttention;
        },
        patienceMs));
    ASSERT_TRUE(asked.has_value());
    const auto *question = std::get_if<interaction::ResolveConflict>(&*asked);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->path, items[0].targetPath);
    // The job was made without a conflict policy of its own, so the question carries the default,
    // which is to ask.
    EXPECT_EQ(question->policy, ConflictPolicy::ask);
    EXPECT_EQ(readText(to / "file-0"), overwrite ? readText(sources[0]) : "already there");
    EXPECT_EQ(model.attentionCount(), overwrite ? 0 : 1);
}

// The first half of each pair serves only as the end of the test's name, giving ".../replace" and
// ".../cancelled". GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Answers, ConflictQueueModelTest,
                         testing::Values(
                             std::pair<const char *, InteractionAnswer>{
                                 "replace", answer::Conflict{ConflictPolicy::replace, false}},
                             std::pair<const char *, InteractionAnswer>{"cancelled", answer::Cancelled{}}),
                         [](const auto &info) { return std::string(info.param.first); });

// The center is destroyed while the model given its address lives on. The conflict can then be put
// to nobody, and the item must end up needing attention with the existing file untouched, not
// overwritten and not waiting for ever.
TEST_F(LocalQueueModelTest, ConflictWithTheCenterGoneGetsNoDecision)
{
    QueueModelHarness lonely(folder);
    auto center = std::make_unique<InteractionCenter>();
    auto model = std::make_unique<QueueModel>(lonely.store, center.get(), [] { return true; });
    center.reset();
    const std::vector<std::string> sources = makeFiles(1);
    writeText(to / "file-0", "already there");
    auto [job, items] = harness.job(sources, to.string());
    std::optional<bool> stored;
    TransferQueue &queue = *model->transferQueues().queues().front();
    const JobHandle *handle = model->jobs().enqueueJob(job, items, queue);
    QObject::connect(handle, &JobHandle::ended, [&, handle] { stored = handle->outcome().succeeded(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, patienceMs));
    queue.resumeJob(job.id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The job has no entry until its first state event is applied, so a missing one means
            // keep waiting.
            const auto state = model->jobStates().find(job.id);
            return state != model->jobStates().end() && state->second == State::needsAttention;
        },
        patienceMs));
    EXPECT_EQ(readText(to / "file-0"), "already there");
}

// 200 files of 64 KiB are about 13 MB, meant to keep the queue busy well after its first item has
// finished. That first report is the sign that events are flowing, and the model is destroyed at
// that point.
TEST_F(LocalQueueModelTest, DestroyingTheModelWhileItsQueueEmitsDropsTheEvents)
{
    const std::vector<std::string> sources = makeFiles(200, 64 * 1024);
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.enqueue(job, items, localQueue()));
    localQueue().resumeJob(job.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.finished.empty(); }, patienceMs));
    harness.model.reset();
    // The queues went with the model: the events they posted before are all there is, and find no model.
    EXPECT_TRUE(test::postedWorkDelivered());
}

// The job is stored without events, so its items run to the end while the model has no rows for
// them. The finish reports must come all the same, and the later refresh must show the items as
// completed without reporting them a second time.
TEST_F(LocalQueueModelTest, EntriesOfItemsWithoutRowsWaitForTheNextRefresh)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(3);
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.storeUnseen(job, items, localQueue()));
    localQueue().resumeJob(job.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.finished.size() == 3; }, patienceMs))
        << "items first seen finished are reported";
    EXPECT_EQ(model.rowCount(), 0) << "events make no rows";

    bool refreshed = false;
    model.refreshRows([&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, patienceMs));
    ASSERT_EQ(model.rowCount(), 3);
    for (const TransferItem &item : items) {
        EXPECT_EQ(model.row(item.id)->state, State::completed);
        EXPECT_EQ(harness.finished[item.targetPath], 1);
    }
    EXPECT_EQ(harness.counted(), model.counts());
}

TEST_F(LocalQueueModelTest, ManyNewRowsArriveInTurnsWhileTheirItemsRunAndALaterRefreshTakesOver)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(2500, 16);
    auto [job, items] = harness.job(sources, to.string());
    ASSERT_TRUE(harness.storeUnseen(job, items, localQueue()));
    // One entry per insertion, holding its number of rows. Both ends of Qt's range are included,
    // so rows 0 to 999 count as 999 - 0 + 1 = 1000.
    std::vector<int> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.push_back(last - first + 1); });

    // The items run while their rows arrive; a second refresh is asked for before the first has ended.
    int firstDone = 0;
    int secondDone = 0;
    model.refreshRows([&] {
        ++firstDone;
        EXPECT_EQ(model.rowCount(), 2500) << "the first refresh's waiter is called with every row in place";
    });
    // Started between the two refresh requests and without running the event loop in between, so
    // items change state while rows for them are still being added.
    localQueue().resumeJob(job.id);
    model.refreshRows([&] { ++secondDone; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone > 0 && secondDone > 0; }, patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.finished.size() == items.size(); }, patienceMs));
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));

    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(secondDone, 1);
    ASSERT_EQ(model.rowCount(), 2500);
    for (std::size_t index = 0; index < items.size(); ++index)
        EXPECT_EQ(model.rows()[index].id, items[index].id) << "rows keep the items' order, each once";
    // With at most 1000 rows per insertion, 2500 rows need at least three, for instance 1000, 1000
    // and 500. A single large insertion would hold up the event loop.
    EXPECT_GE(inserted.size(), 3U);
    EXPECT_LE(*std::ranges::max_element(inserted), 1000) << "no turn of the event loop appends more";
    EXPECT_EQ(harness.counted(), model.counts());
}

TEST_F(LocalQueueModelTest, ARefreshReadsALongQueueInPagesAndKeepsEveryRowInOrder)
{
    // More items than the queue keeps whole and than one page of the refresh's reads, in two jobs, the
    // second one's items changed by events before they have rows.
    QueueModel &model = *harness.model;
    std::vector<TransferItem> all;
    std::vector<TransferJob> jobs;
    // Makes 4400 rows in all. The number of jobs so far goes into the file names, giving "job-0"
    // and "job-1", so no two items share a path.
    for (const std::size_t count : {std::size_t{4100}, std::size_t{300}}) {
        auto [job, items] = storedUnrunJob(count, "job-" + std::to_string(jobs.size()));
        jobs.push_back(job);
        all.insert(all.end(), items.begin(), items.end());
    }
    // Cancelled before the model has a row for any of these items, so the refresh has to bring in
    // the changed state, while the first job's rows must still show as queued.
    localQueue().cancelJob(jobs.back().id);
    ASSERT_TRUE(refreshed());

    ASSERT_EQ(model.rowCount(), static_cast<int>(all.size()));
    for (std::size_t index = 0; index < all.size(); ++index) {
        const int at = static_cast<int>(index);
        // The id and state must be available for each index, but row() may give null for a row
        // that isn't held whole. That is why the path is compared only when there is one.
        ASSERT_EQ(model.idAt(at), all[index].id) << index;
        // The rows of the first pages, and those told, are whole.
        if (const QueueRow *whole = model.row(all[index].id)) {
            EXPECT_EQ(whole->targetPath, all[index].targetPath) << index;
        }
        EXPECT_EQ(model.stateAt(at), all[index].jobID == jobs.back().id ? State::cancelled : State::queued)
            << index;
    }
    EXPECT_EQ(harness.counted(), model.counts());
}

TEST_F(LocalQueueModelTest, ARefreshAfterMoreThanAPageOfRowsOnlyAppendsTheNewOnes)
{
    // The rows shown end inside the refresh's second page of reads, and again at its end: each refresh
    // adds only the rows after them, in order, and an event of a shown row in between keeps its value.
    QueueModel &model = *harness.model;
    std::vector<TransferItem> all = storedUnrunJob(4100, "first").second;
    ASSERT_TRUE(refreshed());
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.emplace_back(first, last); });

    // The total goes from 4100 to 8100, stays there for the empty job, then becomes 8101. The
    // empty round checks that a refresh with nothing new to add is harmless. Each added job is
    // cancelled so that its rows can be told from the queued ones of the first.
    for (const std::size_t count : {std::size_t{4000}, std::size_t{0}, std::size_t{1}}) {
        const auto [job, items] = storedUnrunJob(count, "more-" + std::to_string(all.size()));
        all.insert(all.end(), items.begin(), items.end());
        localQueue().cancelJob(job.id);
        ASSERT_TRUE(refreshed());
    }
    // An event made by hand for the last row of the first job, index 4099. The queue itself was
    // never told to pause, so the stored item is still queued, and the refresh that follows must
    // not put that older value back over the one shown.
    QueueEntry paused{
        all[4099], TransferOperation::copy, State::paused, 0, VerificationLevel::unverified, std::nullopt, 0};
    model.handleEvent(&localQueue(), queueevent::EntryChanged{paused});
    ASSERT_TRUE(refreshed());

    EXPECT_FALSE(reset);
    ASSERT_EQ(model.rowCount(), static_cast<int>(all.size()));
    // The connection was made after the first refresh, so the recorded insertions are only the
    // added rows. They begin at 4100, right behind the rows 0 to 4099, and end at 8100, the last
    // index of 8101 rows.
    EXPECT_EQ(inserted.front().first, 4100);
    EXPECT_EQ(inserted.back().second, static_cast<int>(all.size()) - 1);
    for (std::size_t index = 0; index < all.size(); ++index) {
        ASSERT_EQ(model.idAt(static_cast<int>(index)), all[index].id) << index;
        const State expected = index < 4099    ? State::queued
                               : index == 4099 ? State::paused
                                               : State::cancelled;
        EXPECT_EQ(model.stateAt(static_cast<int>(index)), expected) << index;
    }
    EXPECT_EQ(harness.counted(), model.counts());
    EXPECT_EQ(model.counts().rows, static_cast<std::int64_t>(all.size()));
}

TEST_F(LocalQueueModelTest, BusyLocalPathsAreTheLocalSidesOfUnfinishedRows)
{
    QueueModel &model = *harness.model;
    const std::vector<std::string> sources = makeFiles(2);
    auto [local, localItems] = harness.job(sources, to.string(), TransferOperation::move);
    ASSERT_TRUE(harness.enqueue(local, localItems, localQueue()));
    // An upload: only its sources are on this machine (the server side is never started here).
    const QueueSide server{
        std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
        Place::onServer(Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, Uuid::random())};
    auto [upload, uploadItems] = harness.job({sources[0]}, "/srv/in");
    ASSERT_TRUE(harness.enqueue(upload, uploadItems,
                                model.transferQueues().routeQueue(QueueSide::thisMachine(), server)));

    // Two moved items give two paths each and the upload gives only its source, five in all.
    // sources[0] appears twice because two rows use it and the list keeps duplicates. Both lists
    // are sorted, so the order of the rows doesn't matter.
    std::vector<std::string> expected{sources[0], localItems[0].targetPath, sources[1],
                                      localItems[1].targetPath, sources[0]};
    std::vector<std::string> busy = busyLocalPaths(model);
    std::ranges::sort(busy);
    std::ranges::sort(expected);
    EXPECT_EQ(busy, expected) << "a move's sources count: it removes them at the end";

    localQueue().resumeJob(local.id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looks at the items of the move alone. The upload's row stays queued throughout, so
            // waitForRows(), which wants every row completed, would never succeed here.
            return std::ranges::all_of(localItems, [&](const TransferItem &item) {
                return model.row(item.id)->state == State::completed;
            });
        },
        patienceMs));
    EXPECT_EQ(busyLocalPaths(model), std::vector<std::string>{sources[0]}) << "finished rows are not busy";
}

// The same model on routes to the test sshd: an SFTP session behind a fixed provider, a profile id in the
// server's side.
class ServerQueueModelTest : public SftpServerTest {
protected:
    // Each call gives a new provider over the same session, with the same profile id. Calls made
    // for routing and for the job's places therefore all mean one side, and lead to the same
    // queue.
    QueueSide serverSide() const
    {
        return QueueSide{
            std::make_shared<StaticFileServiceProvider>(session),
            Place::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp}, profile)};
    }

    TestApplication application;
    TempFolder local;
    Uuid profile = Uuid::random();
};

// Sends six files to the server and fetches them back into another local folder, so that comparing
// the fetched files with the originals checks both directions at once.
TEST_F(ServerQueueModelTest, UploadAndDownloadRunInQueuesOfTheirOwn)
{
    QueueModelHarness harness(local);
    QueueModel &model = *harness.model;
    std::vector<std::string> sources;
    for (int index = 0; index < 6; ++index) {
        const std::filesystem::path path = local / ("file-" + std::to_string(index));
        // The sizes are 1, 50,001 and so on up to 250,001 bytes, with the letters 'k' to 'p'. No
        // file is empty and no two are alike in size or content, so a mix-up can't pass.
        writeText(path,
                  std::string(static_cast<std::size_t>(index) * 50'000 + 1, static_cast<char>('k' + index)));
        sources.push_back(path.string());
    }
    const std::string serverFolder = folder->makeFolder("in");
    TransferQueue &upload = model.transferQueues().routeQueue(QueueSide::thisMachine(), serverSide());
    EXPECT_EQ(model.transferQueues().destinationKey(upload), profile.toString());
    auto [sent, sentItems] = harness.job(sources, serverFolder);
    // harness.job() leaves both places at their defaults, so the server's place is set here to
    // agree with the queue the job goes into. The download below does the same for its source.
    sent.destination = serverSide().place;
    ASSERT_TRUE(harness.enqueue(sent, sentItems, upload));
    EXPECT_EQ(arrivingRows(model, serverFolder, profile.toString()).size(), sources.size());
    EXPECT_TRUE(arrivingRows(model, serverFolder, "local").empty()) << "the same path on the other side";
    upload.resumeJob(sent.id);
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));

    std::filesystem::create_directory(local / "back");
    // The targets of the upload become the sources of the download, which is possible only now
    // that all uploads have completed.
    std::vector<std::string> onServer;
    for (const TransferItem &item : sentItems)
        onServer.push_back(item.targetPath);
    TransferQueue &download = model.transferQueues().routeQueue(serverSide(), QueueSide::thisMachine());
    ASSERT_NE(&download, &upload);
    EXPECT_EQ(model.transferQueues().queues().size(), 3u);
    auto [fetched, fetchedItems] = harness.job(onServer, (local / "back").string());
    fetched.source = serverSide().place;
    ASSERT_TRUE(harness.enqueue(fetched, fetchedItems, download));
    EXPECT_EQ(model.rowCount(), 12);
    download.resumeJob(fetched.id);
    // Covers all twelve rows. Those of the upload are completed already, so in effect this waits
    // for the six of the download.
    ASSERT_TRUE(harness.waitForRows([](const QueueRow &row) { return row.state == State::completed; }));
    for (std::size_t index = 0; index < sources.size(); ++index) {
        EXPECT_EQ(readText(fetchedItems[index].targetPath), readText(sources[index]));
        EXPECT_EQ(harness.finished[sentItems[index].targetPath], 1);
        EXPECT_EQ(harness.finished[fetchedItems[index].targetPath], 1);
    }
    EXPECT_EQ(model.activeCount(), 0);
    EXPECT_EQ(harness.counted(), model.counts());

    // Cancelling everything reaches the finished jobs of both queues and changes none of their rows.
    harness.changes.clear();
    model.transferQueues().cancelAll();
    // Waits until what cancelAll() set off has been applied. Without this the list of changes
    // could be empty merely because no event had arrived yet.
    ASSERT_TRUE(eventsApplied(model));
    EXPECT_TRUE(harness.changes.empty()) << "an equal value is silent";
    EXPECT_TRUE(
        std::ranges::all_of(model.rows(), [](const QueueRow &row) { return row.state == State::completed; }));
}

} // namespace
} // namespace corvane::test
