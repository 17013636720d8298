// Copy, Cut and Paste through the clipboard and files dropped on a pane, between folders of this computer in
// a private home (the clipboard of the offscreen platform, in this process), and the two sides swapped.

#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/PathText.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/TwoFoldersApp.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace corvane {
namespace {

// Drives Copy, Cut, Paste and drops through the application model, then reads what came of them
// from the clipboard, the staged transfer, the queue and the messages. Items copied or cut here
// are staged as a pending transfer that waits for confirmation, while files from another program
// and accepted drops go straight into the queue. Paste works on the focused pane, so tests turn
// the focus or move the pane before calling it. Where nothing should happen, a test expects a
// future that is already finished, and lets background work settle before it finds the queue
// empty.
QClipboard &clipboard()
{
    return *QGuiApplication::clipboard();
}

QUrl fileURL(const std::string &path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

class AppClipboardTest : public test::TwoFoldersApp {};

TEST_F(AppClipboardTest, CopyWritesFilesForDesktopsAndPasteInTheOtherPaneStagesACopy)
{
    // No focus is set here, so the copy is taken from the left pane, which has it at the start.
    left().marks().replaceMarks(NameSet{"a.txt", "b.txt"});
    model->transfers().copyToClipboard(TransferOperation::copy);

    EXPECT_EQ(model->messages().notice(), QStringLiteral("2 items copied."));
    const QMimeData *written = clipboard().mimeData();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->urls(), (QList<QUrl>{fileURL(from("a.txt")), fileURL(from("b.txt"))}));
    // The desktop format is a verb on the first line and then one percent-encoded address per
    // line, with no line break after the last one. A cut has the same form with "cut" as its verb.
    EXPECT_EQ(written->data(ClipboardItems::desktopFilesType),
              "copy\n" + fileURL(from("a.txt")).toEncoded() + "\n" + fileURL(from("b.txt")).toEncoded());
    ASSERT_TRUE(model->transfers().clipboard());
    // The same stamp goes into the clipboard data and into the model's own record, which ties the
    // two together while the clipboard still holds this copy.
    EXPECT_EQ(written->data(ClipboardItems::stampType),
              QByteArray::fromStdString(model->transfers().clipboard()->stamp.toString()));
    EXPECT_TRUE(model->transfers().clipboardIsCurrent());

    // Paste goes to the focused pane. Turning the focus makes "to" the destination while the
    // sources stay in "from".
    model->sides().setFocusedPaneIsLeft(false);
    await(model->transfers().paste());
    ASSERT_TRUE(model->transfers().pendingTransfer());
    const PendingTransfer &staged = *model->transfers().pendingTransfer();
    EXPECT_EQ(staged.sources, (std::vector{from("a.txt"), from("b.txt")}));
    EXPECT_EQ(staged.names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(staged.operation, TransferOperation::copy);
    EXPECT_EQ(staged.source.data(), &left());
    EXPECT_EQ(staged.destination.data(), &right());
    EXPECT_EQ(staged.destinationLocation, at("to"));
    // Only names found in the destination are listed. Both folders hold an a.txt, but "to" has no
    // b.txt.
    EXPECT_EQ(staged.alreadyThere, std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(staged.sourcesElsewhere);
    EXPECT_TRUE(model->transfers().clipboard()) << "a paste leaves the clipboard as it is";
    // Staging alone queues nothing; a row would appear only after the transfer is confirmed.
    EXPECT_TRUE(model->queue().rows().empty());
}

TEST_F(AppClipboardTest, AnythingWrittenSinceTheCopyOutdatesTheItems)
{
    left().marks().replaceMarks(NameSet{"a.txt"});
    model->transfers().copyToClipboard(TransferOperation::copy);
    // setText replaces everything on the clipboard, so the stamp the copy wrote there is gone.
    clipboard().setText(QStringLiteral("a line from an editor"));
    EXPECT_FALSE(model->transfers().clipboardIsCurrent());

    model->sides().setFocusedPaneIsLeft(false);
    const QFuture<void> pasted = model->transfers().paste();
    // The future is finished without the event loop having turned, so the paste was turned down
    // inside the call itself.
    EXPECT_TRUE(pasted.isFinished());
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    EXPECT_EQ(model->messages().notice(), QStringLiteral("1 item copied.")) << "nothing new is shown";
    // A finished future does not rule out work started on the side, so that has to settle before
    // an empty queue proves anything.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(model->queue().rows().empty());
}

TEST_F(AppClipboardTest, FilesCopiedInAnotherProgramArePastedThroughTheQueueAtOnce)
{
    test::writeFile(home.home() / "elsewhere" / "x.txt", "xray");
    // The clipboard takes ownership in setMimeData, so this object must not be deleted here.
    auto *foreign = new QMimeData;
    // Only local files count: the other address is not for us.
    foreign->setUrls({fileURL(at("elsewhere/x.txt")), QUrl(QStringLiteral("sftp://127.0.0.1/etc/hosts"))});
    clipboard().setMimeData(foreign);

    model->sides().setFocusedPaneIsLeft(false);
    await(model->transfers().paste());
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt) << "no confirmation for files from outside";
    ASSERT_TRUE(queueSettled());
    // Two addresses were offered and one row results, because the sftp one is dropped. The size is
    // asserted first since front() on an empty list is undefined.
    ASSERT_EQ(model->queue().rows().size(), 1u);
    EXPECT_EQ(model->queue().rows().front().state, TransferState::completed);
    EXPECT_EQ(test::readFile(home.home() / "to" / "x.txt"), "xray");
    // The source is still there, so files from outside are copied and not moved.
    EXPECT_EQ(test::readFile(home.home() / "elsewhere" / "x.txt"), "xray");
}

TEST_F(AppClipboardTest, ACutPastedWhereItsItemsLieIsRefusedUntilThePaneMovesOn)
{
    left().marks().replaceMarks(NameSet{"a.txt", "b.txt"});
    model->transfers().copyToClipboard(TransferOperation::move);
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("2 items ready to move. Nothing has been removed yet — the "
                             "sources go only after the copy is finished."));
    EXPECT_TRUE(clipboard().mimeData()->data(ClipboardItems::desktopFilesType).startsWith("cut\nfile://"));

    // The focus is still on the left pane, which shows "from", the folder the cut items lie in.
    await(model->transfers().paste());
    EXPECT_EQ(model->messages().notice(), QStringLiteral("Those items are already in this folder."));
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    // The refusal keeps the cut items, so the second paste below needs no new cut.
    ASSERT_TRUE(model->transfers().clipboard());

    // The destination is read when pasting, not when cutting. The same pane is accepted once it
    // shows another folder.
    show(left(), home.home() / "to");
    await(model->transfers().paste());
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->operation, TransferOperation::move);
    EXPECT_EQ(model->transfers().pendingTransfer()->destinationLocation, at("to"));
    EXPECT_EQ(model->transfers().pendingTransfer()->destination.data(), &left());
    EXPECT_EQ(test::readFile(home.home() / "from" / "a.txt"), "alpha") << "nothing moves before confirming";
}

