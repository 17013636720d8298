// A pane's batch rename on this computer's disk: what it remembers for Undo, the undo itself, the message
// for failures, and what happens when the pane moves on while the batch runs.

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"

#include "tests/Corvane/Pane/PaneOperationTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;
using test::resultOf;
using Text = PaneOperations::OperationText;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The third member, the problem, starts empty, so renameBatch() attempts the entry. A test that
// wants one passed over sets a problem on it afterwards.
RenamePlan::Entry change(std::string from, std::string to)
{
    return {std::move(from), std::move(to), std::nullopt};
}

class PaneRenameBatchTest : public test::PaneTest {
protected:
    // Each file holds its own first name as its content. After a rename the content therefore
    // tells which file ended up under a name, which the name alone could not.
    void SetUp() override
    {
        fs::create_directory(folder / "sub");
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
            std::ofstream(folder / name) << name;
        pane = std::make_unique<PaneModel>("Local", disk, folder.path().string(), *defaults);
        // The pane needs a finished listing before a test renames anything. A fatal failure here
        // also keeps the test body from running.
        ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    }

    std::string contentOf(const std::string &name) const { return test::contentOfFile(folder / name); }

    // Members are destroyed in reverse order, so the pane goes before the folder it lists.
    test::TempFolder folder;
    std::shared_ptr<test::FailingDisk> disk = std::make_shared<test::FailingDisk>();
    std::unique_ptr<PaneModel> pane;
};

// Neither half of a swap can go straight to its new name while the other file still holds it, so
// both files step aside first.
TEST_F(PaneRenameBatchTest, ASwapIsRememberedAndUndoneThroughTemporaryNames)
{
    QSignalSpy changes(&pane->operations(), &PaneOperations::lastRenameBatchChanged);
    EXPECT_EQ(resultOf(pane->operations().renameBatch({change("a", "b"), change("b", "a")})), Text());
    EXPECT_EQ(contentOf("a"), "b");
    EXPECT_EQ(contentOf("b"), "a");
    // Each pair is the present name and then the name to go back to: the file now called "b" came
    // from "a".
    EXPECT_EQ(pane->operations().lastRenameBatch(), (Pairs{{"b", "a"}, {"a", "b"}}));
    EXPECT_EQ(disk->renames(), 4) << "two to temporary names, two to the new names";

    EXPECT_EQ(resultOf(pane->operations().undoLastRename()), Text());
    EXPECT_EQ(contentOf("a"), "a");
    EXPECT_EQ(contentOf("b"), "b");
    EXPECT_TRUE(pane->operations().lastRenameBatch().empty()) << "an undo cannot be undone";
    // The undo is a swap as well and costs another four renames, 4 + 4 = 8. The count stays at 8
    // after the second undo, so that one never reached the disk.
    EXPECT_EQ(disk->renames(), 8);
    EXPECT_EQ(resultOf(pane->operations().undoLastRename()), Text()) << "nothing left to undo";
    EXPECT_EQ(disk->renames(), 8);
    EXPECT_GE(changes.count(), 3);
}

TEST_F(PaneRenameBatchTest, NothingToDoTouchesNothing)
{
    // One real rename first gives the test something to compare with: a remembered pair, a listing
    // generation and a rename count of 1.
    ASSERT_EQ(resultOf(pane->operations().renameBatch({change("a", "z")})), Text());
    const Pairs remembered = pane->operations().lastRenameBatch();
    const std::int64_t listings = pane->navigation().refreshGeneration();
    RenamePlan::Entry withProblem = change("b", "y");
    // The name "y" is in fact free, so the disk would accept this rename. Only the problem set
    // here holds it back, and an attempt would show as a second rename below.
    withProblem.problem = RenamePlan::Problem::collidesWithExisting();

    EXPECT_EQ(resultOf(pane->operations().renameBatch({})), Text());
    EXPECT_EQ(resultOf(pane->operations().renameBatch({withProblem, change("c", "c")})), Text());
    EXPECT_EQ(pane->operations().lastRenameBatch(), remembered);
    EXPECT_EQ(pane->navigation().refreshGeneration(), listings);
    EXPECT_EQ(disk->renames(), 1);
}

// The message counts all failures but names just the first three, in batch order. Here "b", "c",
// "d", "e" and "z" fail, so it says 5 and leaves out "e" and "z". One failure does not stop the
// rest: "f" comes last and still becomes "g".
TEST_F(PaneRenameBatchTest, FailuresAreCountedAndTheFirstThreeNamed)
{
    ASSERT_EQ(resultOf(pane->operations().renameBatch({change("a", "z")})), Text());
    // Five names are taken or unusable; the one free name goes through.
    EXPECT_EQ(
        resultOf(pane->operations().renameBatch({change("b", "sub"), change("c", "x/y"), change("d", "sub"),
                                                 change("e", ".."), change("z", "sub"), change("f", "g")})),
        "5 files could not be renamed: b, c, d");
    EXPECT_EQ(contentOf("g"), "f");
    EXPECT_EQ(pane->operations().lastRenameBatch(), (Pairs{{"g", "f"}}))
        << "the earlier batch can no longer be undone";

    // A batch in which nothing completes still drops the undo of the one before.
    EXPECT_EQ(resultOf(pane->operations().renameBatch({change("g", "sub")})),
              "1 file could not be renamed: g");
    EXPECT_TRUE(pane->operations().lastRenameBatch().empty());
}

TEST_F(PaneRenameBatchTest, AnUndoLeavesAFileWhoseOldNameWasTakenSinceAndSaysSo)
{
    ASSERT_EQ(resultOf(pane->operations().renameBatch({change("a", "x")})), Text());
    // The undo wants to take "x" back to "a", and this new file now stands in its way.
    std::ofstream(folder / "a") << "new a";
    // The message uses the name the file has now, "x", not the one it should have got back.
    EXPECT_EQ(resultOf(pane->operations().undoLastRename()), "1 file could not be renamed: x");
    EXPECT_EQ(contentOf("a"), "new a");
    EXPECT_EQ(contentOf("x"), "a");
}

TEST_F(PaneRenameBatchTest, APaneThatMovedOnKeepsNothingToUndo)
{
    // The batch's result comes back through the event loop, so the pane has moved before it arrives.
    const std::string elsewhere = (folder / "sub").string();
    // The future is kept and not waited for, so the change of location below happens while the
    // batch is still open.
    const QFuture<Text> batch = pane->operations().renameBatch({change("a", "q")});
    pane->navigation().changeLocation(elsewhere);
    EXPECT_EQ(resultOf(batch), Text());
    EXPECT_EQ(contentOf("q"), "a") << "renamed in the folder of the start";
    EXPECT_TRUE(pane->operations().lastRenameBatch().empty());
    EXPECT_EQ(pane->location(), elsewhere);
}

} // namespace
} // namespace corvane
