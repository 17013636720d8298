// The journal and the reconciler against a real state-store database and real files: intents are written
// before a mutation, the mutation is cut off at each point a crash could cut it off, and a new store opened
// on the same file reconciles the open intents against what the local disk really holds. The sqlite3 tool
// reads back what the file holds.

#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/Execution/IntentReconciler.h"

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/StoreError.h"
#include "TransferCore/TransferError.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

using State = OperationIntent::State;
namespace fs = std::filesystem;

class IntentJournalTest : public testing::Test {
protected:
    std::string file(const std::string &name) const { return (folder / name).string(); }

    // What sqlite3 reads from the intents table, one "mutation|expected|replacing|state" line per row.
    std::string storedRows() const
    {
        return test::sqliteCli(database,
                               "SELECT mutation, expected, replacing, state FROM intents ORDER BY rowid");
    }

    // The target holding `previous`, the finished partial file beside it, and the intent to put it in place,
    // saved as it is saved just before the replace.
    void prepareReplace(const std::string &previous)
    {
        test::writeFile(target, previous);
        test::writeFile(partial, "the new contents");
        IntentJournal(*store).begin(here, OperationIntent::FinalizeUpload{partial, target},
                                    SourceSnapshot{16, {}, {}}, snapshotOf(target));
    }

    // The states of the intents in the order of their first save.
    std::string storedStates() const
    {
        return test::sqliteCli(
            database, "SELECT group_concat(state, ' ') FROM (SELECT state FROM intents ORDER BY rowid)");
    }

    // A new store on the same file, as the application opens it after a restart.
    void restart() { store = std::make_unique<SQLiteStateStore>(database); }

    // Reconciles every open intent against this disk, as launch-time recovery does, and saves the verdicts:
    // the paths of an intent are looked at only when its stored location says they live on this machine.
    std::vector<Reconciliation> reconcileOpenIntents()
    {
        std::vector<Reconciliation> verdicts;
        IntentJournal journal(*store);
        for (OperationIntent intent : store->openIntents()) {
            const bool onThisDisk = intent.location && intent.location->isThisMachine();
            const PathFilter reachable = [onThisDisk](std::string_view) { return onThisDisk; };
            verdicts.push_back(journal.settle(intent, observeIntentPaths(intent, disk, reachable, {})));
        }
        return verdicts;
    }

    SourceSnapshot snapshotOf(const std::string &path)
    {
        const RemoteEntry entry = disk.stat(path, {});
        return {entry.size, entry.modifiedAt, std::nullopt};
    }

    test::TempFolder folder;
    fs::path database = folder / "corvane.sqlite";
    std::unique_ptr<SQLiteStateStore> store = std::make_unique<SQLiteStateStore>(database);
    LocalFileService disk;
    const Location here = Location::thisMachine();
    const Location server = Location::onServer(Endpoint{"files.example.net", 22, TransferProtocol::sftp});
    const std::string target = file("report.pdf");
    const std::string partial = file("report.pdf.corvane-part-5B1D9F0E-3C2A-4E7B-8D61-0A9C4F2E7B13");
};

