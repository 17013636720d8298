// A pane view's sheets, deletion confirmations and failure alert, headless: which request opens what, the
// sheets' actions on the real local disk, both delete presentations answered by the keyboard, and the texts
// of the failure alert.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/FileTools/SplitSheet.h"
#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneAlerts.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Sheets/CommentSheet.h"
#include "Corvane/Sheets/InlineRenameEditor.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/PermissionsSheet.h"
#include "LocalFS/FinderComment.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = PaneView::Sheet::Kind;
using Field = PaneModel::Field;
using Request = PaneModel::Request;
using Presentation = PaneAlerts::DeletePresentation;

// Every test starts from the same state: a private home whose folder "listed" holds three one-byte
// files and an empty folder, the left pane listing it with the cursor on alpha.txt, and the right
// pane listing the home itself. No widget exists until a test calls show(), so tests that need
// only the model can work on `pane` alone, while tests that reach into view->sheets() must call
// show() first.
class PaneSheetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // One byte per file: the split test depends on this when it expects a single part.
        for (const char *name : {"alpha.txt", "beta.txt", "old"})
            test::writeFile(folder() / name, "x");
        fs::create_directories(folder() / "sub");
        // The files have to be on disk before this, because the listing is read here and the
        // cursor and marks below refer to listed names. A failed assertion in SetUp also keeps the
        // test body from running.
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder().string())));
        ASSERT_TRUE(
            test::finishes(model.sides().right().currentTab().navigation().navigate(home.home().string())));
        // The sheet identities expected in the request table, such as "copy-here-alpha.txt", come
        // from this cursor position.
        pane.selection().focusEntry("alpha.txt");
    }

    fs::path folder() const { return home.home() / "listed"; }

    void show()
    {
        // Inside a window of its own, as the main window holds it: its dialogs are the window's.
        host = std::make_unique<QWidget>();
        host->resize(520, 360);
        view = std::make_unique<PaneView>(pane, true, paneViewModels(model), PaneView::FolderTreeView{},
                                          host.get());
        view->resize(520, 360);
        host->show();
        // Key presses and focus are checked against this window, so the tests wait until it is
        // active before they send anything.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void reload() { ASSERT_TRUE(test::finishes(pane.navigation().reload(true))); }

    // Polls until the dialog shown is a T. A sheet of another type does not end the wait, because
    // the cast then gives null. On a timeout a failure is recorded and null is returned, so
    // callers check the pointer before using it. EXPECT is used since the ASSERT macros cannot
    // stand in a function that returns a value.
    template <typename T> T *waitForSheet()
    {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<T *>(view->sheets().sheetDialog()) != nullptr; }));
        return qobject_cast<T *>(view->sheets().sheetDialog());
    }

    // The confirmation appears some time after the request, so this waits until the box both
    // exists and is visible. The confirmation for deleting permanently needs no such wait and is
    // read directly by its test.
    QMessageBox *waitForDeleteConfirmation()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return view->sheets().deleteConfirmation() && view->sheets().deleteConfirmation()->isVisible();
        }));
        return view->sheets().deleteConfirmation();
    }

    // Gives the alert's detail text, or nothing both when no alert exists and when one exists but
    // is hidden, so a test can compare the result with std::nullopt to say that no failure is on
    // screen.
    std::optional<QString> shownFailure() const
    {
        if (!view->sheets().failureAlert() || !view->sheets().failureAlert()->isVisible())
            return std::nullopt;
        return view->sheets().failureAlert()->informativeText();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // view goes before the window that is its parent, and both go before the model they show. With
    // the window first, it would delete the view as its child and the unique_ptr would then delete
    // it again.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // Bound once, when the fixture is built, to the tab current on the left at that moment. It
    // does not follow a later change of tab.
    PaneModel &pane = model.sides().left().currentTab();
    std::unique_ptr<QWidget> host;
    std::unique_ptr<PaneView> view;
};