TEST_F(AppClipboardTest, CopyWithNothingTargetedLeavesTheClipboardsAlone)
{
    clipboard().setText(QStringLiteral("before"));
    // With no marks and the cursor on the parent row, there is no item for the copy to act on.
    left().selection().selectParentRow();
    model->transfers().copyToClipboard(TransferOperation::copy);
    EXPECT_EQ(model->transfers().clipboard(), std::nullopt);
    EXPECT_EQ(clipboard().text(), QStringLiteral("before"));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
}

// A drop on the right side, which shows "to" holding "inner/deeper"; the drop goes into "to/inner".
struct DropCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must be
    // unique within the suite.
    const char *name;
    const char *dropped; // below the private home
    // True when the item must reach the queue and complete, false when it must be left out without
    // any message.
    bool queued;
};

class DropTest : public test::TwoFoldersApp, public testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, LeavesOutWhatIsThereOrWouldLandInItself)
{
    const DropCase &row = GetParam();
    std::filesystem::create_directories(home.home() / "to" / "inner" / "deeper");
    test::writeFile(home.home() / "to" / "inner" / "here.txt", "here");
    // The folder "to/in" is a textual prefix of "to/inner" but does not contain it, so a check on
    // bare strings would wrongly leave it out.
    test::writeFile(home.home() / "to" / "in" / "beside.txt", "beside");
    show(right(), home.home() / "to");
    const std::string dropped = at(row.dropped);