TEST_F(IntentJournalTest, KeepsTheStoredFormsOfTheFirstSaveAndChangesOnlyTheState)
{
    IntentJournal journal(*store);
    OperationIntent intent = journal.begin(
        here, OperationIntent::FinalizeUpload{"/srv/a \"b\".txt.corvane-part-X", "/srv/a \"b\".txt"},
        SourceSnapshot{1048576, std::nullopt, std::nullopt},
        SourceSnapshot{512, Date(std::chrono::seconds(978307200 + 86400)) + std::chrono::microseconds(250000),
                       std::nullopt});
    EXPECT_EQ(intent.state, State::inFlight);
    const std::string first =
        R"({"finalizeUpload":{"partial":"/srv/a \"b\".txt.corvane-part-X","target":"/srv/a \"b\".txt"},)"
        R"("location":{"thisMachine":{}}})"
        R"(|{"size":1048576}|{"modifiedAt":86400.25,"size":512}|)";
    EXPECT_EQ(storedRows(), first + "inFlight");
    EXPECT_EQ(test::sqliteCli(database, "SELECT id FROM intents"), intent.id.toString());

    // Only the state of a later save reaches the file, whatever else the caller's value says.
    OperationIntent changed = intent;
    changed.mutation = OperationIntent::Delete{"/elsewhere"};
    changed.expected.reset();
    journal.update(changed, State::confirmed);
    EXPECT_EQ(storedRows(), first + "confirmed");

    const OperationIntent removal =
        journal.begin(here, OperationIntent::Delete{"/srv/old.log"}, std::nullopt);
    journal.update(intent, State::unresolved);
    EXPECT_EQ(
        test::sqliteCli(database, "SELECT mutation, expected IS NULL, replacing IS NULL, state FROM intents "
                                  "WHERE id = '" +
                                      removal.id.toString() + "'"),
        R"({"delete":{"path":"/srv/old.log"},"location":{"thisMachine":{}}}|1|1|inFlight)");
    restart();
    EXPECT_EQ(store->openIntents(), std::vector{removal});
    EXPECT_EQ(store->unresolvedIntents(), std::vector{intent});
}

TEST_F(IntentJournalTest, WhereThePathsLiveIsStoredBesideTheMutationAndReadBack)
{
    IntentJournal journal(*store);
    const OperationIntent remote =
        journal.begin(server, OperationIntent::Delete{"/srv/old.log"}, std::nullopt);
    EXPECT_EQ(test::sqliteCli(database, "SELECT mutation FROM intents"),
              R"({"delete":{"path":"/srv/old.log"},"location":{"server":)"
              R"({"host":"files.example.net","port":22,"transferProtocol":"sftp"}}})");
    // A row written before locations were recorded reads back without one; a location of the wrong shape
    // fails the read like any other undecodable row.
    test::sqliteCli(database, "INSERT INTO intents (id, mutation, state) VALUES "
                              "('5B1D9F0E-3C2A-4E7B-8D61-0A9C4F2E7B13', '{\"delete\":{\"path\":\"/a\"}}', "
                              "'inFlight')");
    restart();
    const std::vector<OperationIntent> open = store->openIntents();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0], remote);
    EXPECT_EQ(open[0].location, server);
    EXPECT_EQ(open[1].mutation, OperationIntent::Mutation(OperationIntent::Delete{"/a"}));
    EXPECT_EQ(open[1].location, std::nullopt);

    test::sqliteCli(database, "UPDATE intents SET mutation = '{\"delete\":{\"path\":\"/a\"},\"location\":7}' "
                              "WHERE id = '5B1D9F0E-3C2A-4E7B-8D61-0A9C4F2E7B13'");
    EXPECT_THROW(store->openIntents(), StoreError);
}

TEST_F(IntentJournalTest, FindsTheEarlierFinalizeOfThisPartialFileOpenOnesFirst)
{
    IntentJournal journal(*store);
    const std::string decomposedTarget = "/srv/Cafe\xCC\x81.txt";
    const std::string composedTarget = "/srv/Caf\xC3\xA9.txt";
    journal.begin(here, OperationIntent::Delete{composedTarget + ".corvane-part-A"}, std::nullopt);
    journal.begin(here, OperationIntent::Rename{composedTarget + ".corvane-part-A", composedTarget},
                  std::nullopt);
    journal.begin(here, OperationIntent::FinalizeUpload{composedTarget + ".corvane-part-B", composedTarget},
                  std::nullopt);
    OperationIntent earlierUnresolved = journal.begin(
        here, OperationIntent::FinalizeUpload{composedTarget + ".corvane-part-A", composedTarget},
        std::nullopt);
    journal.update(earlierUnresolved, State::unresolved);
    EXPECT_EQ(journal.earlierFinalize(decomposedTarget + ".corvane-part-A", decomposedTarget),
              earlierUnresolved);

    const OperationIntent open = journal.begin(
        here, OperationIntent::FinalizeUpload{composedTarget + ".corvane-part-A", composedTarget},
        SourceSnapshot{1, {}, {}});
    EXPECT_EQ(journal.earlierFinalize(decomposedTarget + ".corvane-part-A", decomposedTarget), open);
    EXPECT_EQ(journal.earlierFinalize(composedTarget + ".corvane-part-C", composedTarget), std::nullopt);
    EXPECT_EQ(journal.earlierFinalize(composedTarget + ".corvane-part-A", "/srv/caf\xC3\xA9.txt"),
              std::nullopt);
}

