// A process running a queue is killed mid-transfer; a new queue on the same database recovers the job,
// reconciles what the killed process left half done against the disk, and finishes every file once.

#include "TransferCore/Queue/QueueRecovery.h"

#include "tests/TransferCore/Execution/LongNames.h"
#include "tests/TransferCore/Queue/QueueCrashSupport.h"

#include <gmock/gmock.h>

#include <fstream>
#include <random>
#include <set>
#include <system_error>
#include <tuple>

namespace corvane::test {
namespace {

using State = TransferState;
using testing::AnyOf;

// The size of `name`'s partial file in `folder`, none without one (a partial file moved into place while it
// is looked at included).
std::optional<std::uintmax_t> partialSize(const std::filesystem::path &folder, const std::string &name)
{
    for (const auto &file : std::filesystem::directory_iterator(folder)) {
        if (!file.path().filename().string().starts_with(name + ".corvane-part-"))
            continue;
        std::error_code gone;
        const std::uintmax_t size = std::filesystem::file_size(file.path(), gone);
        return gone ? std::nullopt : std::optional(size);
    }
    return std::nullopt;
}

// A queue over the local disk on `store`, as the next launch makes it.
std::unique_ptr<TransferQueue> localQueue(const std::shared_ptr<StateStore> &store)
{
    return TransferQueue::create(
        std::make_shared<TransferScheduler>(),
        [](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            auto disk = std::make_shared<LocalFileService>();
            return TransferExecutor::overServices(disk, disk,
                                                  {Location::thisMachine(), Location::thisMachine()},
                                                  std::move(queueStore), std::move(progress));
        },
        store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });
}

// Whether the crash child has something of every kind cut off: one file done, one moved into place and one
// about to be, and a big one past its first checkpoint (its sync runs beside the data, so the offset is
// looked for in the file). A finished file's records are committed with a later group, so "done" is its
// intent closed: the two stopped moves are then the only ones open. The child holds every run there (the big
// ones stop for good past their checkpoint) but the small ones': a run's slot is handed on once its data is
// written, so theirs starts beside the held ones, and on a busy disk it can still be starting, syncing or
// journalling its moves when the rest is seen. So this also waits until both small files are in place, their
// intents closed (as the count says): from then on no run can open an intent, and what is seen is what a
// kill leaves.
bool everyKindCutOff(const CrashFolders::Paths &paths)
{
    const auto &[to, markers, database] = std::tie(paths.to, paths.markers, paths.database);
    const auto big = partialSize(to, "3-big");
    return std::filesystem::exists(markers / "renamed") && std::filesystem::exists(markers / "held") &&
           std::filesystem::exists(to / "0-done") && big && *big > (9u << 20) &&
           std::filesystem::exists(to / "5-small") && std::filesystem::exists(to / "6-empty") &&
           sqliteCli(database, "SELECT verified_offset >= 8388608 FROM items WHERE target_path = '" +
                                   (to / "3-big").string() + "'") == "1" &&
           sqliteCli(database, "SELECT count(*) FROM intents WHERE state IN ('planned', 'inFlight')") == "2";
}

TEST(QueueCrashTest, KilledMidTransferRecoversPausedAndFinishesEveryFileOnce)
{
    const CrashFolders folders;
    const auto &[from, to, markers, database] = folders.paths;
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"0-done", 100'000}, {"1-renamed", 1 << 20}, {"2-held", 1 << 20}, {"3-big", 24 << 20},
        {"4-big", 24 << 20}, {"5-small", 5000},      {"6-empty", 0}};
    for (std::size_t index = 0; index < files.size(); ++index)
        writeFile(from / files[index].first, patternBytes(files[index].second, static_cast<unsigned>(index)));

    {
        KilledChild child(CORVANE_QUEUE_CRASH_CHILD,
                          {database.string(), from.string(), to.string(), markers.string()});
        ASSERT_TRUE(waitUntil([&] { return !child.running() || everyKindCutOff(folders.paths); }));
        ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
    }

    auto store = std::make_shared<SQLiteStateStore>(database);
    ASSERT_EQ(store->openIntents().size(), 2u) << "two moves into place were cut off";
    const RecoveryReport report = QueueRecovery(store, std::make_shared<LocalFileService>()).recover();

    ASSERT_EQ(report.jobs.size(), 1u);
    const TransferJob job = report.jobs[0];
    EXPECT_EQ(job.state, State::paused);
    ASSERT_EQ(report.reconciled.size(), 2u);
    std::map<std::string, Reconciliation> verdicts; // by target name; the order is the order of first save
    for (const RecoveryReport::Reconciled &pair : report.reconciled) {
        const auto &move = std::get<OperationIntent::FinalizeUpload>(pair.intent.mutation);
        verdicts.emplace(std::filesystem::path(move.target).filename().string(), pair.verdict);
    }
    EXPECT_EQ(verdicts, (std::map<std::string, Reconciliation>{{"1-renamed", Reconciliation::confirmed()},
                                                               {"2-held", Reconciliation::notPerformed()}}));
    EXPECT_TRUE(report.unresolvedIntents().empty());
    EXPECT_TRUE(store->openIntents().empty());

