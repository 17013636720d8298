// New work through the queue model: folder trees copied to the test sshd and back, plans of removals and
// copies (all or nothing, also across a restart), guarded replaces whose server file changed, the wait for
// jobs, unfinished work restored after a killed process, and the pruning of history. Real SQLite files, the
// real local disk and the real sshd throughout; the sqlite3 and sha256sum commands check what was left.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/QueueModel.h"
#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/Queue/QueueRecovery.h"
#include "TransferCore/StoredDate.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// process runs with the environment of the test.
extern char **environ;

namespace corvane::test {
namespace {

// An upper limit for a wait, not a delay: qWaitFor returns as soon as its condition holds, so a
// generous value costs time only when a test is about to fail.
constexpr int patienceMs = 60'000;

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is written out before the next line looks at the file.
void writeText(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The real store, failing where a test asks it to.
class CheckedStore final : public StateStore {
public:
    explicit CheckedStore(const std::filesystem::path &path) : store_(path) {}

    // Atomic, since the test sets these on its own thread while the queue's work may reach the
    // store from another one.
    std::atomic<bool> failCopyJobs = false;
    std::atomic<int> itemReads = 0;
    std::atomic<int> failItemReadsAfter = std::numeric_limits<int>::max(); // reads that still succeed

    void saveJob(const TransferJob &job) override
    {
        // Removal jobs still pass, so a plan with both kinds gets its removal stored before its
        // copies are refused, which is the half-stored plan the restart test needs. The throw
        // comes before the real store is called, so this call writes nothing.
        if (failCopyJobs && job.operation == TransferOperation::copy)
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "the disk is full");
        store_.saveJob(job);
    }
    void updateJobState(const Uuid &id, TransferState state) override { store_.updateJobState(id, state); }
    std::vector<TransferJob> loadJobs() override { return store_.loadJobs(); }
    std::vector<TransferJob> loadFinishedJobs() override { return store_.loadFinishedJobs(); }
    int purgeFinished(Date before) override { return store_.purgeFinished(before); }
    void saveItems(std::span<const TransferItem> items) override { store_.saveItems(items); }
    void updateItemProgress(const Uuid &id, TransferState state, std::int64_t offset,
                            VerificationLevel level) override
    {
        store_.updateItemProgress(id, state, offset, level);
    }
    void updateItemState(const Uuid &id, TransferState state) override { store_.updateItemState(id, state); }
    std::vector<TransferItem> loadItems(const Uuid &jobID) override
    {
        // The read is counted before the comparison, and a failing read counts too. With a limit
        // of 2, reads 1 and 2 succeed and the third throws, as does each one after it until the
        // limit or the count is changed.
        if (++itemReads > failItemReadsAfter)
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                "the items are damaged");
        return store_.loadItems(jobID);
    }
    void saveIntent(const OperationIntent &intent) override { store_.saveIntent(intent); }
    std::vector<OperationIntent> openIntents() override { return store_.openIntents(); }
    std::vector<OperationIntent> unresolvedIntents() override { return store_.unresolvedIntents(); }

private:
    SQLiteStateStore store_;
};

// A model over the database in `folder`, and blocking forms of its calls for the tests.
class Harness {
public:
    // The initializers run in the order the members are declared: the store first, then the
    // center, then the model that takes both. Destruction runs the other way, so the model goes
    // while the center it points to still exists.
    explicit Harness(const std::filesystem::path &database)
        : store(std::make_shared<CheckedStore>(database)),
          model(std::make_unique<QueueModel>(store, &center, [] { return true; }))
    {}

    std::optional<Uuid> transfer(TransferRequest request)
    {
        // The outer optional tells whether the callback has come, the inner one what it said. A
        // refused transfer sets the outer one to an empty inner one, which ends the wait at once;
        // a timeout leaves the outer one empty and records a failure. The caller gets an empty id
        // in both cases.
        std::optional<std::optional<Uuid>> id;
        model->jobs().enqueueTransfer(std::move(request), [&](std::optional<Uuid> made) { id = made; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return id.has_value(); }, patienceMs));
        return id.value_or(std::nullopt);
    }
    std::vector<Uuid> plan(QueuePlan plan)
    {
        // An empty list is a real answer, the one a refused plan gives, so the optional around it
        // is what tells "answered with no jobs" from "not answered yet".
        std::optional<std::vector<Uuid>> ids;
        model->jobs().enqueuePlan(std::move(plan), [&](std::vector<Uuid> made) { ids = std::move(made); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ids.has_value(); }, patienceMs));
        return ids.value_or(std::vector<Uuid>{});
    }
    // True means that the wait has ended, not that the jobs succeeded: failed jobs, jobs needing
    // attention and paused jobs that were never started end it as well. Callers check the states
    // themselves. False means the callback did not come in time.
    bool settle(const std::vector<Uuid> &ids)
    {
        bool settled = false;
        model->jobs().waitForJobs(ids, model.get(), [&] { settled = true; });
        return QTest::qWaitFor([&] { return settled; }, patienceMs);
    }
    void restore()
    {
        bool restored = false;
        model->restore().restoreJobs([&] { restored = true; });
        // An ASSERT leaves only the function it stands in, so after a timeout the calling test
        // records the failure and goes on with its next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return restored; }, patienceMs));
    }
    // No notice reads as an empty string, so comparing with "" checks that nothing was said.
    QString notice() const { return model->notice().value_or(QString()); }

    // Shared with the model, so a test can flip the switches and reset the counter after the model
    // has been built.
    std::shared_ptr<CheckedStore> store;
    InteractionCenter center;
    std::unique_ptr<QueueModel> model;
};