    // After the addresses and the pane come the folder to copy into and the location the pane
    // showed when the drag began. Here that last one still matches the pane.
    const QFuture<void> received =
        model->transfers().receiveDrop({fileURL(dropped)}, right(), at("to/inner"), right().location());
    if (!row.queued) {
        EXPECT_TRUE(received.isFinished());
        ASSERT_TRUE(test::backgroundWorkSettled());
        EXPECT_TRUE(model->queue().rows().empty());
        EXPECT_EQ(model->messages().notice(), std::nullopt);
        EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
        return;
    }
    await(received);
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(model->queue().rows().front().state, TransferState::completed);
    // The item lands under its own last component: "to/in" arrives as "to/inner/in", and
    // "from/b.txt" as "to/inner/b.txt".
    EXPECT_TRUE(std::filesystem::exists(home.home() / "to" / "inner" / PathText::lastComponent(row.dropped)));
}

// With "to/inner" as the target, here.txt already lies in it, "to/inner" would be copied into
// itself with or without the slash, and "to" holds the target, so its copy would contain itself.
// Only "to/in" and "from/b.txt" are free of both problems.
INSTANTIATE_TEST_SUITE_P(AppClipboard, DropTest,
                         testing::Values(DropCase{"anItemAlreadyThere", "to/inner/here.txt", false},
                                         DropCase{"theFolderItself", "to/inner", false},
                                         DropCase{"theFolderItselfWithASlash", "to/inner/", false},
                                         DropCase{"aFolderHoldingIt", "to", false},
                                         DropCase{"aFolderWhoseNameBeginsTheSame", "to/in", true},
                                         DropCase{"aFileFromElsewhere", "from/b.txt", true}),
                         [](const testing::TestParamInfo<DropCase> &info) { return info.param.name; });

TEST_F(AppClipboardTest, ADropArrivingAfterThePaneMovedCopiesNothing)
{
    // Kept as a copy, because the pane's own location changes on the next line and the drop must
    // still carry the old one.
    const std::string began = right().location();
    show(right(), home.home() / "elsewhere");
    const QFuture<void> received =
        model->transfers().receiveDrop({fileURL(from("a.txt"))}, right(), began, began);
    EXPECT_TRUE(received.isFinished());
    EXPECT_EQ(model->messages().operationFailure(),
              QStringLiteral("The pane moved to another folder before the dropped "
                             "files arrived, so nothing was copied."));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(model->queue().rows().empty());
}

TEST_F(AppClipboardTest, SwappingTwiceGivesEachSideItsOwnTabsBack)
{
    // The addresses are kept because the swap exchanges the tab models themselves, not their
    // contents.
    PaneTabsModel *const leftTabs = &model->sides().left();
    PaneTabsModel *const rightTabs = &model->sides().right();
    model->paneRefresh().swapPanes();
    EXPECT_EQ(&model->sides().left(), rightTabs);
    EXPECT_EQ(model->sides().left().storageKey(), AppModel::rightTabsKey) << "each keeps its storage key";
    EXPECT_EQ(model->sides().left().currentTab().location(), at("to"));
    // Focus belongs to the side and not to the tabs, so it stays on the left while the tabs change
    // places.
    EXPECT_TRUE(model->sides().focusedPaneIsLeft());
    model->paneRefresh().swapPanes();
    EXPECT_EQ(&model->sides().left(), leftTabs);
    EXPECT_EQ(&model->sides().right(), rightTabs);
    EXPECT_EQ(model->sides().right().currentTab().location(), at("to"));
}

TEST_F(AppClipboardTest, EqualizeSendsTheOtherPaneToTheFocusedPanesFolderOnlyInOnePlace)
{
    await(equalizePanes(model->sides()));
    EXPECT_EQ(right().location(), at("from"));

    show(right(), home.home() / "to");
    // The pane is only labelled as remote and no connection is made. The same path on another
    // machine is a different folder, so the right pane has to stay where it is.
    left().setIsRemote(true);
    left().setProfile(
        test::serverProfile("Elsewhere", Endpoint{"127.0.0.1", 1, TransferProtocol::sftp}, "u"));
    EXPECT_TRUE(equalizePanes(model->sides()).isFinished());
    EXPECT_EQ(right().location(), at("to"));
}

} // namespace
} // namespace corvane