    std::map<std::string, TransferItem> stored;
    for (const TransferItem &item : store->loadItems(job.id))
        stored.emplace(std::filesystem::path(item.targetPath).filename().string(), item);
    ASSERT_EQ(stored.size(), files.size());
    EXPECT_EQ(stored.at("0-done").state, State::completed);
    EXPECT_EQ(stored.at("1-renamed").state, State::completed) << "its move into place is confirmed";
    EXPECT_EQ(stored.at("1-renamed").verifiedOffset, 1 << 20);
    EXPECT_EQ(stored.at("1-renamed").verificationLevel, VerificationLevel::sizeChecked);
    EXPECT_EQ(stored.at("2-held").state, State::finalizing);
    EXPECT_EQ(stored.at("3-big").verifiedOffset % (1 << 20), 0) << "a whole number of chunks";
    EXPECT_GE(stored.at("3-big").verifiedOffset, 8 << 20) << "cut off after a checkpoint";
    // In place before the kill: recorded completed, or queued again where that record was still to be
    // committed.
    EXPECT_THAT(stored.at("5-small").state, AnyOf(State::queued, State::completed));

    // The next launch restores the job as it is stored; it waits until the user continues it.
    auto queue = localQueue(store);
    EventLog events(*queue);
    std::vector<TransferItem> items;
    for (const TransferItem &item : store->loadItems(job.id))
        items.push_back(item);
    queue->enqueue(job, items).get();
    EXPECT_EQ(queue->job(job.id)->state, State::paused);
    queue->resumeJob(job.id);
    ASSERT_TRUE(events.waitForJob(job.id, State::completed));

    std::set<std::string> arrived;
    for (const auto &file : std::filesystem::directory_iterator(to))
        arrived.insert(file.path().filename().string());
    std::set<std::string> expected;
    for (const auto &[name, size] : files) {
        expected.insert(name);
        EXPECT_EQ(sha256sum(to / name), sha256sum(from / name)) << name;
    }
    EXPECT_EQ(arrived, expected) << "nothing lost, nothing duplicated, no partial file left";
    EXPECT_TRUE(store->openIntents().empty());
    EXPECT_TRUE(store->unresolvedIntents().empty());
    EXPECT_TRUE(store->loadJobs().empty()) << "the job is stored completed";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
    release(queue);
}

// Files whose names take all 255 bytes a folder allows (their partial files' names cut to fit, the item's
// id kept) are killed half copied, past a checkpoint; the next launch finds each partial file under the same
// cut name, and both files arrive whole with nothing left beside them.
TEST(QueueCrashTest, KilledMidTransferOfLongestNamesRecoversAndFinishes)
{
    const CrashFolders folders;
    const auto &[from, to, markers, database] = folders.paths;
    std::set<std::string> names;
    for (const LongName &name : longNames()) {
        if (name.name.size() != 255)
            continue;
        writeFile(from / name.name, patternBytes(24 << 20, static_cast<unsigned>(names.size())));
        names.insert(name.name);
    }
    ASSERT_EQ(names.size(), 2u);

    {
        KilledChild child(CORVANE_QUEUE_CRASH_CHILD,
                          {database.string(), from.string(), to.string(), markers.string()});
        // The partial files are looked at first; the database only then, and a look it refuses while the
        // child writes is taken again.
        const auto pastACheckpoint = [&] {
            int partials = 0;
            for (const auto &file : std::filesystem::directory_iterator(to))
                partials += file.path().filename().string().find(".corvane-part-") != std::string::npos &&
                            file.file_size() > (9u << 20);
            try {
                return partials == 2 &&
                       sqliteCli(database, "SELECT count(*) FROM items WHERE verified_offset >= 8388608") ==
                           "2";
            } catch (const std::exception &) {
                return false;
            }
        };
        ASSERT_TRUE(waitUntil([&] { return !child.running() || pastACheckpoint(); }));
        ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
    }
    auto store = std::make_shared<SQLiteStateStore>(database);
    for (const TransferJob &job : store->loadJobs()) {
        for (const TransferItem &item : store->loadItems(job.id)) {
            const std::string partial =
                TransferExecutor::overServices(std::make_shared<LocalFileService>(),
                                               std::make_shared<LocalFileService>(),
                                               {Location::thisMachine(), Location::thisMachine()}, store)
                    .partialPath(item);
            EXPECT_LE(std::filesystem::path(partial).filename().string().size(), 255u);
            EXPECT_GE(std::filesystem::file_size(partial), static_cast<std::uintmax_t>(item.verifiedOffset))
                << "the partial file is found under the name the killed process made";
        }
    }

    recoverAndFinish(store, folders.paths, names, localQueue);
}