// Terms for a copy within this machine. The conflict policy keeps its default unless the test sets
// one afterwards.
JobTerms localTerms(const std::filesystem::path &root)
{
    JobTerms terms;
    terms.source = QueueSide::thisMachine();
    terms.destination = QueueSide::thisMachine();
    terms.destinationRoot = root.string();
    return terms;
}

class LocalEnqueueTest : public testing::Test {
protected:
    LocalEnqueueTest()
    {
        // The paths are member initializers and so are ready before this body runs. The tree has
        // files at three depths, which makes a job create nested folders, and top.txt lies outside
        // `d` so that a file can be a source by itself.
        std::filesystem::create_directories(from / "d" / "e" / "g");
        std::filesystem::create_directories(to);
        writeText(from / "d" / "a.txt", "alpha");
        writeText(from / "d" / "e" / "f.txt", "foxtrot");
        writeText(from / "d" / "e" / "g" / "h.bin", std::string(300'000, 'h'));
        writeText(from / "top.txt", "top");
    }

    TestApplication application;
    TempFolder folder;
    std::filesystem::path from = folder / "from";
    std::filesystem::path to = folder / "to";
    std::filesystem::path database = folder / "corvane.sqlite";
};

TEST_F(LocalEnqueueTest, FolderTreeArrivesWholeAndEachSkippedItemIsNamedWithItsReason)
{
    // One link beside files at the top of the copied folder and one a level deeper, so the notice
    // has to give each one's path from the copied folder and not just its name, which is the same
    // for both.
    std::filesystem::create_symlink(from / "d" / "a.txt", from / "d" / "link");
    std::filesystem::create_symlink(from / "top.txt", from / "d" / "e" / "link");
    Harness harness(database);
    TransferRequest request;
    request.sources = {(from / "d").string(), (from / "missing").string(), (from / "top.txt").string()};
    // The trailing slash is deliberate: joining it with the item's path must not give a double
    // slash, which the loop over the rows looks for.
    request.terms = localTerms(to.string() + "/");
    const std::optional<Uuid> id = harness.transfer(request);
    ASSERT_TRUE(id);
    EXPECT_EQ(harness.notice(), "3 items were skipped: d/link (a symbolic link), d/e/link (a symbolic link), "
                                "missing (could not be read).");
    ASSERT_TRUE(harness.settle({*id}));
    // Three files under `d` and top.txt. The two links and the missing source get no row.
    ASSERT_EQ(harness.model->rows().size(), 4u);
    for (const QueueRow &row : harness.model->rows()) {
        EXPECT_EQ(row.state, TransferState::completed) << row.targetPath;
        EXPECT_EQ(row.targetPath.find("//"), std::string::npos) << row.targetPath;
    }
    // The links were never copied, so diff would list them as present only in the source. They are
    // taken away to leave a comparison of what should have arrived.
    std::filesystem::remove(from / "d" / "link");
    std::filesystem::remove(from / "d" / "e" / "link");
    const CommandOutput diff = runCommand({"diff", "-r", (from / "d").string(), (to / "d").string()});
    EXPECT_EQ(diff.exitCode, 0) << diff.standardOutput;
    EXPECT_EQ(sha256(to / "top.txt"), sha256(from / "top.txt"));
}

// The job makes to/d/e and to/d/e/g, so it takes their files' absence from its listing; to/d was there, so
// its files are looked at, and a.txt, already there, is skipped by the job's policy, never overwritten.
TEST_F(LocalEnqueueTest, OnlyTheFoldersTheJobMadeAreTakenToBeEmpty)
{
    std::filesystem::create_directories(to / "d");
    writeText(to / "d" / "a.txt", "someone's");
    Harness harness(database);
    TransferRequest request;
    request.sources = {(from / "d").string()};
    request.terms = localTerms(to);
    request.terms.conflictPolicy = ConflictPolicy::skip;
    const std::optional<Uuid> id = harness.transfer(request);
    ASSERT_TRUE(id);
    ASSERT_TRUE(harness.settle({*id}));

    // Keyed by target path, so the comparison doesn't depend on the order of the rows. It also
    // fails if a file is missing or an extra one turns up.
    std::map<std::string, TransferState> states;
    for (const QueueRow &row : harness.model->rows())
        states[row.targetPath] = row.state;
    EXPECT_EQ(states, (std::map<std::string, TransferState>{
                          {(to / "d" / "a.txt").string(), TransferState::cancelled},
                          {(to / "d" / "e" / "f.txt").string(), TransferState::completed},
                          {(to / "d" / "e" / "g" / "h.bin").string(), TransferState::completed}}));
    EXPECT_EQ(readFile(to / "d" / "a.txt"), "someone's");
    EXPECT_EQ(sha256(to / "d" / "e" / "g" / "h.bin"), sha256(from / "d" / "e" / "g" / "h.bin"));
}

TEST_F(LocalEnqueueTest, SourceThatCannotBeReachedEnqueuesNothing)
{
    Harness harness(database);
    // A provider whose connection fails on the first request, so the enqueue ends before the
    // source has been listed. The count of jobs at the end shows that nothing was recorded by
    // then.
    struct Unreachable final : FileServiceProvider {
        std::shared_ptr<FileService> service(std::stop_token) override
        {
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the server went away");
        }
        void invalidate(const std::shared_ptr<FileService> &) noexcept override {}
    };
    TransferRequest request;
    request.sources = {(from / "top.txt").string()};
    request.terms = localTerms(to);
    request.terms.source = QueueSide{std::make_shared<Unreachable>(), Place::thisMachine(), Uuid::random()};
    EXPECT_FALSE(harness.transfer(request));
    EXPECT_EQ(harness.notice(), "Could not reach the source: the server went away");
    EXPECT_EQ(sqlite(database, "select count(*) from jobs;"), "0\n");
}

TEST_F(LocalEnqueueTest, TransferTheStoreRefusesIsToldAndLeavesNoRow)
{
    Harness harness(database);
    harness.store->failCopyJobs = true;
    TransferRequest request;
    // A folder with three files, so there are items that could be left behind. The query on the
    // items table checks that the refused job left none of them without their job.
    request.sources = {(from / "d").string()};
    request.terms = localTerms(to);
    EXPECT_FALSE(harness.transfer(request));
    EXPECT_EQ(harness.notice(), "Could not record the queue: the disk is full");
    EXPECT_EQ(harness.model->rowCount(), 0);
    EXPECT_EQ(sqlite(database, "select count(*) from items;"), "0\n");
}

// New rows come from the queue's events, in place when the enqueue ends: inserted at the end of their queue's
// segment (in the middle of the list when a later queue has rows), without a reset, in the order a full
// refresh gives; a job the queue keeps whole for its event is not read back from the store.
struct RowsFromEventsCase {
    const char *name;
    // How many items the measured job has. Compared with TransferQueue::addedHeldMost, it decides
    // whether the test may demand that the store isn't read.
    std::size_t items;
    std::size_t chunk;       // items the producer gives at once
    bool intoAnEarlierQueue; // a later route's queue has rows first
};

class RowsFromEventsTest : public LocalEnqueueTest, public testing::WithParamInterface<RowsFromEventsCase> {
protected:
    // Stores a job of `count` items given `chunk` at a time into `queue`, started by nobody.
    bool enqueue(QueueModel &model, TransferQueue &queue, std::size_t count, std::size_t chunk)
    {
        // The paths f0, f1 and so on are made up and no such files exist. That is enough here,
        // because the job is stored and shown but not run.
        TransferJob job;
        job.id = Uuid::random();
        job.destinationRoot = to.string();
        job.createdAt = currentDate();
        // The position lives in the closure, which is why the lambda is mutable: each call goes on
        // where the last one stopped. With 3 items and a chunk of 2 it gives f0 and f1, then f2,
        // then an empty vector from there on. The job and the numbers are captured by value, so
        // the producer doesn't depend on this function's locals.
        StateStore::ItemChunks chunks = [this, job, count, chunk, next = std::size_t{0}]() mutable {
            std::vector<TransferItem> items;
            for (; next < count && items.size() < chunk; ++next) {
                TransferItem item;
                item.id = Uuid::random();
                item.jobID = job.id;
                item.sourcePath = (from / ("f" + std::to_string(next))).string();
                item.targetPath = (to / ("f" + std::to_string(next))).string();
                item.totalBytes = 1;
                items.push_back(std::move(item));
            }
            return items;
        };
        // Empty until the handle has ended, then whether it succeeded. Connecting after the
        // enqueue call misses nothing, since a handle says nothing inside the call.
        std::optional<bool> stored;
        const JobHandle *handle = model.jobs().enqueueJobInChunks(job, std::move(chunks), queue);
        QObject::connect(handle, &JobHandle::ended, [&, handle] { stored = handle->outcome().succeeded(); });
        // The order matters: the value is read only when the wait succeeded, so a timeout returns
        // false and does not dereference an empty optional.
        return QTest::qWaitFor([&] { return stored.has_value(); }, patienceMs) && *stored;
    }

    // Ids with their states in display order. Comparing two such lists finds a moved, lost or
    // doubled row as well as a changed state.
    static std::vector<std::pair<Uuid, TransferState>> shown(const QueueModel &model)
    {
        std::vector<std::pair<Uuid, TransferState>> rows;
        for (int index = 0; index < model.rowCount(); ++index)
            rows.emplace_back(*model.idAt(index), *model.stateAt(index));
        return rows;
    }
};

TEST_P(RowsFromEventsTest, RowsArriveWithTheEnqueueInTheOrderOfARefresh)
{
    const RowsFromEventsCase &given = GetParam();
    Harness harness(database);
    QueueModel &model = *harness.model;
    if (given.intoAnEarlierQueue) {
        // A side with a fresh random id makes a route of its own, so its queue comes after the
        // first one. Its three rows are in the list before the measured job, whose rows must then
        // go in ahead of them.
        const QueueSide other{QueueSide::thisMachine().provider, Place::thisMachine(), Uuid::random()};
        ASSERT_TRUE(enqueue(model, model.transferQueues().routeQueue(other, other), 3, 2));
    }
    const int before = model.rowCount();
    // The spies and the zeroed counter come after the preparing enqueue, so that its insertions
    // and reads are not mistaken for those of the job being measured.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    harness.store->itemReads = 0;
    ASSERT_TRUE(enqueue(model, *model.transferQueues().queues().front(), given.items, given.chunk));
    EXPECT_EQ(model.rowCount(), before + static_cast<int>(given.items));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last, so index 1 is the row where the
    // insertion began. It is 0 even when three rows of the later queue were already shown.
    EXPECT_EQ(inserted.front().at(1).toInt(), 0) << "the first queue's rows come first";
    EXPECT_EQ(model.counts().rows, model.rowCount());
    // A larger job is not kept whole for its event, so its rows may need the store, and neither
    // check would hold for it. The loop can count from row 0 because the first queue's rows lead
    // the list.
    if (given.items <= TransferQueue::addedHeldMost) {
        EXPECT_EQ(harness.store->itemReads, 0) << "the rows came whole with the event";
        for (int index = 0; index < static_cast<int>(given.items); ++index)
            ASSERT_NE(model.wholeRowAt(index), nullptr) << index;
    }
    // Taken before the refresh, which rebuilds the rows from the full state. Equal lists mean that
    // the insertions alone had already put each row in its final place.
    const auto fromEvents = shown(model);
    bool refreshed = false;
    model.refreshRows([&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, patienceMs));
    EXPECT_EQ(shown(model), fromEvents);
}

// The big job arrives as eight chunks of 700 and one of 400. The last case arrives as eight chunks
// of 70 and one of 40, and ends with 603 rows because three were there before. The names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Jobs, RowsFromEventsTest,
                         testing::Values(RowsFromEventsCase{"smallJob", 3, 3, false},
                                         RowsFromEventsCase{"chunkedBigJob", 6000, 700, false},
                                         RowsFromEventsCase{"intoAnEarlierQueue", 600, 70, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What one enqueue's handle says, in order: storing when the call returns, then how the store took the job
// (its row in place once it says stored), and then a watch on the job settles once the job is cancelled (a
// job that no queue holds counts as settled, cancelled).
struct HandleCase {
    const char *name;
    bool storeRefuses;
};

class JobHandleTest : public LocalEnqueueTest, public testing::WithParamInterface<HandleCase> {};

TEST_P(JobHandleTest, SaysStoringThenHowTheStoreTookTheJobThenSettled)
{
    Harness harness(database);
    harness.store->failCopyJobs = GetParam().storeRefuses;
    QueueModel &model = *harness.model;
    TransferJob job;
    job.id = Uuid::random();
    job.destinationRoot = to.string();
    job.createdAt = currentDate();
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = job.id;
    item.sourcePath = (from / "top.txt").string();
    item.targetPath = (to / "top.txt").string();
    JobHandle *handle = model.jobs().enqueueJob(job, {item}, model.transferQueues().thisMachineQueue());
    // The handle deletes itself after it has ended. A QPointer turns null when that happens, so
    // the deletion can be observed without touching a dangling pointer.
    const QPointer<JobHandle> kept(handle);
    std::optional<JobHandle::State> endedAs;
    bool rowAtTheEnd = false;
    // State and row are read inside the signal, because the promise is that the row is in place at
    // that moment. Reading them after the wait would also pass if the row came a little later, and
    // the handle might be gone by then.
    QObject::connect(handle, &JobHandle::ended, [&, handle] {
        endedAs = handle->state();
        rowAtTheEnd = model.row(item.id) != nullptr;
    });
    EXPECT_EQ(handle->state(), JobHandle::State::storing) << "nothing is said inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return endedAs.has_value(); }, patienceMs));
    EXPECT_EQ(*endedAs, GetParam().storeRefuses ? JobHandle::State::refused : JobHandle::State::stored);
    EXPECT_EQ(rowAtTheEnd, !GetParam().storeRefuses);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, patienceMs))
        << "a handle goes once it has ended";

    QObject receiver;
    // This is a new handle, made for watching, since the one from the enqueue no longer exists. In
    // the refused case the job was never stored, and the watch must still answer with the same
    // state as for a job that was cancelled.
    const JobHandle *watch = model.jobs().watchJobs({job.id}, &receiver);
    std::optional<SettledStates> settled;
    QObject::connect(watch, &JobHandle::settled, [&](const SettledStates &states) { settled = states; });
    model.transferQueues().thisMachineQueue().cancelJob(job.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.has_value(); }, patienceMs));
    EXPECT_EQ(*settled, (SettledStates{{job.id, TransferState::cancelled}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, JobHandleTest,
                         testing::Values(HandleCase{"taking", false}, HandleCase{"refusing", true}),
                         [](const auto &info) { return std::string(info.param.name); });

QueuePlan removalsAndCopies(const std::filesystem::path &from, const std::filesystem::path &to)
{
    QueuePlan plan;
    plan.terms = localTerms(to);
    plan.terms.conflictPolicy = ConflictPolicy::replace;
    // The numbers are the sizes of the files the fixture wrote: "alpha" has 5 bytes and "top" has
    // 3. The targets lie in folders that don't exist yet, so the job has to make `x` and `x/y`.
    // The empty braces put no expectation on the targets.
    plan.files = {{(from / "d" / "a.txt").string(), (to / "x" / "y" / "1").string(), 5, {}},
                  {(from / "top.txt").string(), (to / "x" / "2").string(), 3, {}}};
    // The removal carries the size and date the file has now, so old.txt must exist before this
    // function is called.
    const RemoteEntry old = LocalFileService().stat((to / "old.txt").string(), {});
    plan.removals = {{(to / "old.txt").string(), SourceSnapshot{old.size, old.modifiedAt, std::nullopt}, 3}};
    // No file goes into this folder, so it appears only if the plan's own list of directories is
    // carried out.
    plan.directories = {(to / "empty").string()};
    return plan;
}

TEST_F(LocalEnqueueTest, PlanWithRemovalsAndCopiesStartsBoth)
{
    writeText(to / "old.txt", "old");
    Harness harness(database);
    const std::vector<Uuid> ids = harness.plan(removalsAndCopies(from, to));
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(harness.settle(ids));
    // The removal's id comes first and the copies' second, the same order in which the jobs were
    // stored, as the query at the end shows.
    EXPECT_EQ(harness.model->jobStates().at(ids[0]), TransferState::completed);
    EXPECT_EQ(harness.model->jobStates().at(ids[1]), TransferState::completed);
    EXPECT_FALSE(std::filesystem::exists(to / "old.txt"));
    EXPECT_EQ(sha256(to / "x" / "y" / "1"), sha256(from / "d" / "a.txt"));
    EXPECT_EQ(sha256(to / "x" / "2"), sha256(from / "top.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(to / "empty"));
    EXPECT_EQ(sqlite(database, "select operation from jobs order by rowid;"), "removeAtDestination\ncopy\n");
}

TEST_F(LocalEnqueueTest, PlanWhoseCopiesCannotBeStoredNeverRunsNotEvenAfterARestart)
{
    writeText(to / "old.txt", "old");
    {
        Harness harness(database);
        harness.store->failCopyJobs = true;
        // The removal is stored before the copies are refused, so the plan has to take it back. An
        // empty list tells the caller that no part of it will run.
        EXPECT_TRUE(harness.plan(removalsAndCopies(from, to)).empty());
        EXPECT_EQ(harness.notice(), "Could not record the queue: the disk is full");
    } // the queues close here, after their posted steps
    // Read after the first model is gone, so this is the state a restart finds. Had the removal
    // been left in a state that can run, the next start could delete old.txt without its copies.
    EXPECT_EQ(sqlite(database, "select operation, state from jobs;"), "removeAtDestination|cancelled\n");
    Harness restarted(database);
    restarted.restore();
    // Resuming gives a wrongly restored removal its chance to run. Without this, old.txt would
    // survive merely because nothing had been started, and the checks below would prove nothing.
    restarted.model->transferQueues().resumeAll();
    std::vector<Uuid> restoredJobs;
    for (const QueueRow &row : restarted.model->rows())
        restoredJobs.push_back(row.jobID);
    ASSERT_TRUE(restarted.settle(restoredJobs));
    for (const QueueRow &row : restarted.model->rows())
        EXPECT_EQ(row.state, TransferState::cancelled) << "only the history shows the cancelled removal";
    EXPECT_TRUE(std::filesystem::exists(to / "old.txt"));
    EXPECT_FALSE(std::filesystem::exists(to / "x" / "2"));
}

TEST_F(LocalEnqueueTest, WaitingEndsForNoJobsUnknownJobsAndFinishedJobs)
{
    Harness harness(database);
    bool done = false;
    harness.model->jobs().waitForJobs({}, nullptr, [&] { done = true; });
    // Checked before the event loop has turned. A callback inside the call would reach a caller
    // that has not finished its own step yet.
    EXPECT_FALSE(done) << "delivered from the event loop, never inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, patienceMs));
    EXPECT_TRUE(harness.settle({Uuid::random()})) << "a job no queue holds counts as settled";

    TransferRequest request;
    request.sources = {(from / "top.txt").string()};
    request.terms = localTerms(to);
    const std::optional<Uuid> id = harness.transfer(request);
    ASSERT_TRUE(id);
    ASSERT_TRUE(harness.settle({*id}));
    EXPECT_EQ(harness.model->jobStates().at(*id), TransferState::completed);

    // A receiver that goes first gets nothing.
    auto receiver = std::make_unique<QObject>();
    // The job has already finished, so the answer is due on the next turn of the event loop. The
    // receiver is destroyed before that turn, and the wait for background work then gives a wrong
    // delivery time to show itself.
    bool late = false;
    harness.model->jobs().waitForJobs({*id}, receiver.get(), [&] { late = true; });
    receiver.reset();
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(late);
}

TEST_F(LocalEnqueueTest, PruningKeepsWhatIsNewOrUnfinished)
{
    // Writes straight to the database through a store that lives for one statement, so the rows
    // are there and the store is closed again before the harness opens the file.
    const auto job = [&](TransferState state, int daysOld) {
        TransferJob made;
        made.id = Uuid::random();
        made.state = state;
        made.createdAt = currentDate() - std::chrono::days(daysOld);
        SQLiteStateStore(database).saveJob(made);
    };
    job(TransferState::completed, 10);
    job(TransferState::cancelled, 8);
    job(TransferState::completed, 2);
    job(TransferState::paused, 30);
    Harness harness(database);
    bool pruned = false;
    // A negative number of days switches pruning off: the callback still comes, but the four jobs
    // remain, even the completed one that is ten days old.
    harness.model->restore().pruneHistory(-1, currentDate(), [&] { pruned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pruned; }, patienceMs));
    EXPECT_EQ(sqlite(database, "select count(*) from jobs;"), "4\n");
    pruned = false;
    // With a limit of seven days the finished jobs of ten and eight days go. The completed one of
    // two days is too new, and the paused one stays at thirty days because it is unfinished.
    harness.model->restore().pruneHistory(7, currentDate(), [&] { pruned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pruned; }, patienceMs));
    EXPECT_EQ(sqlite(database, "select state from jobs order by state;"), "completed\npaused\n");
}

// An upload to a server that is no longer saved.
TransferJob savedUpload(const std::filesystem::path &database, const std::filesystem::path &source)
{
    // Only the endpoint and the remote path are fixed here; the support helper with four arguments
    // does the storing.
    return test::savedUpload(database, Endpoint{"files.example", 22, TransferProtocol::sftp}, source.string(),
                             "/srv/top.txt");
}

TEST_F(LocalEnqueueTest, KilledTransferIsRestoredPausedAndFinishesAfterResume)
{
    // The child's copy is stopped while it reads, and the checks below look for this file at the
    // target, so it stands for the transfer that was cut off.
    writeText(from / "d" / "big.bin", std::string(6 * 1024 * 1024, 'b'));
    const TransferJob upload = savedUpload(database, from / "top.txt");
    std::filesystem::create_directory(folder / "markers");
    // The child program gets the database, the source folder, the target folder and a folder for
    // its markers, in that order. It works on the same database file that this test opens after
    // its death.
    const std::vector<std::string> arguments{CORVANE_QUEUE_MODEL_CRASH_CHILD, database.string(),
                                             (from / "d").string(), to.string(),
                                             (folder / "markers").string()};
    // The pointers lead into the strings of `arguments`, which must stay alive and unchanged until
    // the spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // The outcome is kept and asserted only after the child has been killed and reaped. Asserting
    // here would leave the test early with the child still running on the database.
    const bool reading =
        QTest::qWaitFor([&] { return std::filesystem::exists(folder / "markers" / "reading"); }, patienceMs);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it has really ended, and no longer holds the database,
    // before anything else opens the file.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reading) << "the child never reached the held read";

    // The upload's row in the jobs table is the first line of this output. Its items follow, mixed
    // with those of the interrupted job, which are expected to change.
    const std::string uploadBefore = sqlite(database, "select * from jobs where id = '" +
                                                          upload.id.toString() + "'; select * from items;");
    Harness harness(database);
    harness.restore();
    EXPECT_EQ(harness.notice(),
              "1 paused job waits for you to continue it. 1 unfinished job belongs to a server that is no "
              "longer saved and was left alone.");
    ASSERT_FALSE(harness.model->rows().empty());
    const Uuid restored = harness.model->rows().front().jobID;
    ASSERT_TRUE(harness.settle({restored})); // a job that had started would be waited for
    for (const QueueRow &row : harness.model->rows())
        EXPECT_NE(row.state, TransferState::transferring) << "nothing starts before Resume";
    // The interrupted copy must not have left a file under its final name, since a partial file
    // there would look like a finished one.
    EXPECT_FALSE(std::filesystem::exists(to / "d" / "big.bin"));
    // Only the first line of the earlier output, the upload's own row, is compared. Finding it at
    // position 0 means the new output begins with the same row, column for column.
    EXPECT_EQ(
        sqlite(database, "select * from jobs where id = '" + upload.id.toString() + "'; select * from items;")
            .find(uploadBefore.substr(0, uploadBefore.find('\n'))),
        0u)
        << "the job of a deleted server stays as it was";

    harness.model->transferQueues().resumeAll();
    const bool settled = harness.settle({restored});
    // When the wait ran out, each row's state and detail are reported first, because the ASSERT
    // below ends the test and would leave nothing to explain the timeout.
    for (const QueueRow &row : harness.model->rows())
        if (!settled)
            ADD_FAILURE() << row.targetPath << " " << toString(row.state) << " " << row.detail.value_or("");
    ASSERT_TRUE(settled);
    EXPECT_EQ(harness.model->jobStates().at(restored), TransferState::completed);
    const CommandOutput diff = runCommand({"diff", "-r", (from / "d").string(), (to / "d").string()});
    EXPECT_EQ(diff.exitCode, 0) << diff.standardOutput;
    // Resuming everything must not touch the job that belongs to no saved server, so it is still
    // paused after the other one has finished.
    EXPECT_EQ(sqlite(database, "select state from jobs where id = '" + upload.id.toString() + "';"),
              "paused\n");
}

TEST_F(LocalEnqueueTest, JobWhoseItemsCannotBeReadIsOfferedAgain)
{
    savedUpload(database, from / "top.txt");
    {
        Harness harness(database);
        // The saved job names a server that isn't stored here. Answering with this machine for
        // both sides lets the restore go on to read the items, where the test wants it to fail,
        // and not set the job aside as belonging to a deleted server.
        harness.model->restore().setProvidersForRestoredJob([](const TransferJob &) {
            return std::optional(std::pair(QueueSide::thisMachine(), QueueSide::thisMachine()));
        });
        // Only the restore's own reads fail: the reads of a recovery (which finds nothing more to do the
        // second time) are let through.
        QueueRecovery(harness.store, std::make_shared<LocalFileService>()).recover();
        const int recoveryReads = harness.store->itemReads;
        // The counter is not reset, so the limit includes the reads already made. If a recovery
        // takes 1 read, the limit is 2: one was spent above, the restore's own recovery spends the
        // second, and the third, which loads the items to show, throws.
        harness.store->failItemReadsAfter = 2 * recoveryReads;
        harness.restore();
        EXPECT_EQ(
            harness.notice(),
            "The queue could not be read: the saved queue could not be decoded, so what it holds is not "
            "shown. The log has the details.");
        EXPECT_TRUE(harness.model->rows().empty());
    }
    // A new harness has a new store wrapper without a limit, so the same database can now be read.
    // The job comes back only if the failed attempt left it as it was.
    Harness again(database);
    again.model->restore().setProvidersForRestoredJob([](const TransferJob &) {
        return std::optional(std::pair(QueueSide::thisMachine(), QueueSide::thisMachine()));
    });
    again.restore();
    EXPECT_EQ(again.notice(), "1 paused job waits for you to continue it.");
    EXPECT_EQ(again.model->rows().size(), 1u);
    EXPECT_EQ(again.model->rows().front().state, TransferState::paused);
}

// Transfers to and from the test sshd through a session behind a fixed provider.
class ServerEnqueueTest : public SftpServerTest {
protected:
    // The provider is new on each call, but it wraps the same session, and the place carries the
    // same profile id, so calls within one test describe the same server.
    QueueSide serverSide() const
    {
        return QueueSide{
            std::make_shared<StaticFileServiceProvider>(session),
            Place::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp}, profile)};
    }
    JobTerms terms(bool upload, const std::string &root) const
    {
        JobTerms made;
        // One side is the server and the other is this machine, with `upload` choosing the
        // direction. The root is a path on the destination's side.
        made.source = upload ? QueueSide::thisMachine() : serverSide();
        made.destination = upload ? serverSide() : QueueSide::thisMachine();
        made.destinationRoot = root;
        made.conflictPolicy = ConflictPolicy::replace;
        return made;
    }

    TestApplication application;
    TempFolder local;
    Uuid profile = Uuid::random();
};

TEST_F(ServerEnqueueTest, FolderTreeToTheServerAndBackIsIdentical)
{
    const std::filesystem::path tree = local / "tree";
    std::filesystem::create_directories(tree / "a" / "b" / "c");
    // An empty folder, and below a file of zero bytes, are included because neither has content
    // whose transfer would create it along the way.
    std::filesystem::create_directories(tree / "empty");
    writeText(tree / "one.txt", "one");
    writeText(tree / "a" / "two.bin", std::string(1'500'000, 'x'));
    writeText(tree / "a" / "b" / "c" / "three", "three");
    writeText(tree / "a" / "b" / "zero", "");
    Harness harness(local / "corvane.sqlite");
    const std::string serverRoot = folder->makeFolder("in");
    // The login account has to own the folder, or the upload could not create anything in it.
    folder->giveToAccount(serverRoot);

    TransferRequest up{{tree.string()}, TransferOperation::copy, terms(true, serverRoot), {}};
    const std::optional<Uuid> sent = harness.transfer(up);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(harness.settle({*sent}));
    EXPECT_EQ(harness.model->jobStates().at(*sent), TransferState::completed);

    std::filesystem::create_directory(local / "back");
    TransferRequest down{
        {serverRoot + "/tree"}, TransferOperation::copy, terms(false, (local / "back").string()), {}};
    const std::optional<Uuid> fetched = harness.transfer(down);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(harness.settle({*fetched}));
    // An empty notice after both directions means that no item of the tree was skipped.
    EXPECT_EQ(harness.notice(), "");
    const CommandOutput diff = runCommand({"diff", "-r", tree.string(), (local / "back" / "tree").string()});
    EXPECT_EQ(diff.exitCode, 0) << diff.standardOutput;

    // OpenSSH's own client fetches the same tree from the server.
    std::filesystem::create_directory(local / "sftp");
    // A round trip alone could hide a mistake that the upload makes and the download undoes. A
    // separate client shows what is really on the server. The commands come from standard input,
    // and the host key options keep the run independent of the user's known hosts.
    const CommandOutput sftp =
        runCommand({"sftp", "-q", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                    "UserKnownHostsFile=/dev/null", "-i", key_, "-P", std::to_string(port_), "-b", "-",
                    user_ + "@" + host_},
                   "get -r " + serverRoot + "/tree " + (local / "sftp").string() + "\n");
    ASSERT_EQ(sftp.exitCode, 0) << sftp.standardOutput;
    const CommandOutput same =
        runCommand({"diff", "-r", (local / "sftp" / "tree").string(), (local / "back" / "tree").string()});
    EXPECT_EQ(same.exitCode, 0) << same.standardOutput;
}

// Links on the server, at the top and inside a copied folder (to a folder, to their own folder, leading
// nowhere), are left out and said; nothing is written for them and nothing is retried.
TEST_F(ServerEnqueueTest, ServerLinksAreSkippedAndSaidNeverFollowed)
{
    const std::string site = folder->makeFolder("site");
    folder->makeFile("site/index.html", "<html>");
    folder->makeFolder("site/releases");
    folder->makeFolder("site/releases/v2");
    folder->makeFile("site/releases/v2/app.js", "app");
    // The targets are relative, so each link is resolved from its own folder: `current` leads to a
    // real folder, `selfloop` back to its own folder and `dangling` nowhere. Following `selfloop`
    // would descend without end. `latest` lies outside the site folder because it is used as a
    // source itself.
    for (const auto &[name, target] :
         {std::pair{"site/current", "releases/v2"}, std::pair{"site/selfloop", "."},
          std::pair{"site/dangling", "gone"}, std::pair{"latest", "site"}}) {
        std::filesystem::create_symlink(target, *folder / name);
        folder->giveToAccount(*folder / name);
    }
    std::filesystem::create_directory(local / "back");
    Harness harness(local / "corvane.sqlite");

    TransferRequest down{
        {site, *folder / "latest"}, TransferOperation::copy, terms(false, (local / "back").string()), {}};
    const std::optional<Uuid> fetched = harness.transfer(down);
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(harness.notice().contains(QStringLiteral("symbolic link"))) << harness.notice().toStdString();
    ASSERT_TRUE(harness.settle({*fetched}));

    // Completed rows alone would not show that a link was followed, since its files would arrive
    // as well. The exact set of targets does: app.js may come from releases/v2 but not a second
    // time from `current` or `latest`.
    std::set<std::string> arrived;
    for (const QueueRow &row : harness.model->rows()) {
        EXPECT_EQ(row.state, TransferState::completed) << row.targetPath << ": " << row.detail.value_or("");
        arrived.insert(row.targetPath);
    }
    const std::string back = (local / "back").string();
    EXPECT_EQ(arrived, (std::set<std::string>{back + "/site/index.html", back + "/site/releases/v2/app.js"}));
    // Looks at the disk and not at the rows, folders included, so a leftover that no row mentions
    // is found too.
    std::set<std::string> left;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(back))
        left.insert(entry.path().string());
    EXPECT_EQ(left, (std::set<std::string>{back + "/site", back + "/site/index.html", back + "/site/releases",
                                           back + "/site/releases/v2", back + "/site/releases/v2/app.js"}))
        << "no link, no partial file";
}

