// Staging a copy or move between the panes for the confirmation sheet, and what confirming does with it, on
// folders of this computer in a private home.

#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "QtTestApplication.h"
#include "tests/Corvane/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

using test::AppHome;

// One row of the table. The label becomes part of the test's name, so it has to be unique and made
// of letters, digits or underscores. The two server flags decide whether that side gets a profile
// ID at all.
struct SameFolderCase {
    const char *label;
    TransferOperation operation;
    std::vector<std::string> sources;
    std::string destination;
    bool sourceOnServer;
    bool destinationOnServer;
    bool expected;
};

class SameFolderTest : public testing::TestWithParam<SameFolderCase> {};

TEST_P(SameFolderTest, OnlyACopyOfItemsDirectlyInTheDestinationOnThisComputerIsOne)
{
    const SameFolderCase &row = GetParam();
    // One ID serves both sides, so a row with both flags set describes a single server. That row
    // still expects false: equal profiles are not enough, neither side may have one.
    const Uuid server = Uuid::random();
    PendingTransfer pending;
    pending.operation = row.operation;
    pending.sources = row.sources;
    pending.destinationLocation = row.destination;
    if (row.sourceOnServer)
        pending.sourceProfileID = server;
    if (row.destinationOnServer)
        pending.destinationProfileID = server;
    EXPECT_EQ(pending.isCopyIntoSameFolder(), row.expected);
}

// Each row after the first departs from the plain copy that expects true. Folders are compared as
// text: the parent of "/d/a.txt" is "/d", which equals "/d" but not "/d/". One source from
// "/d/sub" is enough to make the answer false, while an empty list has no source that could break
// the rule and so gives true.
INSTANTIATE_TEST_SUITE_P(
    PendingTransfer, SameFolderTest,
    testing::Values(
        SameFolderCase{
            "copyBesideItself", TransferOperation::copy, {"/d/a.txt", "/d/c"}, "/d", false, false, true},
        SameFolderCase{"move", TransferOperation::move, {"/d/a.txt"}, "/d", false, false, false},
        SameFolderCase{"oneSourceInASubfolder",
                       TransferOperation::copy,
                       {"/d/a.txt", "/d/sub/b.txt"},
                       "/d",
                       false,
                       false,
                       false},
        SameFolderCase{
            "trailingSlashIsAnotherText", TransferOperation::copy, {"/d/a.txt"}, "/d/", false, false, false},
        SameFolderCase{"sameServerFolder", TransferOperation::copy, {"/d/a.txt"}, "/d", true, true, false},
        SameFolderCase{"fromAServer", TransferOperation::copy, {"/d/a.txt"}, "/d", true, false, false},
        SameFolderCase{"noSources", TransferOperation::copy, {}, "/d", false, false, true}),
    [](const testing::TestParamInfo<SameFolderCase> &info) { return info.param.label; });

// The application model with the left side on "from" (a.txt, b.txt and the folder c) and the right side on
// "to" (A.TXT already there).
class PendingTransferTest : public testing::Test {
protected:
    // The files are written before the panes navigate, so the first listings already hold them.
    // The empty folder "elsewhere" is there for a test that moves the right pane away after
    // staging.
    void SetUp() override
    {
        test::writeFile(home.home() / "from" / "a.txt", "alpha");
        test::writeFile(home.home() / "from" / "b.txt", "bravo");
        std::filesystem::create_directories(home.home() / "from" / "c");
        test::writeFile(home.home() / "to" / "A.TXT", "old");
        std::filesystem::create_directories(home.home() / "elsewhere");
        model = std::make_unique<AppModel>();
        show(left(), home.home() / "from");
        show(right(), home.home() / "to");
        // requestTransfer takes no pane, so the focus decides which side is the source. With the
        // left side focused, transfers run from "from" to "to".
        model->setFocusedPaneIsLeft(true);
    }