// -- Which request opens what --

struct RequestRow {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    Request request;
    // Runs after SetUp, so it starts from the cursor on alpha.txt with the folder already listed.
    std::function<void(PaneModel &)> prepare;
    const char *sheet; // the sheet's identity, or "" for none
};

class PaneSheetRequestTest : public PaneSheetsTest, public testing::WithParamInterface<RequestRow> {};

// Asks the static sheetFor directly and never calls show(): whether a sheet opens is decided from
// the request and the pane model alone. No sheet is turned into an empty text so that both
// outcomes fit one comparison.
TEST_P(PaneSheetRequestTest, OpensTheSheetOnlyWhenItsConditionHolds)
{
    GetParam().prepare(pane);
    const auto sheet = PaneViewSheets::sheetFor(GetParam().request, pane);
    EXPECT_EQ(sheet ? sheet->id() : std::string(), GetParam().sheet);
}

// Marks outweigh the cursor: with these two marked, the sheets for a single item are not offered
// although the cursor still stands on alpha.txt, while the batch rename is.
const auto markTwo = [](PaneModel &pane) {
    pane.marks().selectNames(NameSet(std::vector<std::string>{"alpha.txt", "beta.txt"}));
};
// The parent row is no item to act on, so it rules out renaming, attributes and splitting. Making
// a folder needs no item and still opens its sheet there.
const auto onParentRow = [](PaneModel &pane) { pane.selection().selectParentRow(); };
const auto asIs = [](PaneModel &) {};

INSTANTIATE_TEST_SUITE_P(
    Requests, PaneSheetRequestTest,
    testing::Values(
        RequestRow{"newFolder", Request::newFolder, onParentRow, "new"},
        RequestRow{"newFile", Request::newFile, asIs, "new-file"},
        RequestRow{"copyHereOnTheCursor", Request::copyHere, asIs, "copy-here-alpha.txt"},
        RequestRow{"copyHereWithTwoMarked", Request::copyHere, markTwo, ""},
        RequestRow{"commentOnTheCursor", Request::comment, asIs, "comment-alpha.txt"},
        RequestRow{"commentWithTwoMarked", Request::comment, markTwo, ""},
        RequestRow{"commentOnAServer", Request::comment, [](PaneModel &p) { p.setIsRemote(true); }, ""},
        RequestRow{"commentInsideAnArchive", Request::comment,
                   [](PaneModel &p) {
                       // Setting the place to return to is enough to make the pane count as being
                       // inside an archive, so no real archive has to be opened. The pane's own
                       // service stands in for the one outside.
                       p.setBeforeArchive(PaneModel::ArchivePlace{p.service(), "/"});
                   },
                   ""},
        RequestRow{"renameInTheBriefLayout", Request::rename,
                   [](PaneModel &p) { p.display().setViewMode(PaneViewMode::brief); }, "rename-alpha.txt"},
        RequestRow{"renameInTheFullLayout", Request::rename, asIs, ""},
        RequestRow{"renameWithTwoMarked", Request::rename,
                   [](PaneModel &p) {
                       // The full layout gives no rename sheet even without marks, so this row
                       // leaves it first; otherwise the empty result would say nothing about the
                       // marks.
                       p.display().setViewMode(PaneViewMode::thumbnails);
                       markTwo(p);
                   },
                   ""},
        RequestRow{"batchRenameOfTheMarks", Request::renameBatch, markTwo, "rename-batch"},
        RequestRow{"batchRenameOnTheParentRow", Request::renameBatch, onParentRow, ""},
        RequestRow{"attributesOfTheCursor", Request::attributes, asIs, "attributes"},
        RequestRow{"attributesOnTheParentRow", Request::attributes, onParentRow, ""},
        RequestRow{"splitOfAFile", Request::split, asIs, "split-alpha.txt"},
        RequestRow{"splitOfAFolder", Request::split, [](PaneModel &p) { p.selection().focusEntry("sub"); },
                   ""},
        RequestRow{"splitOnTheParentRow", Request::split, onParentRow, ""},
        RequestRow{"deleteOpensNoSheet", Request::remove, asIs, ""}),
    [](const testing::TestParamInfo<RequestRow> &info) { return info.param.name; });