// A guarded replace on the server: what the target is expected to be, whether it is rewritten after the
// plan was made, whether it goes through a plan or a transfer of one file, and whether it is replaced.
struct GuardCase {
    const char *name;
    // The plan was made believing that no file is there, although the test always puts one there.
    bool expectsAbsent;
    bool rewritten;
    bool asPlan;
    bool replaced;
};

class GuardedReplaceTest : public ServerEnqueueTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(GuardedReplaceTest, ChangedTargetNeedsAttentionAndKeepsItsBytes)
{
    const GuardCase &guard = GetParam();
    const std::filesystem::path source = local / "report.txt";
    writeText(source, "the new report, longer than the old one");
    const std::string serverRoot = folder->makeFolder("out");
    folder->giveToAccount(serverRoot);
    const std::string target = folder->makeFile("out/report.txt", "the old report");
    folder->giveToAccount(target);
    // Taken before the possible rewrite, so the expectation describes the file as the plan saw it.
    const RemoteEntry planned = session->stat(target, {});
    const TargetExpectation expectation =
        guard.expectsAbsent
            ? TargetExpectation::absent()
            : TargetExpectation::matching(SourceSnapshot{planned.size, planned.modifiedAt, std::nullopt});
    if (guard.rewritten) {
        // The new text is longer than the old one, 33 bytes against 14, so the size gives the
        // change away even if both writes fall into the same second and have equal dates.
        folder->makeFile("out/report.txt", "someone else's edit of the report");
        folder->giveToAccount(target);
    }
    // Taken after the rewrite: where the replace is held back, the other person's edit is what
    // must survive, not the first version.
    const std::string kept = sha256(target);

