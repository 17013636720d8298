// Queue recovery at launch over a real database and the local disk: open intents reconciled against what
// is on disk (and server paths never looked at), confirmed downloads completed, cut-off removals settled, and
// every unfinished job set to wait for the user.

#include "TransferCore/Queue/QueueRecovery.h"

#include "LocalFS/LocalFileService.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"

namespace corvane::test {
namespace {

using State = TransferState;
using Kind = Reconciliation::Kind;

// Each test stores jobs, items and intents as a cut-off run would leave them, arranges files under
// local, calls recover, and compares the report with what the database then holds.
class QueueRecoveryTest : public testing::Test {
protected:
    QueueRecoveryTest() { std::filesystem::create_directory(local); }

    // Every call builds a fresh QueueRecovery, so a second call in one test knows only what the
    // database and the disk hold, as a second launch would.
    RecoveryReport recover() { return QueueRecovery(store, disk).recover(); }

    // A job stored in `state`; a download from a server unless `thisMachineOnly`.
    TransferJob storedJob(State state, TransferOperation operation = TransferOperation::copy,
                          TransferDirection direction = TransferDirection::download,
                          bool thisMachineOnly = false)
    {
        TransferJob job;
        job.id = Uuid::random();
        const Place server =
            Place::onServer(Endpoint{"files.example", 22, TransferProtocol::sftp}, std::nullopt);
        const bool download = direction == TransferDirection::download;
        job.source = thisMachineOnly || !download ? Place::thisMachine() : server;
        job.destination = thisMachineOnly || download ? Place::thisMachine() : server;
        job.destinationRoot = direction == TransferDirection::download ? local.string() : "/srv/in";
        job.operation = operation;
        job.state = state;
        job.createdAt = currentDate();
        store->inner().saveJob(job);
        return job;
    }

    TransferItem storedItem(const TransferJob &job, const std::string &source, const std::string &target,
                            State state)
    {
        const TransferItem item = newTransferItem(job.id, source, target, state);
        store->inner().saveItems(std::span(&item, 1));
        return item;
    }

    // No job or item id is set on the intent. Without a location, whether its path is local has to
    // come from the stored jobs' items.
    OperationIntent storedIntent(OperationIntent::Mutation mutation,
                                 std::optional<std::int64_t> expectedSize = {},
                                 std::optional<Location> location = std::nullopt)
    {
        OperationIntent intent;
        intent.id = Uuid::random();
        intent.mutation = std::move(mutation);
        intent.location = std::move(location);
        // Only the size is recorded and the other two attributes stay empty, so a finished move
        // can be checked against the size and nothing finer.
        if (expectedSize)
            intent.expected = SourceSnapshot{*expectedSize, std::nullopt, std::nullopt};
        intent.state = OperationIntent::State::inFlight;
        store->inner().saveIntent(intent);
        return intent;
    }

    std::string partialOf(const TransferItem &item) const
    {
        return item.targetPath + ".corvane-part-" + item.id.toString();
    }