// Follows one sheet slot through its life: a request fills it, the same identity leaves it alone,
// another identity replaces it, and both a cancel and a direct reset empty it.
TEST_F(PaneSheetsTest, ASheetOfAnotherIdentityReplacesTheOneShownAndItsOwnCloseClearsIt)
{
    show();
    // The identity here is "copy-here-alpha.txt", built from the request and the name under the
    // cursor.
    pane.request(Request::copyHere);
    auto *first = waitForSheet<NameSheet>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nameEdit()->text(), "alpha.txt");
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);

    // The same identity keeps the sheet on screen, with what was typed.
    first->nameEdit()->setText("typed");
    pane.request(Request::copyHere);
    EXPECT_EQ(view->sheets().sheetDialog(), first);

    // Turns null when the dialog is deleted, which shows that the replaced sheet is really
    // destroyed and not just hidden.
    QPointer<QDialog> replaced(first);
    // A new folder has the identity "new", which differs from the copy sheet's, so this replaces
    // the dialog even though both are a NameSheet.
    view->sheets().setSheet(PaneView::Sheet{Kind::newFolder, {}});
    auto *second = waitForSheet<NameSheet>();
    ASSERT_NE(second, first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return replaced.isNull(); }));
    // The text "typed" belonged to the first dialog; the second is a fresh one and starts with an
    // empty name.
    EXPECT_EQ(second->nameEdit()->text(), "");

    second->cancelButton()->click();
    // Checked without waiting: cancelling clears both the sheet's description and its dialog
    // before click() returns.
    EXPECT_EQ(view->sheets().sheet(), std::nullopt);
    EXPECT_EQ(view->sheets().sheetDialog(), nullptr);

    pane.request(Request::newFolder);
    ASSERT_NE(waitForSheet<NameSheet>(), nullptr);
    view->sheets().setSheet(std::nullopt);
    EXPECT_EQ(view->sheets().sheetDialog(), nullptr);
}

// In the full layout the request leads to an editor inside the row instead of a dialog. The name
// being edited is set on the pane's view state at once, while the editor widget is created from it
// a little later and so has to be waited for.
TEST_F(PaneSheetsTest, ARenameRequestInTheFullLayoutEditsTheNameInItsRow)
{
    show();
    pane.request(Request::rename);
    EXPECT_EQ(pane.viewState().inlineRenameName(), "alpha.txt");
    EXPECT_EQ(view->sheets().sheetDialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<InlineRenameEditor *>() != nullptr; }));
    EXPECT_EQ(view->findChild<InlineRenameEditor *>()->text(), "alpha.txt");
}

// -- The sheets' actions --

TEST_F(PaneSheetsTest, ANameSheetShowsAFailureAndStaysOpenThenClosesOnceTheFolderIsMade)
{
    show();
    pane.request(Request::newFolder);
    auto *sheet = waitForSheet<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    // The sheet may be deleted as it closes, so the later wait goes through this pointer instead
    // of the raw one.
    QPointer<NameSheet> open(sheet);
    // SetUp already made a folder of this name, so creating it fails and the sheet has a failure
    // to show.
    sheet->nameEdit()->setText("sub");
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->failure().isEmpty(); }));
    EXPECT_TRUE(sheet->isVisible());

    // The focus moves to the other side meanwhile: the folder is still made in this pane.
    model.sides().setFocusedPaneIsLeft(false);
    sheet->nameEdit()->setText("made");
    sheet->confirmButton()->click();
    // Null is tested first, because isVisible() may only be called while the dialog still exists.
    // Either a deleted or a hidden sheet counts as closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }));
    EXPECT_TRUE(fs::is_directory(folder() / "made"));
    EXPECT_EQ(view->sheets().sheet(), std::nullopt);
}

