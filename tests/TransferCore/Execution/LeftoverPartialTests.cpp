// Removing an item's leftover partial file for the queue: only when no open or unresolved intent needs it,
// only a file, and silently in every other case.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include "TransferCore/Execution/IntentJournal.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::IsEmpty;

class LeftoverPartialTest : public ExecutorTest {
public:
    // The members below are initialised before this body runs, so `partial` already holds the path
    // the executor derives. `item` must stay declared above `partial`, which is computed from it.
    LeftoverPartialTest() { writeFile(partial, "half a file"); }

    // Both flags are expected to be false even when the file is kept on purpose, so the tests tell
    // the outcomes apart by what is on disk and which calls were made.
    void removeLeftover()
    {
        const PartialRemoval removal = executor().removeLeftoverPartial(item, {});
        EXPECT_FALSE(removal.notReady) << "nothing to wait for";
        EXPECT_FALSE(removal.left) << "nothing failed";
    }

    TransferItem item = newItem(source("data.bin"), target("data.bin"));
    std::string partial = executor().partialPath(item);
};

TEST_F(LeftoverPartialTest, PartialFileNoIntentNamesIsDeleted)
{
    IntentJournal journal(*store);
    // Neither open intent names this item's partial file: one finalizes another file, the other
    // deletes the item's target. Sharing the target is no reason to keep the partial.
    journal.begin(Location::thisMachine(),
                  OperationIntent::FinalizeUpload{target("other.bin.corvane-part-X"), target("other.bin")},
                  {});
    journal.begin(Location::thisMachine(), OperationIntent::Delete{target("data.bin")}, {});
    removeLeftover();
    EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST_F(LeftoverPartialTest, PartialFileAnUnresolvedIntentNamesStays)
{
    IntentJournal journal(*store);
    OperationIntent intent = journal.begin(Location::thisMachine(),
                                           OperationIntent::FinalizeUpload{partial, target("data.bin")}, {});
    journal.update(intent, OperationIntent::State::unresolved);
    removeLeftover();
    EXPECT_TRUE(std::filesystem::exists(partial));
}

TEST_F(LeftoverPartialTest, PartialFileStaysWhenTheIntentsCannotBeRead)
{
    // Without the list of open intents nobody can tell whether one still needs the file, so it has
    // to stay.
    storeRefuses("openIntents");
    removeLeftover();
    EXPECT_TRUE(std::filesystem::exists(partial));
}

TEST_F(LeftoverPartialTest, NothingIsDeletedWhereThereIsNoFile)
{
    std::filesystem::remove(partial);
    removeLeftover();
    // A folder now bears the partial file's name, and its content must survive.
    std::filesystem::create_directory(partial);
    writeFile(partial + "/inside", "kept");
    removeLeftover();
    EXPECT_TRUE(std::filesystem::exists(partial + "/inside"));
    // An empty list shows that no removal was even tried, in either case.
    EXPECT_THAT(destinationService->calls.startingWith("remove"), IsEmpty());
}

} // namespace
} // namespace corvane::test