    // Waits with the event loop running until the listing has ended. A finished future does not
    // tell success, so the content is checked for a failure as well. The assertions leave only
    // this function: after a failure in SetUp the test body is skipped, but a test that calls it
    // directly runs on.
    static void show(PaneModel &pane, const std::filesystem::path &folder)
    {
        const QFuture<void> listed = pane.navigate(folder.string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        ASSERT_NE(pane.content().kind, PaneContent::Kind::failed);
    }
    PaneModel &left() const { return model->left().currentTab(); }
    PaneModel &right() const { return model->right().currentTab(); }
    std::string from(const std::string &name) const { return (home.home() / "from" / name).string(); }

    // Members are destroyed in reverse order: the model goes while the Qt application still
    // exists, and the home folder outlasts both.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

TEST_F(PendingTransferTest, StagesTheTargetsWithWhatTheDestinationAlreadyLists)
{
    // Any policy other than the default, ask, would do here; it shows that the staged policy is
    // taken from the preferences.
    model->preferences().setDefaultConflictPolicy(ConflictPolicy::replaceIfNewer);
    left().replaceMarks(NameSet{"a.txt", "c"});
    model->requestTransfer(TransferOperation::move);

    ASSERT_TRUE(model->pendingTransfer());
    const PendingTransfer &staged = *model->pendingTransfer();
    // In the order the pane lists them: folders first.
    EXPECT_EQ(staged.sources, (std::vector{from("c"), from("a.txt")}));
    EXPECT_EQ(staged.names, (std::vector<std::string>{"c", "a.txt"}));
    EXPECT_EQ(staged.operation, TransferOperation::move);
    // The addresses are compared, because the record refers to the panes themselves and not to
    // copies of them.
    EXPECT_EQ(staged.source.data(), &left());
    EXPECT_EQ(staged.destination.data(), &right());
    EXPECT_EQ(staged.destinationLocation, (home.home() / "to").string());
    EXPECT_EQ(staged.sourceProfileID, std::nullopt);
    EXPECT_EQ(staged.destinationProfileID, std::nullopt);
    EXPECT_EQ(staged.policy, ConflictPolicy::replaceIfNewer);
    // The destination holds "A.TXT", so names are matched without regard to case, and the clash is
    // reported under the source's spelling. The folder "c" has no counterpart there and is left
    // out.
    EXPECT_EQ(staged.alreadyThere, std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(staged.sourcesElsewhere);

    // Another command replaces the waiting record.
    const Uuid first = staged.id;
    // The first ID was copied out before this call, which puts a new record in the place of the
    // one it came from.
    model->requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->pendingTransfer());
    EXPECT_NE(model->pendingTransfer()->id, first);
    EXPECT_EQ(model->pendingTransfer()->operation, TransferOperation::copy);
}

TEST_F(PendingTransferTest, TheParentRowStagesNothingEvenWithMarks)
{
    left().replaceMarks(NameSet{"a.txt"});
    // With the parent row selected, the mark on a.txt does not count as a target. The request ends
    // silently, with neither a notice nor a failure.
    left().selectParentRow();
    model->requestTransfer(TransferOperation::copy);
    EXPECT_EQ(model->pendingTransfer(), std::nullopt);
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_EQ(model->operationFailure(), std::nullopt);
}

TEST_F(PendingTransferTest, ConfirmingQueuesIntoTheStagedFolderUnderTheChosenPolicy)
{
    left().replaceMarks(NameSet{"b.txt"});
    model->requestTransfer(TransferOperation::copy);
    // The right pane leaves "to" after staging. The file must still arrive in "to", since the
    // destination was fixed when the transfer was requested, not when it is confirmed.
    show(right(), home.home() / "elsewhere");

    const QFuture<void> queued = model->confirmPendingTransfer(ConflictPolicy::keepBoth);
    // Checked before the event loop runs again: the record is gone as soon as the call returns, so
    // a second confirmation would find nothing waiting.
    EXPECT_EQ(model->pendingTransfer(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued.isFinished(); }, 10000));
    // The finished future only says that the work was queued, so the rows are followed to their
    // end separately. The check for an empty queue is needed because all_of is true for no rows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !model->queue().rows().empty() &&
                   std::ranges::all_of(model->queue().rows(),
                                       [](const QueueRow &row) { return isTerminal(row.state); });
        },
        30000));
    EXPECT_EQ(test::fileBytes(home.home() / "to" / "b.txt"), "bravo");
    EXPECT_FALSE(std::filesystem::exists(home.home() / "elsewhere" / "b.txt"));
    // The policy chosen at confirmation holds for this one transfer and does not become the saved
    // default.
    EXPECT_EQ(model->preferences().defaultConflictPolicy(), ConflictPolicy::ask);
}

TEST_F(PendingTransferTest, APaneOnAnotherServerAtConfirmationTransfersNothing)
{
    left().replaceMarks(NameSet{"a.txt"});
    model->requestTransfer(TransferOperation::copy);
    // The right pane was on this computer when the copy was staged, so its recorded profile is
    // empty. Giving the pane a profile now makes the two differ, and that is what confirmation has
    // to notice.
    right().setProfile(
        test::serverProfile("Elsewhere", Endpoint{"127.0.0.1", 1, TransferProtocol::sftp}, "u"));

    const QFuture<void> queued = model->confirmPendingTransfer(ConflictPolicy::ask);
    // The refusal is complete when the call returns, with no turn of the event loop needed.
    EXPECT_TRUE(queued.isFinished());
    EXPECT_EQ(model->pendingTransfer(), std::nullopt);
    EXPECT_EQ(model->notice(), QStringLiteral("A pane was connected to another server while the confirmation "
                                              "was open, so nothing was transferred."));
    // Gives work queued by mistake a chance to appear before the queue and the folder are checked.
    QTest::qWait(50);
    EXPECT_TRUE(model->queue().rows().empty());
    EXPECT_FALSE(std::filesystem::exists(home.home() / "to" / "a.txt"));
}

TEST_F(PendingTransferTest, ConfirmingWithNothingWaitingDoesNothing)
{
    // Unlike the refusal after a change of server, confirming without a record leaves no notice.
    const QFuture<void> queued = model->confirmPendingTransfer(ConflictPolicy::replace);
    EXPECT_TRUE(queued.isFinished());
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_TRUE(model->queue().rows().empty());
}

} // namespace
} // namespace corvane