    Harness harness(local / "corvane.sqlite");
    std::vector<Uuid> ids;
    if (guard.asPlan) {
        QueuePlan plan;
        plan.terms = terms(true, serverRoot);
        plan.files = {{source.string(), target, 40, expectation}};
        ids = harness.plan(plan);
    } else {
        // The same expectation given with a transfer of a single source file, whose target is
        // found from the destination root and the file's name.
        const std::optional<Uuid> id = harness.transfer(
            {{source.string()}, TransferOperation::copy, terms(true, serverRoot), expectation});
        if (id)
            ids = {*id};
    }
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(harness.settle(ids));
    ASSERT_EQ(harness.model->rows().size(), 1u);
    if (guard.replaced) {
        EXPECT_EQ(harness.model->rows().front().state, TransferState::completed);
        EXPECT_EQ(sha256(target), sha256(source));
    } else {
        // The terms ask for replacing, yet the expectation wins: the item stops for a decision and
        // the file keeps the bytes it had when the job was enqueued.
        EXPECT_EQ(harness.model->rows().front().state, TransferState::needsAttention);
        EXPECT_EQ(sha256(target), kept);
    }
    EXPECT_EQ(sqlite(local / "corvane.sqlite", "select conflict_policy from jobs;"), "ask\n")
        << "a guarded copy runs under ask";
}