// Two results come from one confirmation: the file is created on disk, and opening it afterwards
// is refused. The refusal is reported through the application's messages, and the pane's own
// failure stays empty, so the user is told once.
TEST_F(PaneSheetsTest, ANewFileThatWouldRunIsMadeAndItsRefusalGoesToTheApplicationsAlert)
{
    show();
    pane.request(Request::newFile);
    auto *sheet = waitForSheet<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    // alpha.txt is there and tool.desktop is not, so finding the latter at the end can only be the
    // work of this sheet.
    EXPECT_TRUE(fs::exists(folder() / "alpha.txt"));
    EXPECT_FALSE(fs::exists(folder() / "tool.desktop"));
    sheet->nameEdit()->setText("tool.desktop");
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.messages().operationFailure().has_value(); }));
    EXPECT_TRUE(fs::exists(folder() / "tool.desktop"));
    EXPECT_EQ(*model.messages().operationFailure(),
              "That file would be run rather than opened, so Corvane will not open it.");
    EXPECT_EQ(view->sheets().operationFailure(), std::nullopt);
}

// Traces the mode through the sheet: with no known bits it starts at 644, Owner Execute adds 100
// to give 744, and taking away Everyone Read removes 4, which leaves the 740 read back from the
// disk.
TEST_F(PaneSheetsTest, PermissionsStartAt644WithoutBitsAndAreAppliedToTheFile)
{
    show();
    // A copy of the listed entry with its permissions removed. It is handed straight to setSheet,
    // so that the sheet sees this copy and not the entry in the listing, which keeps its bits.
    RemoteEntry entry = *pane.selection().cursorEntry();
    entry.permissions.reset();
    view->sheets().setSheet(PaneView::Sheet{Kind::permissions, {entry}});
    auto *sheet = waitForSheet<PermissionsSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), 0644);
    sheet->checkBox("Owner Execute")->setChecked(true);
    sheet->checkBox("Everyone Read")->setChecked(false);
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheets().sheetDialog() == nullptr; }));
    EXPECT_EQ(test::modeText(folder() / "alpha.txt"), "740");
}

TEST_F(PaneSheetsTest, ACommentStartsFromTheOneOnDiskAndIsWrittenBack)
{
    // Has to be written before the sheet opens, since the sheet's starting text is compared with
    // it.
    FinderComment::write("first words", (folder() / "alpha.txt").string());
    show();
    pane.request(Request::comment);
    auto *sheet = waitForSheet<CommentSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), "first words");
    // The two escaped bytes are the UTF-8 form of one accented letter, so the test also covers
    // text outside ASCII on its way to the disk.
    sheet->commentEdit()->setPlainText(QString::fromUtf8("second words, caf\xc3\xa9"));
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheets().sheetDialog() == nullptr; }));
    // Read back with a separate tool instead of the class that wrote it, so a mistake shared by
    // reading and writing would still show. With --only-values the output is the bare value, which
    // allows an exact comparison.
    const auto read = test::runCommand(
        {"getfattr", "--only-values", "-n", "user.xdg.comment", (folder() / "alpha.txt").string()});
    EXPECT_EQ(read.standardOutput, "second words, caf\xc3\xa9");
}

