// Staging a copy or move between the panes for the confirmation sheet, and what confirming does with it, on
// folders of this computer in a private home.

#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/TwoFoldersApp.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

// Checks how a copy or move request becomes a waiting record, and what confirming that record does
// to files, notices, queue rows and listings. A table first tries isCopyIntoSameFolder() on
// records filled by hand; the other tests drive the app model with "from" in the left pane and
// "to" in the right at the start. They mark or focus entries, call requestTransfer(), read
// pendingTransfer(), and several then call confirmPendingTransfer() with a policy. Staging fixes
// the targets and the destination folder, so tests that move or reconnect a pane between the two
// calls show where the staged state wins and where confirming refuses.
struct SameFolderCase {
    const char *label;
    TransferOperation operation;
    std::vector<std::string> sources;
    // Matched as text against the parent of each source: "/d/" is not taken as equal to "/d",
    // although both spell one folder.
    std::string destination;
    bool sourceOnServer;
    bool destinationOnServer;
    bool expected;
};

class SameFolderTest : public testing::TestWithParam<SameFolderCase> {};

TEST_P(SameFolderTest, OnlyACopyOfItemsDirectlyInTheDestinationOnThisComputerIsOne)
{
    const SameFolderCase &row = GetParam();
    // Both sides share this id, so the row with both flags set describes one folder on one server,
    // and the answer there is still false.
    const Uuid server = Uuid::random();
    PendingTransfer pending;
    pending.operation = row.operation;
    pending.sources = row.sources;
    pending.destinationLocation = row.destination;
    // A profile id left unset stands for this computer, which is what a row with the flag off
    // relies on.
    if (row.sourceOnServer)
        pending.sourceProfileID = server;
    if (row.destinationOnServer)
        pending.destinationProfileID = server;
    EXPECT_EQ(pending.isCopyIntoSameFolder(), row.expected);
}

// In the first row "/d/a.txt" and "/d/c" both have the parent "/d", equal to the destination, so
// the answer is true. One source under "/d/sub" turns it false for the whole record. With no
// sources there is nothing to contradict the rule, so the answer is true; true therefore does not
// prove that there is something to copy.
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

class PendingTransferTest : public test::TwoFoldersApp {};

TEST_F(PendingTransferTest, StagesTheTargetsWithWhatTheDestinationAlreadyLists)
{
    // Set before the request, because the staged record takes its starting policy from this
    // preference.
    model->preferences().setDefaultConflictPolicy(ConflictPolicy::replaceIfNewer);
    left().marks().replaceMarks(NameSet{"a.txt", "c"});
    model->transfers().requestTransfer(TransferOperation::move);

    ASSERT_TRUE(model->transfers().pendingTransfer());
    // A reference into the record the controller holds, so it must not be read once a later
    // request has replaced that record.
    const PendingTransfer &staged = *model->transfers().pendingTransfer();
    // In the order the pane lists them: folders first.
    EXPECT_EQ(staged.sources, (std::vector{from("c"), from("a.txt")}));
    EXPECT_EQ(staged.names, (std::vector<std::string>{"c", "a.txt"}));
    EXPECT_EQ(staged.operation, TransferOperation::move);
    // Compares addresses: the record points at the pane objects themselves, not at equal-looking
    // ones.
    EXPECT_EQ(staged.source.data(), &left());
    EXPECT_EQ(staged.destination.data(), &right());
    EXPECT_EQ(staged.destinationLocation, (home.home() / "to").string());
    EXPECT_EQ(staged.sourceProfileID, std::nullopt);
    EXPECT_EQ(staged.destinationProfileID, std::nullopt);
    EXPECT_EQ(staged.policy, ConflictPolicy::replaceIfNewer);
    // Holds the staged names that the destination lists too: "to" has an a.txt but no "c", so one
    // of the two names appears.
    EXPECT_EQ(staged.alreadyThere, std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(staged.sourcesElsewhere);

    // Another command replaces the waiting record.
    const Uuid first = staged.id;
    // The id was copied out beforehand, since this call replaces the record that the reference
    // above points into.
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_NE(model->transfers().pendingTransfer()->id, first);
    EXPECT_EQ(model->transfers().pendingTransfer()->operation, TransferOperation::copy);
}

TEST_F(PendingTransferTest, AFolderListedEmptyHoldsNoneOfTheNames)
{
    show(right(), home.home() / "elsewhere");
    // Makes sure the listing has arrived and is empty, so that the empty alreadyThere below comes
    // from a known listing and not from one still loading.
    ASSERT_EQ(right().entries().content().kind, PaneContent::Kind::empty);
    // Nothing is marked here, so the focused entry becomes the target.
    left().selection().focusEntry("a.txt");
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->alreadyThere, std::vector<std::string>{});
}