// A guarded upload that failed keeps its guard and expected target, since a retry may run it again: once the
// folder takes files again, the retry replaces the file it expects without asking anybody. (The model lets
// go of both only when the item completes or is cancelled.)
TEST_F(ServerEnqueueTest, RetriedGuardedUploadIsStillAnsweredByItsGuard)
{
    const std::filesystem::path source = local / "report.txt";
    writeText(source, "the new report");
    const std::string serverRoot = folder->makeFolder("locked");
    folder->giveToAccount(serverRoot);
    const std::string target = folder->makeFile("locked/report.txt", "the old report");
    folder->giveToAccount(target);
    const RemoteEntry planned = session->stat(target, {});
    // The file is not changed after this, so the expectation still holds at the retry and the
    // guard can answer for the user.
    const TargetExpectation expectation =
        TargetExpectation::matching(SourceSnapshot{planned.size, planned.modifiedAt, std::nullopt});
    ::chmod(serverRoot.c_str(), 0555); // the partial file cannot be made beside the target

    Harness harness(local / "corvane.sqlite");
    const std::optional<Uuid> id =
        harness.transfer({{source.string()}, TransferOperation::copy, terms(true, serverRoot), expectation});
    ASSERT_TRUE(id);
    ASSERT_TRUE(harness.settle({*id}));
    // The failure has to come first, because the test is about what a failed item still carries
    // when it is run again.
    ASSERT_EQ(harness.model->rows().front().state, TransferState::failed);

    ::chmod(serverRoot.c_str(), 0755);
    harness.model->transferQueues().retryFailed();
    // The wait ends on either outcome, completion or a pending question. A retry that asked would
    // otherwise sit until the time limit, and the check below would say less about the cause.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return harness.model->rows().front().state == TransferState::completed ||
                   harness.center.pending().has_value();
        },
        patienceMs));
    EXPECT_FALSE(harness.center.pending()) << "the retry was asked about";
    EXPECT_EQ(sha256(target), sha256(source));
}

// The flags are, in order: expects no file, rewritten after planning, sent as a plan, replaced.
// For example, RewrittenPlanned expects the old file, finds the edited one and must leave it,
// while UnexpectedPlanned expects no file and fails on the untouched old one. Only the cases whose
// expectation still matches the server end in a replaced file.
INSTANTIATE_TEST_SUITE_P(Targets, GuardedReplaceTest,
                         testing::Values(GuardCase{"UnchangedPlanned", false, false, true, true},
                                         GuardCase{"RewrittenPlanned", false, true, true, false},
                                         GuardCase{"UnexpectedPlanned", true, false, true, false},
                                         GuardCase{"UnchangedOneFile", false, false, false, true},
                                         GuardCase{"RewrittenOneFile", false, true, false, false}),
                         [](const testing::TestParamInfo<GuardCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace corvane::test