TEST_F(PaneSheetsTest, TheMaskSheetCountsTheListedNamesAndMarksThemUntilItCloses)
{
    show();
    // The mask sheet follows the view state at once, so it can be read on the next line without
    // waiting.
    pane.viewState().setMaskRequest(PaneMaskRequest::select);
    ASSERT_NE(view->sheets().maskSheet(), nullptr);
    view->sheets().maskSheet()->maskEdit()->setText("*.txt");
    // Of the four listed names alpha.txt, beta.txt, old and sub, two match "*.txt".
    EXPECT_EQ(view->sheets().maskSheet()->countLabel()->text(), MaskSheet::countText(2));
    view->sheets().maskSheet()->confirmButton()->click();
    EXPECT_EQ(pane.selection().markedNames(), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
    // Confirming clears the request on the view state and closes the sheet with it, which lets a
    // later request open a new one.
    EXPECT_EQ(pane.viewState().maskRequest(), std::nullopt);
    EXPECT_EQ(view->sheets().maskSheet(), nullptr);

    // The marks are kept between the two requests. Starting from alpha.txt and beta.txt, "a*"
    // takes off the first and leaves beta.txt.
    pane.viewState().setMaskRequest(PaneMaskRequest::deselect);
    view->sheets().maskSheet()->maskEdit()->setText("a*");
    view->sheets().maskSheet()->confirmButton()->click();
    EXPECT_EQ(pane.selection().markedNames(), std::vector<std::string>{"beta.txt"});
}

TEST_F(PaneSheetsTest, ASplitOpensForAFileIntoTheOtherPaneAndItsFailureIsThePanesAlert)
{
    show();
    // A folder cannot be split, so the command opens nothing here; the same command on alpha.txt
    // below does.
    pane.selection().focusEntry("sub");
    model.tools().split();
    EXPECT_EQ(view->sheets().sheetDialog(), nullptr);

    pane.selection().focusEntry("alpha.txt");
    model.tools().split();
    auto *sheet = waitForSheet<SplitSheet>();
    ASSERT_NE(sheet, nullptr);
    // The file is one byte long, hence one part, and the target is the folder listed by the right
    // pane.
    EXPECT_EQ(sheet->countLine()->text(), "1 part, written into home.");

    // Takes the file away while the sheet is already open, so the failure arises during the split
    // itself and not when the sheet is requested.
    fs::remove(folder() / "alpha.txt");
    sheet->splitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownFailure().has_value(); }, 10'000));
    // The failure is shown by the pane that asked; the application's own alert must not repeat it.
    EXPECT_EQ(model.messages().operationFailure(), std::nullopt);
}

// -- The failure alert and its texts --

TEST_F(PaneSheetsTest, TheAlertShowsTheLockNoticeAndAnArchiveFailureAndAnyCloseClearsIt)
{
    show();
    pane.request(Request::lockRefusal);
    // "listed" is the last component of the pane's folder, not its whole path.
    EXPECT_EQ(shownFailure(), "This tab is locked to listed. Unlock it from the tab's menu to go elsewhere.");
    EXPECT_EQ(view->sheets().failureAlert()->text(), "The operation did not finish");

    // A newer text replaces the one shown; the model's archive failure is taken and cleared.
    pane.viewState().setArchiveFailure("The archive could not be opened.");
    EXPECT_EQ(shownFailure(), "The archive could not be opened.");
    EXPECT_EQ(pane.viewState().archiveFailure(), std::nullopt);
    // Escape and the Ok button, pressed further down, are separate ways out of the box, and both
    // have to clear the stored failure as well as hide the alert.
    QTest::keyClick(view->sheets().failureAlert(), Qt::Key_Escape);
    EXPECT_EQ(view->sheets().operationFailure(), std::nullopt);
    EXPECT_EQ(shownFailure(), std::nullopt);

    // The same text is set a second time and must show again, so a closed alert leaves nothing
    // behind that would hold back an identical failure.
    pane.viewState().setArchiveFailure("The archive could not be opened.");
    ASSERT_EQ(shownFailure(), "The archive could not be opened.");
    view->sheets().failureAlert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(view->sheets().operationFailure(), std::nullopt);
}