// A many-file job is killed again and again at random moments, each next process recovering what the last
// one left, as a launch does; then one more recovery runs it to its end. Whatever the moments were, every
// file arrives whole and once, no partial file is left and nothing is left open or unresolved. The job's
// items carry no listing ("plain"), or are listed with no file at their targets ("listed"), so that its
// small files run several to a run and the kills fall inside and between such runs.
class QueueCrashRandomTest : public testing::TestWithParam<const char *> {};

TEST_P(QueueCrashRandomTest, KilledAtRandomMomentsEveryFileArrivesWholeAndOnce)
{
    const CrashFolders folders;
    const auto &[from, to, markers, database] = folders.paths;
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<std::string> names =
        makeSmallFiles(random, 200, [&](const std::string &name, const std::string &bytes) {
            writeFile(from / name, bytes);
        });
    for (unsigned index = 0; index < 2; ++index) { // past a checkpoint, so that some are resumed
        const std::string name = "big-" + std::to_string(index);
        writeFile(from / name, patternBytes(9 << 20, 1000 + index));
        names.insert(name);
    }

    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove(markers / "started");
        KilledChild child(CORVANE_QUEUE_CRASH_CHILD, {database.string(), from.string(), to.string(),
                                                      markers.string(), round == 0 ? GetParam() : "resume"});
        ASSERT_TRUE(
            waitUntil([&] { return !child.running() || std::filesystem::exists(markers / "started"); }));
        // The kill lands at a random point.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 150)(random)));
        ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
    }

    recoverAndFinish(std::make_shared<SQLiteStateStore>(database), folders.paths, names, localQueue);
}

INSTANTIATE_TEST_SUITE_P(Listings, QueueCrashRandomTest, testing::Values("plain", "listed"),
                         [](const auto &info) { return std::string(info.param); });

// Killed at the boundary of a group of finished files: many files moved into place and made durable
// together, some of them stopped before anything recorded them completed. Every item the killed process had
// recorded completed had its file made durable first, and the next launch confirms the stopped ones from the
// files it finds: every file arrives whole and once. The group is the runs finishing together, one file each
// ("boundary"), or runs of several small listed files, whose moves are journalled together and whose folder
// is synced once for all of them ("listed-boundary").
class QueueCrashBoundaryTest : public testing::TestWithParam<const char *> {};

TEST_P(QueueCrashBoundaryTest, KilledBetweenAGroupMadeDurableAndItsCompletionRecordsLosesNothing)
{
    const CrashFolders folders;
    const auto &[from, to, markers, database] = folders.paths;
    std::set<std::string> names;
    for (unsigned index = 0; index < 300; ++index) {
        const std::string name = "small-" + std::to_string(index);
        writeFile(from / name, patternBytes(4096 + index, index));
        names.insert(name);
    }
    {
        KilledChild child(CORVANE_QUEUE_CRASH_CHILD,
                          {database.string(), from.string(), to.string(), markers.string(), GetParam()});
        ASSERT_TRUE(
            waitUntil([&] { return !child.running() || std::filesystem::exists(markers / "boundary"); }));
        // The runs finishing beside the first one stopped reach the boundary too.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
    }

    std::set<std::string> durable;
    {
        std::ifstream log(markers / "durable");
        for (std::string path; std::getline(log, path);)
            durable.insert(path);
    }
    auto store = std::make_shared<SQLiteStateStore>(database);
    std::size_t stoppedAtTheBoundary = 0;
    std::vector<TransferJob> jobs = store->loadJobs();
    ASSERT_EQ(jobs.size(), 1u);
    for (const TransferItem &item : store->loadItems(jobs[0].id)) {
        if (item.state == State::completed)
            EXPECT_TRUE(durable.contains(item.targetPath)) << item.targetPath << " completed before durable";
        else if (durable.contains(item.targetPath))
            ++stoppedAtTheBoundary;
    }
    EXPECT_GE(stoppedAtTheBoundary, 1u) << "nothing was cut off between its sync and its record";
    recoverAndFinish(store, folders.paths, names, localQueue);
}

INSTANTIATE_TEST_SUITE_P(Groups, QueueCrashBoundaryTest, testing::Values("boundary", "listed-boundary"),
                         [](const auto &info) {
                             return std::string(info.param) == "boundary" ? "runsFinishingTogether"
                                                                          : "severalFilesARun";
                         });

} // namespace
} // namespace corvane::test