TEST_F(IntentJournalTest, ReplaceCutOffBeforeItBeganLeavesAnItemThatRunsAgain)
{
    prepareReplace("previous");
    restart(); // the process ended before replaceAtomically was called

    EXPECT_EQ(reconcileOpenIntents(), std::vector{Reconciliation::notPerformed()});
    EXPECT_EQ(storedStates(), "notPerformed");
    EXPECT_EQ(test::readFile(target), "previous");

    // The next attempt finds nothing left to settle and puts the partial file in place under a new intent.
    IntentJournal journal(*store);
    EXPECT_EQ(journal.earlierFinalize(partial, target), std::nullopt);
    OperationIntent again = journal.begin(here, OperationIntent::FinalizeUpload{partial, target},
                                          SourceSnapshot{16, {}, {}}, snapshotOf(target));
    disk.replaceAtomically(partial, target, {});
    journal.update(again, State::confirmed);
    EXPECT_EQ(test::readFile(target), "the new contents");
    EXPECT_EQ(storedStates(), "notPerformed confirmed");
}

TEST_F(IntentJournalTest, MoveIntoPlaceThatHappenedBeforeTheCrashIsConfirmed)
{
    prepareReplace("old");
    disk.replaceAtomically(partial, target, {});
    restart(); // the process ended before the intent was confirmed

    EXPECT_EQ(reconcileOpenIntents(), std::vector{Reconciliation::confirmed()});
    EXPECT_EQ(storedStates(), "confirmed");
}

TEST_F(IntentJournalTest, TargetThatStillLooksLikeTheReplacedFileIsLeftToAPerson)
{
    prepareReplace("sixteen bytes!!!");
    fs::remove(partial); // someone removed the partial file; the target was never touched
    restart();

    EXPECT_EQ(reconcileOpenIntents(), std::vector{Reconciliation::unresolved(
                                          "the target still looks like the file it was to replace")});
    EXPECT_EQ(storedStates(), "unresolved");
    EXPECT_EQ(test::readFile(target), "sixteen bytes!!!");
}

TEST_F(IntentJournalTest, TargetMovedAsideByAnInterruptedReplaceIsLeftToAPerson)
{
    prepareReplace("old");
    disk.rename(target, target + ".corvane-old-1A2B3C4D", {}); // the first step of a replace by renames
    restart();

    EXPECT_EQ(reconcileOpenIntents(), std::vector{Reconciliation::unresolved(
                                          "the file being replaced is no longer at the target; it may "
                                          "have been moved aside under a name ending in .corvane-old-"
                                          "\xE2\x80\xA6")});
    EXPECT_EQ(storedStates(), "unresolved");
    EXPECT_TRUE(fs::exists(partial));
}

TEST_F(IntentJournalTest, DeletionsAreJudgedByWhatIsLeftOnDisk)
{
    const std::string removed = file("removed.txt");
    const std::string kept = file("kept.txt");
    test::writeFile(removed, "x");
    test::writeFile(kept, "y");
    IntentJournal journal(*store);
    journal.begin(here, OperationIntent::Delete{removed}, snapshotOf(removed));
    journal.begin(here, OperationIntent::Delete{kept}, snapshotOf(kept));
    disk.remove(removed, {});
    restart();

    EXPECT_EQ(reconcileOpenIntents(),
              (std::vector{Reconciliation::confirmed(), Reconciliation::notPerformed()}));
    EXPECT_EQ(storedStates(), "confirmed notPerformed");
}