// The root folder has no last component, so the notice falls back to the slash itself and does not
// leave a gap in the sentence.
TEST(PaneAlertTextsTest, TheLockNoticeNamesTheLastComponentOfTheFolder)
{
    test::TestApplication application;
    EXPECT_EQ(PaneAlerts::lockNotice("/Users/me/Projects"),
              "This tab is locked to Projects. Unlock it from the tab's menu to go elsewhere.");
    EXPECT_EQ(PaneAlerts::lockNotice("/"),
              "This tab is locked to /. Unlock it from the tab's menu to go elsewhere.");
}

struct SummaryRow {
    const char *name;
    std::vector<AttributeChange::Outcome> outcomes;
    // Empty when there is nothing to report, which is the case for an empty list and for a list
    // where everything changed.
    std::optional<const char *> summary;
};

class AttributeSummaryTest : public testing::TestWithParam<SummaryRow> {};

// Numbers count results, while texts are listed once each. Two failures with "m" give "2 failed:
// m". With the failures zeta, beta and alpha the count is 3 but only "alpha; beta" is shown: the
// texts are sorted first and cut to two afterwards, so the order in which they came in does not
// matter.
TEST_P(AttributeSummaryTest, CountsEveryResultAndListsAtMostTwoDistinctTextsInOrder)
{
    test::TestApplication application;
    std::vector<AttributeChange::Result> results;
    // Each result carries the same path, so the counts cannot come from telling paths apart.
    for (const AttributeChange::Outcome &outcome : GetParam().outcomes)
        results.push_back({"/some/path", outcome});
    const auto summary = PaneAlerts::attributeSummary(results);
    if (!GetParam().summary)
        EXPECT_EQ(summary, std::nullopt);
    else
        EXPECT_EQ(summary, QString::fromUtf8(*GetParam().summary));
}

using O = AttributeChange::Outcome;
const O changed = O::changed();

INSTANTIATE_TEST_SUITE_P(
    Summaries, AttributeSummaryTest,
    testing::Values(SummaryRow{"nothingAtAll", {}, std::nullopt},
                    SummaryRow{"everythingChanged", {changed, changed}, std::nullopt},
                    SummaryRow{"repeatsCountButShowOnce",
                               {changed, changed, changed, changed, changed, O::failed("m"), O::failed("m"),
                                O::notAttempted("r")},
                               "5 items changed. 2 failed: m. 1 was not attempted: r."},
                    SummaryRow{"threeMessagesShowTheFirstTwoInOrder",
                               {O::failed("zeta"), O::failed("beta"), O::failed("alpha")},
                               "0 items changed. 3 failed: alpha; beta."},
                    SummaryRow{"onlyNotAttempted",
                               {changed, O::notAttempted("links are left alone"),
                                O::notAttempted("links are left alone")},
                               "1 item changed. 2 were not attempted: links are left alone."}),
    [](const testing::TestParamInfo<SummaryRow> &info) { return info.param.name; });

// -- Deleting --

TEST_F(PaneSheetsTest, NothingIsAskedOnTheParentRow)
{
    show();
    pane.selection().selectParentRow();
    pane.request(Request::remove);
    pane.request(Request::deletePermanently);
    // An ordinary confirmation opens only after some delay, so posted work is delivered first.
    // Without this the checks below would pass even if a box were about to appear.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(view->sheets().deleteConfirmation(), nullptr);
    EXPECT_EQ(view->sheets().permanentDeleteConfirmation(), nullptr);
}

struct KeyRow {
    const char *name;
    bool hasTrash;
    Qt::Key key;
    // Whether alpha.txt must be gone from its folder after the key press.
    bool deletes;
};

class PaneDeleteKeyTest : public PaneSheetsTest, public testing::WithParamInterface<KeyRow> {};