TEST_F(PendingTransferTest, TheParentRowStagesNothingEvenWithMarks)
{
    left().marks().replaceMarks(NameSet{"a.txt"});
    // Selected after marking, and it outweighs the marks: a.txt stays marked, yet the request has
    // no target.
    left().selection().selectParentRow();
    model->transfers().requestTransfer(TransferOperation::copy);
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    // The request ends silently, with neither a notice nor a failure to dismiss.
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

// A name holding a line break is listed, but no path is made of it: copy and view say so instead of doing
// nothing, and the other marked entries are staged all the same.
TEST_F(PendingTransferTest, ANameWithALineBreakIsLeftOutWithANotice)
{
    test::writeFile(home.home() / "from" / "two\nlines.txt", "x");
    // The file was written behind the pane's back, so the pane must list the folder again before
    // the name can be marked.
    await(left().navigation().reload(true));
    // The line break in the name is shown as a space, which keeps the notice on one line:
    // "two\nlines.txt" reads "two lines.txt".
    const QString notice = "“two lines.txt” left alone: a name that holds a line break or another control "
                           "character is not passed on to other programs or servers. Rename it in a terminal "
                           "to copy, move or view it.";

    left().marks().replaceMarks(NameSet{"two\nlines.txt", "a.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(model->messages().notice(), notice);

    // Cleared so that the same text found below must come from the view command and not be left
    // from the copy.
    model->messages().setMessage(AppMessage::notice, std::nullopt);
    // With the marks gone, the view command has to go by the focused entry.
    left().marks().replaceMarks({});
    left().selection().focusEntry("two\nlines.txt");
    model->tools().viewInternal();
    EXPECT_EQ(model->requests().viewer(), nullptr);
    EXPECT_EQ(model->messages().notice(), notice);
}

// A backslash is refused as a folder separator: the notice says so, not that the name holds a control
// character; each reason names its own names when both are marked.
TEST_F(PendingTransferTest, ANameWithABackslashIsLeftOutSayingTheBackslashIsWhy)
{
    test::writeFile(home.home() / "from" / "back\\slash.txt", "x");
    test::writeFile(home.home() / "from" / "two\nlines.txt", "x");
    await(left().navigation().reload(true));
    const QString backslash =
        "“back\\slash.txt” left alone: a name that holds a backslash is not passed on to "
        "other programs or servers, which would take the backslash as a folder separator. "
        "Rename it to copy, move or view it.";

    left().marks().replaceMarks(NameSet{"back\\slash.txt", "a.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(model->messages().notice(), backslash);

    // Without this the record staged above could still be waiting, and the check for none after
    // the next request would not tell whether that request staged anything.
    model->transfers().setPendingTransfer(std::nullopt);
    left().marks().replaceMarks(NameSet{"back\\slash.txt", "two\nlines.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    // Both reasons share one message, the backslash first, joined by a single space. Each sentence
    // names just the file it applies to.
    EXPECT_EQ(model->messages().notice(),
              backslash +
                  " “two lines.txt” left alone: a name that holds a line break or another control "
                  "character is not passed on to other programs or servers. Rename it in a terminal to "
                  "copy, move or view it.");
}

TEST_F(PendingTransferTest, ConfirmingQueuesIntoTheStagedFolderUnderTheChosenPolicy)
{
    left().marks().replaceMarks(NameSet{"b.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    // The pane moves on after staging, but the record keeps "to" as its destination folder, and
    // the copy must land there.
    show(right(), home.home() / "elsewhere");

    const QFuture<void> queued = model->transfers().confirmPendingTransfer(ConflictPolicy::keepBoth);
    // The record is gone as soon as the call returns, before the work is waited for, so a second
    // confirmation would find nothing to queue.
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued.isFinished(); }, 10000));
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(test::readFile(home.home() / "to" / "b.txt"), "bravo");
    EXPECT_FALSE(std::filesystem::exists(home.home() / "elsewhere" / "b.txt"));
    // The policy chosen at confirmation applies to this transfer and is not written back as the
    // preference.
    EXPECT_EQ(model->preferences().defaultConflictPolicy(), ConflictPolicy::ask);
}

TEST_F(PendingTransferTest, APaneOnAnotherServerAtConfirmationTransfersNothing)
{
    left().marks().replaceMarks(NameSet{"a.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    // The record was staged with no destination profile, and the pane now has one. That mismatch
    // is what confirming has to notice.
    right().setProfile(
        test::serverProfile("Elsewhere", Endpoint{"127.0.0.1", 1, TransferProtocol::sftp}, "u"));

    const QFuture<void> queued = model->transfers().confirmPendingTransfer(ConflictPolicy::ask);
    // Checked without turning the event loop, so the refusal must be settled within the call
    // itself.
    EXPECT_TRUE(queued.isFinished());
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("A pane was connected to another server while the confirmation "
                             "was open, so nothing was transferred."));
    // Waits before checking for absence; otherwise a transfer still under way could create its row
    // or file after the checks had passed.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(model->queue().rows().empty());
    EXPECT_FALSE(std::filesystem::exists(home.home() / "to" / "a.txt"));
}

TEST_F(PendingTransferTest, CopiesIntoTheirOwnFolderAreMadeBesideThemUnderTheNextFreeNames)
{
    // Takes the first free name in advance, so the copy of a.txt must skip "a 2.txt" and become "a
    // 3.txt".
    test::writeFile(home.home() / "from" / "a 2.txt", "taken");
    show(left(), home.home() / "from");
    show(right(), home.home() / "from");
    left().marks().replaceMarks(NameSet{"a.txt", "b.txt", "c"});
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_TRUE(model->transfers().pendingTransfer()->isCopyIntoSameFolder());

    // Even under the replace policy nothing is overwritten: "a 2.txt" keeps its text. The number
    // goes before the extension, giving "b 2.txt", and at the end of a folder name, giving "c 2".
    await(model->transfers().confirmPendingTransfer(ConflictPolicy::replace));
    EXPECT_EQ(test::readFile(home.home() / "from" / "a 3.txt"), "alpha");
    EXPECT_EQ(test::readFile(home.home() / "from" / "a 2.txt"), "taken");
    EXPECT_EQ(test::readFile(home.home() / "from" / "b 2.txt"), "bravo");
    EXPECT_TRUE(std::filesystem::is_directory(home.home() / "from" / "c 2"));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_TRUE(model->queue().rows().empty()) << "copies beside themselves never go through the queue";
    // The copies are made through the destination (the right side); the side opposite it is listed again.
    const auto listed = left().entries().listedNames();
    // The names are optional, so their presence is asserted before the loop dereferences them.
    ASSERT_TRUE(listed);
    for (const char *name : {"a 3.txt", "b 2.txt", "c 2"})
        EXPECT_TRUE(std::ranges::find(*listed, name) != listed->end()) << name;
}

TEST_F(PendingTransferTest, ACopyBesideIsDroppedWhenThePaneLeftTheFolderMeanwhile)
{
    show(right(), home.home() / "from");
    left().marks().replaceMarks(NameSet{"a.txt"});
    model->transfers().requestTransfer(TransferOperation::copy);
    // A copy beside its originals goes through the destination pane, so unlike a queued copy it
    // cannot carry on once that pane shows another folder.
    show(right(), home.home() / "elsewhere");

    await(model->transfers().confirmPendingTransfer(ConflictPolicy::ask));
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("The pane moved to another folder while the confirmation was open, "
                             "so nothing was copied."));
    EXPECT_FALSE(std::filesystem::exists(home.home() / "from" / "a 2.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(home.home() / "elsewhere"));
    EXPECT_TRUE(model->queue().rows().empty());
}

TEST_F(PendingTransferTest, AMoveOnThisComputerIsARenameAndNeverReachesTheQueue)
{
    // Leaves out a.txt, which "to" already holds, so no name conflict enters into this move.
    left().marks().replaceMarks(NameSet{"b.txt", "c"});
    model->transfers().requestTransfer(TransferOperation::move);
    await(model->transfers().confirmPendingTransfer(ConflictPolicy::ask));

    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_EQ(test::readFile(home.home() / "to" / "b.txt"), "bravo");
    EXPECT_TRUE(std::filesystem::is_directory(home.home() / "to" / "c"));
    EXPECT_FALSE(std::filesystem::exists(home.home() / "from" / "b.txt"));
    EXPECT_TRUE(model->queue().rows().empty());
    const auto listed = right().entries().listedNames();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(std::ranges::find(*listed, "b.txt") != listed->end()) << "the destination was listed again";
}

TEST_F(PendingTransferTest, AMoveIntoTheFolderItsItemsLieInEndsWithTheRenameFailure)
{
    // Both panes now show one folder. A move does not count as a copy into the same folder, so it
    // takes the rename path and fails there, leaving the file as it was.
    show(right(), home.home() / "from");
    left().marks().replaceMarks(NameSet{"a.txt"});
    model->transfers().requestTransfer(TransferOperation::move);
    await(model->transfers().confirmPendingTransfer(ConflictPolicy::ask));

    EXPECT_EQ(model->messages().operationFailure(),
              QStringLiteral("The source and the destination are the same folder."));
    EXPECT_EQ(test::readFile(home.home() / "from" / "a.txt"), "alpha");
    EXPECT_TRUE(model->queue().rows().empty());
}

// Hidden names in "from" (two files and a folder) beside what the pane shows; the pane hides them.
struct HiddenCase {
    const char *label;
    bool showsHidden;
    std::vector<std::string> marked; // none: Select All
    // Counts hidden entries left behind when everything shown is taken; a partial choice gives 0.
    std::size_t leftOut;
};

// The fixture already brings the test base class, so the parameter is added through the interface
// alone; TestWithParam would bring in that base a second time.
class HiddenLeftOutTest : public test::TwoFoldersApp, public testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenLeftOutTest, TakingEverythingShownCountsTheHiddenItemsLeftBehind)
{
    const HiddenCase &row = GetParam();
    test::writeFile(home.home() / "from" / ".htaccess", "deny");
    test::writeFile(home.home() / "from" / ".env", "KEY=1");
    std::filesystem::create_directories(home.home() / "from" / ".well-known");
    await(left().navigation().reload(true));
    // Set before marking, because Select All takes what the pane shows at that moment.
    left().display().setShowsHiddenFiles(row.showsHidden);
    if (row.marked.empty())
        left().marks().selectAll();
    else
        left().marks().replaceMarks(NameSet(std::span<const std::string>(row.marked)));
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->hiddenLeftOut, row.leftOut);
}

// The pane shows a.txt, b.txt and c, with three hidden entries beside them. Select All, or marking
// those three by name, gives 3. Leaving b.txt out gives 0, since the choice was partial. With
// hidden entries shown the count is 0 whether they are taken or not, because nothing was out of
// sight.
INSTANTIATE_TEST_SUITE_P(PendingTransfer, HiddenLeftOutTest,
                         testing::Values(HiddenCase{"selectAll", false, {}, 3},
                                         HiddenCase{
                                             "everyShownEntryMarked", false, {"a.txt", "b.txt", "c"}, 3},
                                         HiddenCase{"someOfThem", false, {"a.txt", "c"}, 0},
                                         HiddenCase{"hiddenShownAndTaken", true, {}, 0},
                                         HiddenCase{"hiddenShownNotTaken", true, {"a.txt", "b.txt", "c"}, 0}),
                         [](const testing::TestParamInfo<HiddenCase> &info) { return info.param.label; });

TEST_F(PendingTransferTest, ConfirmingWithNothingWaitingDoesNothing)
{
    const QFuture<void> queued = model->transfers().confirmPendingTransfer(ConflictPolicy::replace);
    // An already finished future comes back, so a caller can wait on the result without first
    // checking that a record was there.
    EXPECT_TRUE(queued.isFinished());
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_TRUE(model->queue().rows().empty());
}

} // namespace
} // namespace corvane