    TempFolder folder;
    std::filesystem::path local = folder / "local";
    std::shared_ptr<QueueStore> store = std::make_shared<QueueStore>(folder / "corvane.sqlite");
    std::shared_ptr<LocalFileService> disk = std::make_shared<LocalFileService>();
};

TEST_F(QueueRecoveryTest, NothingToRecoverWritesNothing)
{
    EXPECT_EQ(recover(), RecoveryReport{});
    for (const std::string &call : store->calls.all())
        EXPECT_TRUE(call == "loadJobs" || call == "openIntents") << call;
}

// The evidence is a target of 1234 bytes, the expected size, and no partial file. Confirming the
// intent takes the item from finalizing to completed, and as the job's only item it ends the job
// too.
TEST_F(QueueRecoveryTest, DownloadMovedIntoPlaceJustBeforeTheEndIsCompleted)
{
    const TransferJob job = storedJob(State::transferring);
    const TransferItem item =
        storedItem(job, "/srv/report.pdf", (local / "report.pdf").string(), State::finalizing);
    writeFile(item.targetPath, std::string(1234, 'r')); // the partial file is gone: it became the target
    const OperationIntent intent =
        storedIntent(OperationIntent::FinalizeUpload{partialOf(item), item.targetPath}, 1234);

    const RecoveryReport report = recover();
    ASSERT_EQ(report.reconciled.size(), 1u);
    EXPECT_EQ(report.reconciled[0].verdict, Reconciliation::confirmed());
    EXPECT_EQ(report.reconciled[0].intent.state, OperationIntent::State::confirmed);
    EXPECT_TRUE(store->inner().openIntents().empty());
    const TransferItem completed = store->stored(item);
    EXPECT_EQ(completed.state, State::completed);
    EXPECT_EQ(completed.verifiedOffset, 1234);
    EXPECT_EQ(completed.verificationLevel, VerificationLevel::sizeChecked);
    EXPECT_TRUE(report.jobs.empty()) << "its last item done, the job is completed and not reported";
    EXPECT_TRUE(store->inner().loadJobs().empty());
}

// The same proof as for a copy, three bytes found and three expected, but a move still has its
// source to remove. The item must therefore not jump to completed, and the job stays in the
// report, paused for the user.
TEST_F(QueueRecoveryTest, MoveDownloadKeepsItsItemFinalizing)
{
    const TransferJob job = storedJob(State::transferring, TransferOperation::move);
    const TransferItem item = storedItem(job, "/srv/a", (local / "a").string(), State::finalizing);
    writeFile(item.targetPath, "abc");
    storedIntent(OperationIntent::FinalizeUpload{partialOf(item), item.targetPath}, 3);

    const RecoveryReport report = recover();
    EXPECT_EQ(report.reconciled.at(0).verdict, Reconciliation::confirmed());
    EXPECT_EQ(store->stored(item).state, State::finalizing);
    ASSERT_EQ(report.jobs.size(), 1u);
    EXPECT_EQ(report.jobs[0].state, State::paused);
}

// An upload's target and partial file are on the server, which recovery does not ask. The item
// keeps its state, and the unresolved intents push the job to needsAttention instead of paused.
TEST_F(QueueRecoveryTest, ServerPathsAreNeverLookedAtAndLeaveTheirIntentsUnresolved)
{
    const TransferJob upload =
        storedJob(State::transferring, TransferOperation::copy, TransferDirection::upload);
    // The same text exists on this machine's disk; it must not decide anything about the server's path.
    const std::string serverTarget = (local / "shared-name").string();
    writeFile(serverTarget, "local file of the same name");
    const TransferItem item = storedItem(upload, (local / "src").string(), serverTarget, State::finalizing);
    // The expected 27 bytes are exactly the length of the local file just written, so a mistaken
    // look at this disk would find a matching target and no partial file, and wrongly confirm the
    // move.
    storedIntent(OperationIntent::FinalizeUpload{partialOf(item), serverTarget}, 27);
    storedIntent(OperationIntent::Delete{"/srv/old.txt"});

    const RecoveryReport report = recover();
    ASSERT_EQ(report.reconciled.size(), 2u);
    EXPECT_EQ(report.reconciled[0].verdict,
              Reconciliation::unresolved("the server did not report the state of both paths"));
    EXPECT_EQ(report.reconciled[1].verdict,
              Reconciliation::unresolved("the path could not be read, so the delete cannot be confirmed"));
    EXPECT_EQ(report.unresolvedIntents(),
              (std::vector<OperationIntent>{report.reconciled[0].intent, report.reconciled[1].intent}));
    EXPECT_EQ(store->inner().unresolvedIntents().size(), 2u);
    ASSERT_EQ(report.jobs.size(), 1u);
    EXPECT_EQ(report.jobs[0].state, State::needsAttention);
    EXPECT_EQ(store->stored(item).state, State::finalizing);
}

// Two deletes whose recorded place contradicts what the jobs' items suggest: the first is judged
// on this disk though its job is an upload, the second is not though a local job has that target.
TEST_F(QueueRecoveryTest, RecordedLocationDecidesWhereAPathIsLookedAt)
{
    // A moved upload's source lives here, so its removal can be judged although no upload path counts as
    // local by the jobs' items.
    const TransferJob upload =
        storedJob(State::transferring, TransferOperation::move, TransferDirection::upload);
    const std::string sent = (local / "sent").string(); // already gone
    const TransferItem removing = storedItem(upload, sent, "/srv/in/sent", State::removingSource);
    storedIntent(OperationIntent::Delete{sent}, std::nullopt, Location::thisMachine());
    // A server's path that happens to name a file of this machine's local-only job is not looked at here.
    const TransferJob copy =
        storedJob(State::transferring, TransferOperation::copy, TransferDirection::download, true);
    const std::string same = (local / "same").string();
    // With the file present, a look at this disk would have an answer to give, so the unresolved
    // verdict below shows that none was taken.
    writeFile(same, "a local file");
    // This item makes the path local by the jobs' items, so only the location on the next intent
    // can keep recovery from looking.
    storedItem(copy, (local / "same-source").string(), same, State::queued);
    storedIntent(OperationIntent::Delete{same}, std::nullopt,
                 Location::onServer(Endpoint{"files.example", 22, TransferProtocol::sftp}));

    const RecoveryReport report = recover();
    ASSERT_EQ(report.reconciled.size(), 2u);
    EXPECT_EQ(report.reconciled[0].verdict, Reconciliation::confirmed());
    EXPECT_EQ(report.reconciled[1].verdict,
              Reconciliation::unresolved("the path could not be read, so the delete cannot be confirmed"));
    EXPECT_EQ(store->stored(removing).state, State::completed);
}

struct RemovalCase {
    const char *name;
    State item;
    std::optional<bool> pathPresent; // none: no delete intent names the path
    State after;
};

class QueueRecoveryRemovalTest : public QueueRecoveryTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(QueueRecoveryRemovalTest, CutOffRemovalTakesTheStateItsVerdictGives)
{
    const TransferJob job =
        storedJob(State::transferring, TransferOperation::move, TransferDirection::download, true);
    const std::string source = (local / "source").string();
    const std::string target = (local / "target").string();
    const TransferItem item = storedItem(job, source, target, GetParam().item);
    // A second, untouched item keeps the job unfinished, so rows that end in completed test the
    // item's own state and not the end of the job.
    storedItem(job, (local / "other").string(), (local / "other-target").string(), State::queued);
    const std::string removed = GetParam().item == State::removingSource ? source : target;
    // Without an intent no file is written either. The path is then missing just as in the gone
    // rows, yet the expected states differ, so absence alone must not count as a finished removal.
    if (GetParam().pathPresent) {
        if (*GetParam().pathPresent)
            writeFile(removed, "still here");
        storedIntent(OperationIntent::Delete{removed});
    }
    recover();
    EXPECT_EQ(store->stored(item).state, GetParam().after);
}

// A removal confirmed through its intent completes the item for either path. Otherwise the two
// part: an item whose target was being removed goes back to queued, one whose source was being
// removed needs the user. GoogleTest builds test names from the row names, so these must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Removals, QueueRecoveryRemovalTest,
    testing::Values(RemovalCase{"targetGone", State::removingTarget, false, State::completed},
                    RemovalCase{"targetStillThere", State::removingTarget, true, State::queued},
                    RemovalCase{"targetWithoutIntent", State::removingTarget, std::nullopt, State::queued},
                    RemovalCase{"sourceGone", State::removingSource, false, State::completed},
                    RemovalCase{"sourceStillThere", State::removingSource, true, State::needsAttention},
                    RemovalCase{"sourceWithoutIntent", State::removingSource, std::nullopt,
                                State::needsAttention}),
    [](const auto &info) { return std::string(info.param.name); });

// The source is never created, so its delete is confirmed and the item completes. With the other
// item already completed nothing is left to do, and the job must drop out of the report rather
// than wait paused.
TEST_F(QueueRecoveryTest, RemovalThatWasTheJobsLastWorkCompletesTheJob)
{
    const TransferJob job =
        storedJob(State::transferring, TransferOperation::move, TransferDirection::download, true);
    const std::string source = (local / "moved").string();
    storedItem(job, source, (local / "moved-target").string(), State::removingSource);
    storedItem(job, (local / "x").string(), (local / "x-target").string(), State::completed);
    storedIntent(OperationIntent::Delete{source});
    EXPECT_TRUE(recover().jobs.empty());
}

// The state a job had at the cut-off and the one it must have after recovery, first with no open
// intent, then with one that cannot be settled.
struct JobCase {
    const char *name;
    State before;
    State withoutUnresolved;
    State withUnresolved;
};

class QueueRecoveryJobTest : public QueueRecoveryTest, public testing::WithParamInterface<JobCase> {};

TEST_P(QueueRecoveryJobTest, UnfinishedJobWaitsForTheUser)
{
    for (bool unresolved : {false, true}) {
        TempFolder other;
        // A new database for each pass: the job of the first pass would otherwise be found again
        // and break the count of one below. recover uses whatever store the fixture holds at that
        // moment.
        store = std::make_shared<QueueStore>(other / "corvane.sqlite");
        const TransferJob job = storedJob(GetParam().before);
        storedItem(job, "/srv/f", (local / "f").string(), State::queued);
        // The path belongs to no item of the job and the intent has no location, yet it still
        // raises a transferring job to needsAttention, even though nothing links the two.
        if (unresolved)
            storedIntent(OperationIntent::Delete{"/srv/elsewhere"});
        const RecoveryReport report = recover();
        const State expected = unresolved ? GetParam().withUnresolved : GetParam().withoutUnresolved;
        ASSERT_EQ(report.jobs.size(), 1u);
        EXPECT_EQ(report.jobs[0].state, expected) << (unresolved ? "with" : "without") << " unresolved";
        EXPECT_EQ(store->inner().loadJobs().at(0).state, expected);
    }
}

// Queued and cancelling jobs end the same with or without the intent; preparing, transferring and
// paused ones wait as paused unless it is unresolved; the rest need the user either way.
// Cancelling is kept, so a cancellation is not turned into a pause.
INSTANTIATE_TEST_SUITE_P(
    States, QueueRecoveryJobTest,
    testing::Values(
        JobCase{"queued", State::queued, State::paused, State::paused},
        JobCase{"preparing", State::preparing, State::paused, State::needsAttention},
        JobCase{"transferring", State::transferring, State::paused, State::needsAttention},
        JobCase{"verifying", State::verifying, State::needsAttention, State::needsAttention},
        JobCase{"finalizing", State::finalizing, State::needsAttention, State::needsAttention},
        JobCase{"waitingForNetwork", State::waitingForNetwork, State::needsAttention, State::needsAttention},
        JobCase{"retryScheduled", State::retryScheduled, State::needsAttention, State::needsAttention},
        JobCase{"paused", State::paused, State::paused, State::needsAttention},
        JobCase{"needsAttention", State::needsAttention, State::needsAttention, State::needsAttention},
        JobCase{"cancelling", State::cancelling, State::cancelling, State::cancelling}),
    [](const auto &info) { return std::string(info.param.name); });

// No file exists at the three paths, so each delete would be confirmed in turn. The second save
// fails, which must leave the first verdict stored and the other two intents open for the next
// run.
TEST_F(QueueRecoveryTest, StoreFailureEndsTheRunAndKeepsWhatWasStored)
{
    const TransferJob job =
        storedJob(State::transferring, TransferOperation::copy, TransferDirection::download, true);
    std::vector<OperationIntent> intents;
    for (const char *name : {"one", "two", "three"}) {
        const std::string path = (local / name).string();
        storedItem(job, path + "-source", path, State::removingTarget);
        intents.push_back(storedIntent(OperationIntent::Delete{path}));
    }
    int saves = 0;
    store->before = [&](const std::string &call) {
        // The count rises only for matching calls, because the name is tested first. Save one goes
        // through, save two throws before it reaches the database, and save three is never tried.
        if (call.starts_with("saveIntent") && ++saves == 2)
            throw std::runtime_error("disk I/O error");
    };
    EXPECT_THROW(recover(), std::runtime_error);
    store->before = nullptr;
    const std::vector<OperationIntent> open = store->inner().openIntents();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].id, intents[1].id);
    EXPECT_EQ(open[1].id, intents[2].id);

    // Run again: only the two left open are reconciled.
    const RecoveryReport report = recover();
    EXPECT_EQ(report.reconciled.size(), 2u);
    EXPECT_TRUE(store->inner().openIntents().empty());
}