// Return deletes only where the Trash takes the items; Escape never deletes. The focus goes back to the
// listing with either answer.
TEST_P(PaneDeleteKeyTest, ReturnAndEscapeAnswerAsThePresentationSays)
{
    show();
    // Must be replaced before the request, which asks it whether the folder has a Trash. An empty
    // answer leads to the presentation for a permanent deletion.
    view->sheets().setTrashLookup(
        [hasTrash = GetParam().hasTrash](const std::string &) -> std::optional<std::string> {
            return hasTrash ? std::optional<std::string>("/trash") : std::nullopt;
        });
    pane.request(Request::remove);
    QMessageBox *box = waitForDeleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete alpha.txt?");
    // Plain text makes a file name that contains markup characters appear as it is written.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(),
              "Items are moved to the Trash where the location supports it. On a server there is no undo.");
    QAbstractButton *remove = PaneAlerts::deleteButton(*box);
    // The role and the default button change together: with a Trash, Delete is an ordinary
    // accepting button and the default, so Return presses it; without one it is marked destructive
    // and is not the default, so Return presses something else.
    EXPECT_EQ(box->buttonRole(remove),
              GetParam().hasTrash ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
    EXPECT_EQ(box->defaultButton() == remove, GetParam().hasTrash);

    QTest::keyClick(box, GetParam().key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheets().deleteConfirmation() == nullptr; }));
    // The window takes the keyboard back to the listing once it is active again.
    const QWidget *focus = host->focusWidget();
    // The focus may rest on the listing itself or on a widget inside it, so both are accepted.
    EXPECT_TRUE(focus == view->body() || view->body()->isAncestorOf(focus));
    // A deletion can be waited for by watching the file vanish. For the other rows nothing visible
    // will happen, so all background work is allowed to end first; a deletion started by mistake
    // would then have had its effect.
    if (GetParam().deletes)
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(folder() / "alpha.txt"); }));
    else
        ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(fs::exists(folder() / "alpha.txt"), !GetParam().deletes);
}

INSTANTIATE_TEST_SUITE_P(Keys, PaneDeleteKeyTest,
                         testing::Values(KeyRow{"trashReturn", true, Qt::Key_Return, true},
                                         KeyRow{"trashEscape", true, Qt::Key_Escape, false},
                                         KeyRow{"permanentReturn", false, Qt::Key_Return, false},
                                         KeyRow{"permanentEscape", false, Qt::Key_Escape, false}),
                         [](const testing::TestParamInfo<KeyRow> &info) { return info.param.name; });

TEST_F(PaneSheetsTest, AServerOrAnArchiveIsAskedPermanentlyWithoutLookingForATrash)
{
    show();
    int lookups = 0;
    view->sheets().setTrashLookup([&](const std::string &) -> std::optional<std::string> {
        // Counts the calls and still answers with a Trash. If the lookup were used, the count
        // would rise and Delete would become the default button, so both checks below would
        // notice.
        ++lookups;
        return "/trash";
    });
    pane.setBeforeArchive(PaneModel::ArchivePlace{pane.service(), "/"});
    pane.marks().selectNames(NameSet(std::vector<std::string>{"alpha.txt", "beta.txt", "old"}));
    pane.request(Request::remove);
    QMessageBox *box = waitForDeleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete 3 items?");
    EXPECT_NE(static_cast<QAbstractButton *>(box->defaultButton()), PaneAlerts::deleteButton(*box));
    box->reject();
    EXPECT_EQ(lookups, 0);
}

// Uses the real lookup, without a replacement, and moves a file to the real Trash of the private
// home. The command line tool then has to list it together with its original path, which shows
// that other programs can find the item too.
TEST_F(PaneSheetsTest, AnItemMovedToTheTrashIsListedByGio)
{
    show();
    pane.request(Request::remove);
    QMessageBox *box = waitForDeleteConfirmation();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->defaultButton(), PaneAlerts::deleteButton(*box)) << "the home volume has a Trash";
    PaneAlerts::deleteButton(*box)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(folder() / "alpha.txt"); }));
    const auto listed = test::runCommand({"dbus-run-session", "--", "gio", "trash", "--list"});
    EXPECT_NE(listed.standardOutput.find("trash:///alpha.txt\t" + (folder() / "alpha.txt").string()),
              std::string::npos)
        << listed.standardOutput;
}