TEST_F(IntentJournalTest, ServerPathsAreNeverJudgedByTheLocalDisk)
{
    // An upload's intents name server paths that happen to exist on this disk too (same text, other machine).
    test::writeFile(target, "local file of the same name");
    IntentJournal journal(*store);
    journal.begin(server, OperationIntent::FinalizeUpload{partial, target}, SourceSnapshot{27, {}, {}});
    journal.begin(server, OperationIntent::Delete{target}, std::nullopt);
    restart();

    EXPECT_EQ(reconcileOpenIntents(),
              (std::vector{Reconciliation::unresolved("the server did not report the state of both paths"),
                           Reconciliation::unresolved(
                               "the path could not be read, so the delete cannot be confirmed")}));
    EXPECT_EQ(test::readFile(target), "local file of the same name");
}

TEST_F(IntentJournalTest, OnlyThePathsOnThisDiskAreLookedAt)
{
    test::writeFile(target, "the new contents");
    const OperationIntent intent{Uuid::random(), OperationIntent::FinalizeUpload{partial, target},
                                 SourceSnapshot{16, {}, {}}, std::nullopt, State::inFlight};
    const PathFilter onlyTheTarget = [&](std::string_view path) { return path == target; };
    const PathObservations observations = observeIntentPaths(intent, disk, onlyTheTarget, {});
    EXPECT_EQ(observations.of(partial), PathObservation::unreadable()); // absent on disk, but not looked at
    EXPECT_EQ(observations.of(target).kind, PathObservation::Kind::present);
    EXPECT_EQ(observations.of(target).entry->size, 16);
}

// A service whose stat fails with a given error: the failures the local disk cannot be made to give.
class FailingService final : public FileService {
public:
    explicit FailingService(std::function<void()> fail) : fail_(std::move(fail)) {}
    Capabilities capabilities() const override { return {}; }
    std::vector<RemoteEntry> listDirectory(const std::string &, std::stop_token) override { return {}; }
    RemoteEntry stat(const std::string &, std::stop_token) override
    {
        fail_();
        return {};
    }
    void makeDirectory(const std::string &, std::stop_token) override {}
    void remove(const std::string &, std::stop_token) override {}
    void rename(const std::string &, const std::string &, std::stop_token) override {}

private:
    std::function<void()> fail_;
};

TEST(IntentObservationTest, OnlyNotFoundCountsAsAbsent)
{
    test::TempFolder folder;
    LocalFileService disk;
    test::writeFile(folder / "file", "abc");
    EXPECT_EQ(observePath(disk, (folder / "file").string(), {}).kind, PathObservation::Kind::present);
    EXPECT_EQ(observePath(disk, (folder / "missing").string(), {}), PathObservation::absent());
    // A path below a file is neither there nor reported missing: the disk cannot look.
    EXPECT_EQ(observePath(disk, (folder / "file" / "below").string(), {}), PathObservation::unreadable());

    for (TransferErrorCategory category : {TransferErrorCategory::network, TransferErrorCategory::cancelled,
                                           TransferErrorCategory::permissionDenied}) {
        FailingService service([=] { throw TransferError(category, std::nullopt, "failed"); });
        EXPECT_EQ(observePath(service, "/x", {}), PathObservation::unreadable()) << toString(category);
    }
    FailingService broken([] { throw std::runtime_error("not a transfer error"); });
    EXPECT_EQ(observePath(broken, "/x", {}), PathObservation::unreadable());
}

TEST(IntentObservationTest, PathsComeInTheOrderTheyAreLookedAt)
{
    using Paths = std::vector<std::string>;
    EXPECT_EQ(mutationPaths(OperationIntent::Delete{"/a"}), Paths{"/a"});
    EXPECT_EQ(mutationPaths(OperationIntent::Rename{"/a", "/b"}), (Paths{"/a", "/b"}));
    EXPECT_EQ(mutationPaths(OperationIntent::FinalizeUpload{"/p", "/t"}), (Paths{"/p", "/t"}));
}

} // namespace
} // namespace corvane