// All four intents delete the same path, so only their random ids tell them apart. The second and
// fourth are unresolved and must come out in that order.
TEST(RecoveryReportTest, UnresolvedIntentsKeepTheirOrder)
{
    RecoveryReport report;
    for (const Reconciliation &verdict : {Reconciliation::confirmed(), Reconciliation::unresolved("a"),
                                          Reconciliation::notPerformed(), Reconciliation::unresolved("b")}) {
        OperationIntent intent;
        intent.id = Uuid::random();
        intent.mutation = OperationIntent::Delete{"/p"};
        report.reconciled.push_back({intent, verdict});
    }
    EXPECT_EQ(report.unresolvedIntents(),
              (std::vector<OperationIntent>{report.reconciled[1].intent, report.reconciled[3].intent}));
}

// A path is local if it is listed, or if it is a listed target extended by a partial file's
// suffix. Sharing a beginning is not enough: a.txt2 extends the target, yet it is refused.
TEST(LocalPathsTest, PathsAndNamesBuiltOnATargetAreLocal)
{
    QueueRecovery::LocalPaths local;
    local.paths = {"/home/u/a.txt", "/home/u/caf\xC3\xA9"};
    local.targets = {"/home/u/a.txt"};
    EXPECT_TRUE(local.contains("/home/u/a.txt"));
    EXPECT_TRUE(local.contains("/home/u/a.txt.corvane-part-0000"));
    EXPECT_TRUE(local.contains("/home/u/cafe\xCC\x81")) << "compared in composed form";
    EXPECT_FALSE(local.contains("/home/u/a.txt2"));
    EXPECT_FALSE(local.contains("/home/u/A.txt"));
    EXPECT_FALSE(local.contains("/home/u/a"));
}

} // namespace
} // namespace corvane::test