// Two lifetimes are tested in turn. The box belongs to the window, so it survives the view in both
// halves; what decides is the tab. With the pane alive its Delete button works, and with the pane
// gone the same button does nothing.
TEST_F(PaneSheetsTest, TheConfirmationOutlivesItsViewButNotItsTab)
{
    show();
    view->sheets().setTrashLookup([](const std::string &) { return std::optional<std::string>("/trash"); });
    pane.request(Request::remove);
    QPointer<QMessageBox> box = waitForDeleteConfirmation();
    ASSERT_FALSE(box.isNull());
    // The view goes (another tab was chosen) while the box stands: Delete still deletes on the pane.
    view.reset();
    ASSERT_FALSE(box.isNull());
    PaneAlerts::deleteButton(*box)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(folder() / "alpha.txt"); }));

    // A tab of its own that is closed while its box stands deletes nothing.
    auto tab =
        std::make_unique<PaneModel>("Local", model.localService(), folder().string(), model.settings());
    // The entries must be loaded before the cursor can be placed on beta.txt.
    ASSERT_TRUE(test::finishes(tab->navigation().reload(false)));
    tab->selection().focusEntry("beta.txt");
    auto window = std::make_unique<QWidget>();
    auto *tabView = new PaneView(*tab, true, paneViewModels(model), {}, window.get());
    tabView->sheets().setTrashLookup(
        [](const std::string &) { return std::optional<std::string>("/trash"); });
    window->show();
    tab->request(Request::remove);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabView->sheets().deleteConfirmation() != nullptr; }));
    box = tabView->sheets().deleteConfirmation();
    // The view refers to the pane, so it is deleted before the tab. The window is kept, because
    // the box is its child.
    delete tabView;
    tab.reset();
    ASSERT_FALSE(box.isNull());
    PaneAlerts::deleteButton(*box)->click();
    // Gives any deletion that the click might have started the time to finish, so that the file
    // still being there means something.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(fs::exists(folder() / "beta.txt"));
}

TEST_F(PaneSheetsTest, DeletingWithoutTheTrashAsksForGoodAndCancelDeletesNothing)
{
    show();
    pane.selection().focusEntry("old");
    pane.request(Request::deletePermanently);
    // Read without waiting, since this box opens during the request itself.
    QMessageBox *box = view->sheets().permanentDeleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete old for good?");
    EXPECT_EQ(box->informativeText(),
              "This does not go to the Trash and cannot be undone. A file's contents are not "
              "overwritten, so this is not a secure erase.");
    EXPECT_EQ(view->sheets().pendingPermanentDeletion().size(), 1u);
    EXPECT_NE(static_cast<QAbstractButton *>(box->defaultButton()), PaneAlerts::deleteButton(*box));
    // Return presses the default button, which is not Delete here, so the key cancels.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(view->sheets().pendingPermanentDeletion().empty());
    EXPECT_EQ(view->sheets().permanentDeleteConfirmation(), nullptr);
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(fs::exists(folder() / "old"));

    // The cursor is still on "old", but the two marks now decide what is deleted, hence "2 items"
    // and no name in the question.
    pane.marks().selectNames(NameSet(std::vector<std::string>{"old", "sub"}));
    pane.request(Request::deletePermanently);
    box = view->sheets().permanentDeleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete 2 items for good?");
    PaneAlerts::deleteButton(*box)->click();
    // The pending list is emptied as soon as the box is answered, while the deletion goes on in
    // the background and is waited for next.
    EXPECT_TRUE(view->sheets().pendingPermanentDeletion().empty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !fs::exists(folder() / "old") && !fs::exists(folder() / "sub"); }));
    // Absence from the folder alone would also fit a move to the Trash; this check rules that out.
    EXPECT_FALSE(fs::exists(home.root() / "data" / "Trash" / "files" / "old"));
}

} // namespace
} // namespace corvane
