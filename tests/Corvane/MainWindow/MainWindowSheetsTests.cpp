// The main window's application-wide dialogs: the table of sheets and their triggers, the failure alert, the
// preview window and the preview question, over a real application model in a private home.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/FileTools/CompareModel.h"
#include "Corvane/FileTools/SearchModel.h"
#include "Corvane/FileTools/SearchSheet.h"
#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Preview/PreviewQuestion.h"
#include "Corvane/Preview/QuickLookWindow.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Volumes/DrivesSheet.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/support/CaseBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>

namespace corvane {
namespace {

using test::AppHome;

// Fixture over a real AppModel. Each test makes its own MainWindowSheets in its body, so the
// sheets are gone before the window and the model they were built on. Tests set a field of the
// model and then look at what the sheets show.
class MainWindowSheetsTest : public testing::Test {
protected:
    // The files are written before the model exists. "from" holds the single file a.txt, a count
    // the search test relies on, and "to" starts empty.
    void SetUp() override
    {
        test::writeFile(home.home() / "from" / "a.txt", "alpha");
        std::filesystem::create_directories(home.home() / "to");
        model = std::make_unique<AppModel>();
        window.resize(800, 600);
        window.show();
    }

    // Lists the folder `name` of the home in `pane`.
    void show(PaneModel &pane, const std::string &name)
    {
        // Navigation is asynchronous, so the helper waits up to ten seconds for the listing. A
        // failed assertion here ends the helper and marks the test failed, but the calling test
        // runs on.
        const QFuture<void> listed = pane.navigation().navigate((home.home() / name).string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    }
    // A copy of a.txt from "from" on the left to "to" on the right, staged as the copy command stages it.
    void stageCopy()
    {
        show(model->sides().left().currentTab(), "from");
        show(model->sides().right().currentTab(), "to");
        // Focus goes to the left so that "from" is the source of the request. The mark follows the
        // listing, when a.txt is there to be marked.
        model->sides().setFocusedPaneIsLeft(true);
        model->sides().left().currentTab().marks().replaceMarks(NameSet{"a.txt"});
        model->transfers().requestTransfer(TransferOperation::copy);
        // The request stages a record and copies nothing yet; a test that goes further has to
        // confirm it in the sheet.
        ASSERT_TRUE(model->transfers().pendingTransfer());
    }
    // A record for tests that need a sheet but no real copy. Each call draws a new random id, so
    // two records with the same names still count as different transfers. It points at tabs owned
    // by the model and must not outlive them.
    PendingTransfer someRecord() const
    {
        PendingTransfer record;
        record.id = Uuid::random();
        record.names = {"x"};
        record.sources = {"/x"};
        record.source = &model->sides().left().currentTab();
        record.destination = &model->sides().right().currentTab();
        return record;
    }
    // Runs the event loop until what was posted is delivered, so that closed sheets are deleted.
    static void settle() { ASSERT_TRUE(test::postedWorkDelivered()); }

    // Members are built from the top down and destroyed from the bottom up. The home therefore
    // stands before the model, which SetUp creates, and the application exists before the widget,
    // as Qt requires. At the end the window goes first and the home last.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    QWidget window;
};

// Two flags of the window requests stand in for two rows of request flags.
std::vector<MainWindowSheets::Row> twoFlagRows(AppModel &model)
{
    // The rows keep this pointer in their trigger and clearing functions, so the model has to
    // outlive the table.
    WindowRequests *app = &model.requests();
    const auto row = [app](const char *name, WindowRequests::Field field, bool (WindowRequests::*get)() const,
                           void (WindowRequests::*set)(bool)) {
        return MainWindowSheets::Row{name, field,
                                     [app, get]() -> std::optional<QString> {
                                         // A set flag gives the trigger value "on" and a cleared
                                         // flag gives none. The value of a set flag stays the
                                         // same, so these rows test opening and closing, not the
                                         // replacement of one sheet by another.
                                         return (app->*get)() ? std::optional<QString>(QStringLiteral("on"))
                                                              : std::nullopt;
                                     },
                                     [](QWidget *window) -> QDialog * { return new QDialog(window); },
                                     [app, set] { (app->*set)(false); }};
    };
    // The order here is the order of precedence: when both flags are set and no sheet is up,
    // "first" is shown.
    return {row("first", WindowRequests::Field::quickViewActive, &WindowRequests::quickViewActive,
                &WindowRequests::setQuickViewActive),
            row("second", WindowRequests::Field::showsOnlyFocusedPane, &WindowRequests::showsOnlyFocusedPane,
                &WindowRequests::setShowsOnlyFocusedPane)};
}

TEST_F(MainWindowSheetsTest, OneSheetAtATimeInTableOrderAndClosingClearsItsTrigger)
{
    MainWindowSheets sheets(sheetsModels(*model), window, twoFlagRows(*model));
    EXPECT_EQ(sheets.sheet(), nullptr);
    // The later row's flag is set first on purpose. Its sheet opens at once, and setting the
    // earlier row's flag afterwards must not push it aside.
    model->requests().setShowsOnlyFocusedPane(true);
    model->requests().setQuickViewActive(true);
    ASSERT_EQ(sheets.sheetRow(), std::optional<const char *>("second"));
    // The first row waits behind the sheet already up.
    QTest::keyClick(sheets.sheet(), Qt::Key_Escape);
    // Escape clears the flag of the sheet that was up, and the waiting row's sheet is expected
    // straight away, without a wait in between.
    EXPECT_FALSE(model->requests().showsOnlyFocusedPane());
    ASSERT_EQ(sheets.sheetRow(), std::optional<const char *>("first"));
    EXPECT_TRUE(sheets.sheet()->isVisible());
    EXPECT_EQ(sheets.sheet()->windowModality(), Qt::WindowModal);

    sheets.sheet()->close(); // the window's own means
    EXPECT_FALSE(model->requests().quickViewActive());
    // Neither flag is set any more, so no further sheet follows.
    EXPECT_EQ(sheets.sheet(), nullptr);
}

TEST_F(MainWindowSheetsTest, ATriggerEmptiedByTheModelTakesItsSheetAway)
{
    MainWindowSheets sheets(sheetsModels(*model), window, twoFlagRows(*model));
    model->requests().setQuickViewActive(true);
    // QPointer turns null when its dialog is destroyed, which lets the end of the test tell a
    // deleted sheet from one merely hidden.
    QPointer<QDialog> shown = sheets.sheet();
    ASSERT_NE(shown, nullptr);
    model->requests().setQuickViewActive(false);
    // Two stages are checked: the sheet stops being the current one as soon as the flag falls,
    // while the dialog itself may live until posted work has run.
    EXPECT_EQ(sheets.sheet(), nullptr);
    settle();
    EXPECT_EQ(shown, nullptr);
}

// How a test sets the trigger of each row of the application's table; a row without one fails the test.
using RowSetter = std::function<void(AppModel &, const PendingTransfer &)>;
// Keyed by the row's name in the application's table. A new row there needs an entry here that
// leaves its trigger non-empty. The setters take a transfer record because the pendingTransfer row
// needs one; the others ignore it.
const std::map<std::string, RowSetter> rowSetters{
    {"whatsNew", [](AppModel &model, const PendingTransfer &) { model.whatsNew().showRecentReleases(); }},
    {"hotlist", [](AppModel &model, const PendingTransfer &) { model.requests().setHotlistRequest(true); }},
    {"drives", [](AppModel &model, const PendingTransfer &) { model.requests().setDrivesRequest(true); }},
    {"pendingTransfer",
     [](AppModel &model, const PendingTransfer &record) { model.transfers().setPendingTransfer(record); }},
    {"remoteEdits", [](AppModel &model, const PendingTransfer &) { model.remoteEdits().setShowing(true); }},
    {"checksums",
     [](AppModel &model, const PendingTransfer &) {
         // A new model is built at each call, as closing the sheet empties the field that held the
         // last one.
         model.requests().setChecksums(std::make_shared<ChecksumModel>(
             model.sides().left().currentTab(), std::vector<ChecksumModel::Target>{{"a", "/a"}}));
     }},
    {"compare",
     [](AppModel &model, const PendingTransfer &) {
         model.requests().setCompare(
             std::make_shared<CompareModel>(CompareModel::Side{"a", "/a", model.localService()},
                                            CompareModel::Side{"b", "/b", model.localService()}));
     }},
    {"sync", [](AppModel &model, const PendingTransfer &) { model.sync().synchronise(); }},
    {"keyReference",
     [](AppModel &model, const PendingTransfer &) { model.requests().setKeyReferenceRequest(true); }},
    {"search", [](AppModel &model, const PendingTransfer &) { model.tools().findFiles(); }},
    {"namingTabSet",
     [](AppModel &model, const PendingTransfer &) { model.requests().setIsNamingTabSet(true); }},
    {"viewer",
     [](AppModel &model, const PendingTransfer &) {
         model.requests().setViewer(std::make_shared<ViewerModel>("a.txt", "/a.txt", model.localService()));
     }},
};

TEST_F(MainWindowSheetsTest, EveryRowOfTheApplicationClearsItsTriggerHoweverItsSheetCloses)
{
    // The table is kept in a variable so that the test can ask each row's trigger directly, apart
    // from what the sheets report.
    const SheetsModels app = sheetsModels(*model);
    MainWindowSheets sheets(app, window);
    for (const MainWindowSheets::Row &row : app.rows) {
        SCOPED_TRACE(row.name);
        // Checked before the lookup below, because at() throws for a missing key and the message
        // would be lost.
        ASSERT_TRUE(rowSetters.contains(row.name)) << "no setter for the row";
        // Three ways out for each row: 0 is the Escape key, 1 closes the window and 2 calls
        // reject() in code. Each pass sets the trigger anew, so it also shows that a row can open
        // again after the pass before.
        for (int way = 0; way < 3; ++way) {
            rowSetters.at(row.name)(*model, someRecord());
            // The trigger must be seen filled first; otherwise the empty trigger after closing
            // would prove nothing.
            ASSERT_TRUE(row.trigger());
            ASSERT_EQ(sheets.sheetRow(), std::optional<const char *>(row.name));
            QDialog *sheet = sheets.sheet();
            if (way == 0)
                QTest::keyClick(sheet, Qt::Key_Escape);
            else if (way == 1)
                sheet->close();
            else
                sheet->reject();
            // Read with no wait: the trigger has to be empty by the time the closing call returns.
            // The way number tells which of the three failed.
            EXPECT_EQ(row.trigger(), std::nullopt) << "way " << way;
            EXPECT_EQ(sheets.sheet(), nullptr);
        }
    }
}

TEST_F(MainWindowSheetsTest, FindFilesSearchesTheFocusedPaneAndShowsWhatItFoundThere)
{
    // The right pane is the one listed and focused, so a search wrongly tied to the left pane
    // would show up in the check of the sheet's pane below.
    show(model->sides().right().currentTab(), "from");
    model->sides().setFocusedPaneIsLeft(false);
    MainWindowSheets sheets(sheetsModels(*model), window);
    model->tools().findFiles();
    auto *sheet = qobject_cast<SearchSheet *>(sheets.sheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->model().pane(), &model->sides().right().currentTab());
    // Holding the shared pointer keeps this search alive after its sheet clears the request. Its
    // results stay readable, and the comparison at the end cannot be fooled by a new model placed
    // at the same address.
    const std::shared_ptr<SearchModel> first = model->requests().search();
    sheet->mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isSearching(); }, 10000));
    // One hit, since a.txt is the only file in "from".
    ASSERT_EQ(first->results().size(), 1u);
    sheet->showInPaneButton()->click();
    // Showing the results also ends the request. The pane then carries them as a flat view with a
    // title of its own, not as a folder listing.
    EXPECT_EQ(model->requests().search(), nullptr);
    EXPECT_EQ(model->sides().right().currentTab().flat().title(), "Search results");
    EXPECT_EQ(model->sides().right().currentTab().entries().visibleEntries().names,
              std::vector<std::string>{"a.txt"});

    model->tools().findFiles();
    EXPECT_NE(model->requests().search(), first) << "every opening starts afresh";
    EXPECT_TRUE(model->requests().search()->results().empty());
}

TEST_F(MainWindowSheetsTest, TheDrivesSheetOpensTheChosenVolumeInTheFocusedPaneAndClears)
{
    // Both panes start in the same folder, so at the end a changed right pane and an unchanged
    // left one show that the focused pane alone moved.
    show(model->sides().left().currentTab(), "from");
    show(model->sides().right().currentTab(), "from");
    const std::string target = (home.home() / "to").string();
    const std::string from = (home.home() / "from").string();
    // A reload of the machine's list is let through first, so that none lands after the list set here.
    QSignalSpy reloaded(&model->volumes(), &VolumesModel::reloaded);
    model->volumes().reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.count() > 0; }, 10000));
    // Two made-up volumes take the place of the machine's own, rooted in the two folders of the
    // home. Row 0 is "From" and row 1 is "To"; the row numbers below depend on this order.
    model->volumes().setVolumes({{from, "From", from, 1'000, std::nullopt, false, false},
                                 {target, "To", target, std::nullopt, std::nullopt, false, false}});
    // Focus is settled before the sheet opens, as the sheet marks the volume on which the focused
    // pane's folder lies.
    model->sides().setFocusedPaneIsLeft(false);
    MainWindowSheets sheets(sheetsModels(*model), window);
    model->requests().setDrivesRequest(true);
    auto *sheet = qobject_cast<DrivesSheet *>(sheets.sheet());
    ASSERT_NE(sheet, nullptr);
    // The focused pane's folder lies on "From": marked and chosen.
    EXPECT_EQ(sheet->selection(), from);
    EXPECT_TRUE(sheet->rowTexts(0).contains("here"));
    // Moves the choice away from the preselected row, so that confirming has to lead to a
    // different folder.
    sheet->list()->setCurrentRow(1);
    sheet->confirmButton()->click();
    EXPECT_FALSE(model->requests().drivesRequest());
    // The request is cleared at once, but the pane changes folder asynchronously and has to be
    // waited for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->sides().right().currentTab().location() == target; }, 10000));
    EXPECT_EQ(model->sides().left().currentTab().location(), from);
}

TEST_F(MainWindowSheetsTest, ANewPendingTransferReplacesTheSheetAndKeepsItsRecord)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    const PendingTransfer first = someRecord();
    model->transfers().setPendingTransfer(first);
    // Watches the first sheet without owning it, so the end of the test can see that it was really
    // deleted.
    QPointer<QDialog> firstSheet = sheets.sheet();
    PendingTransfer second = someRecord();
    // The random id already sets this record apart from the first; the other name makes it a
    // different transfer to look at as well.
    second.names = {"y"};
    model->transfers().setPendingTransfer(second);

    auto *shown = qobject_cast<TransferConfirmSheet *>(sheets.sheet());
    ASSERT_NE(shown, nullptr);
    // The first sheet may not be deleted yet at this point, so the two are compared by address.
    EXPECT_NE(static_cast<QDialog *>(shown), firstSheet.data());
    EXPECT_EQ(shown->pending().id, second.id);
    ASSERT_TRUE(model->transfers().pendingTransfer());
    // Closing a sheet normally clears its trigger. A replaced sheet must not do so, or it would
    // wipe the record that has just taken its place.
    EXPECT_EQ(model->transfers().pendingTransfer()->id, second.id);
    settle();
    EXPECT_EQ(firstSheet, nullptr);
}

TEST_F(MainWindowSheetsTest, ConfirmingQueuesWithTheChosenPolicyAndLeavesTheSettingAlone)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    stageCopy();
    auto *sheet = qobject_cast<TransferConfirmSheet *>(sheets.sheet());
    ASSERT_NE(sheet, nullptr);
    // Picks a policy other than the stored default, so that the job and the setting can be told
    // apart afterwards.
    sheet->policyMenu()->setCurrentText(QStringLiteral("Keep both"));
    sheet->confirmButton()->click();
    // Confirming empties the pending record and closes the sheet at once. The copy itself runs
    // later from the queue, hence the long wait for the file.
    EXPECT_EQ(model->transfers().pendingTransfer(), std::nullopt);
    EXPECT_EQ(sheets.sheet(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::filesystem::exists(home.home() / "to" / "a.txt"); }, 30000));
    // Reads the jobs table itself: one row, with the operation and the policy chosen in the sheet.
    EXPECT_EQ(test::sqlite(home.database(), "select operation, conflict_policy from jobs;"),
              "copy|keepBoth\n");
    // The choice holds for this one transfer. The preference still says ask, so the next copy is
    // not decided by this one.
    EXPECT_EQ(model->preferences().defaultConflictPolicy(), ConflictPolicy::ask);
}

TEST_F(MainWindowSheetsTest, TheAlertShowsTheLatestFailureAndAnyCloseClearsIt)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    // The message carries markup on purpose, to see whether the alert takes it literally.
    model->messages().setMessage(AppMessage::operationFailure, QStringLiteral("<b>first</b> failure"));
    QMessageBox *alert = sheets.failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("The operation did not run"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("<b>first</b> failure"));
    // The text alone does not tell how it is drawn: a label left to detect the format would show
    // "first" in bold and hide the tags. The label that holds the message is found by its text and
    // must be set to plain text.
    for (QLabel *label : alert->findChildren<QLabel *>()) {
        if (label->text() == alert->informativeText()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(alert->buttons().size(), 1);

    model->messages().setMessage(AppMessage::operationFailure, QStringLiteral("second failure"));
    // A second failure rewrites the alert that is already up instead of stacking another on it.
    EXPECT_EQ(sheets.failureAlert(), alert);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("second failure"));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    settle();
    // The message is cleared by the click itself; the alert is looked for again only after posted
    // work has run.
    EXPECT_EQ(sheets.failureAlert(), nullptr);

    model->messages().setMessage(AppMessage::operationFailure, QStringLiteral("third failure"));
    ASSERT_NE(sheets.failureAlert(), nullptr);
    sheets.failureAlert()->close();
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);

    // Set straight after the third alert was closed, without settle() in between, so a closing
    // alert must not stand in the way of the next failure.
    model->messages().setMessage(AppMessage::operationFailure, QStringLiteral("fourth failure"));
    ASSERT_NE(sheets.failureAlert(), nullptr);
    QTest::keyClick(sheets.failureAlert(), Qt::Key_Escape);
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

TEST_F(MainWindowSheetsTest, TheAlertStandsOnTheOpenSheetAndOutlivesIt)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    model->transfers().setPendingTransfer(someRecord());
    QDialog *sheet = sheets.sheet();
    ASSERT_NE(sheet, nullptr);
    model->messages().setMessage(AppMessage::operationFailure,
                                 QStringLiteral("The folder could not be read."));
    ASSERT_NE(sheets.failureAlert(), nullptr);
    // The sheet is window-modal and blocks the window beneath it. An alert parented to the sheet
    // can still be answered.
    EXPECT_EQ(sheets.failureAlert()->parentWidget(), sheet);

    // The sheet goes while the failure is unanswered: the alert comes back on the window.
    model->transfers().setPendingTransfer(std::nullopt);
    // Destroying the sheet destroys the alert parented to it, so the one awaited here is a new
    // object. The condition asks for it afresh each time instead of keeping a pointer that would
    // dangle.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sheets.failureAlert() != nullptr && sheets.failureAlert()->parentWidget() == &window &&
               sheets.failureAlert()->isVisible();
    }));
    EXPECT_EQ(sheets.failureAlert()->informativeText(), QStringLiteral("The folder could not be read."));
}

TEST_F(MainWindowSheetsTest, ThePreviewWindowFollowsTheFieldAndClosingItClearsIt)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    const auto picture = home.home() / "red.png";
    QImage red(64, 48, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    test::writeFile(home.home() / "notes.txt", "line one\nline two\n");

    model->requests().setQuickLookURL(QUrl::fromLocalFile(QString::fromStdString(picture.string())));
    // The pointer is used to the end of the test: the same window serves each new address, and
    // closing it hides it without deleting it.
    QuickLookWindow *preview = sheets.quickLook();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    // The window is up before the file is read, and its content stays empty until the load is
    // done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->content().has_value(); }));
    EXPECT_EQ(preview->content()->kind, QuickLookWindow::Content::Kind::picture);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("red.png"));

    model->requests().setQuickLookURL(
        QUrl::fromLocalFile(QString::fromStdString((home.home() / "notes.txt").string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->content().has_value(); }));
    // Also shows that a new address drops the old content: had the picture remained, the wait
    // would have ended on it and the kind would be wrong.
    EXPECT_EQ(preview->content()->kind, QuickLookWindow::Content::Kind::text);

    // A copy under a name of its own (a server file's in the preview cache) is titled with the file's name.
    const auto copy = home.home() / "9b84d0c1e2f3a4b5c6d7e8f9-notes.txt";
    test::writeFile(copy, "line one\n");
    QUrl named = QUrl::fromLocalFile(QString::fromStdString(copy.string()));
    // The name travels in the URL's fragment. Decoded mode takes "#" and "%" as plain characters,
    // where a percent sign could otherwise be read as the start of an escape.
    named.setFragment(QStringLiteral("notes #1 100%.txt"), QUrl::DecodedMode);
    model->requests().setQuickLookURL(named);
    // Checked before the wait: the title comes from the address and does not depend on the load.
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("notes #1 100%.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->content().has_value(); }));
    EXPECT_EQ(preview->content()->kind, QuickLookWindow::Content::Kind::text);

    preview->close();
    EXPECT_EQ(model->requests().quickLookURL(), std::nullopt);
    // The field was emptied by the close, so the same picture counts as a new request and brings
    // the window back.
    model->requests().setQuickLookURL(QUrl::fromLocalFile(QString::fromStdString(picture.string())));
    EXPECT_TRUE(preview->isVisible());
    model->requests().setQuickLookURL(std::nullopt);
    EXPECT_FALSE(preview->isVisible());
}

// One case for the loader: the bytes of a file and what the preview should make of them.
struct PreviewLoad {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *label;
    // Takes a literal, a string with its length, or a function that builds the bytes, as the cases
    // below do.
    test::CaseBytes bytes;
    QuickLookWindow::Content::Kind kind;
    // Left empty where the length is not checked, as for pictures and files that are not shown as
    // text.
    std::optional<std::int64_t> shownLength; // of the text, in UTF-16 units
};

// Needs no application model: the loader is a static function that works on a path.
class PreviewLoadTest : public testing::TestWithParam<PreviewLoad> {
protected:
    test::TestApplication application;
    test::TempFolder folder;
};

TEST_P(PreviewLoadTest, ShowsPicturesAndUtf8TextAndDescribesTheRest)
{
    // The file has no extension, so nothing in its name hints at the kind.
    const auto path = folder.path() / "file";
    const std::string bytes = GetParam().bytes.bytes();
    test::writeFile(path, bytes);
    const QuickLookWindow::Content content = QuickLookWindow::load(QString::fromStdString(path.string()));
    EXPECT_EQ(content.kind, GetParam().kind);
    // The size is that of the whole file in bytes, even when the text shown was cut short.
    EXPECT_EQ(content.size, static_cast<std::int64_t>(bytes.size()));
    if (GetParam().shownLength) {
        EXPECT_EQ(content.text.size(), *GetParam().shownLength);
    }
}

// Encodes a small image in memory, giving a picture case without a file in the source tree.
std::string pngBytes()
{
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    return bytes.toStdString();
}

// One ASCII byte, then two-byte characters up to past the limit: the cut falls inside a character.
std::string longText()
{
    // Each "é" adds two bytes, so the length stays odd (1, 3, 5 and so on) and the loop ends at
    // the first one above the limit.
    std::string text = "x";
    while (text.size() <= QuickLookWindow::textLimit)
        text += "é";
    return text;
}

// "grüße" and its line break take 8 bytes but 6 UTF-16 units. The NUL case passes its length
// because a plain literal would end at the NUL, and the Latin-1 literal is split so that "e" is
// not read as part of the hex escape. For the long text, take a limit of 10: "x" and four "é" fill
// 9 bytes, the tenth is half a character and is dropped, and 1 + (10 - 1) / 2 gives 5 units.
INSTANTIATE_TEST_SUITE_P(
    QuickLookWindow, PreviewLoadTest,
    testing::Values(PreviewLoad{"picture", pngBytes, QuickLookWindow::Content::Kind::picture, std::nullopt},
                    PreviewLoad{"utf8Text", "grüße\n", QuickLookWindow::Content::Kind::text, 6},
                    PreviewLoad{"nulByte", std::string("ab\0cd", 5), QuickLookWindow::Content::Kind::other,
                                std::nullopt},
                    PreviewLoad{"latin1",
                                "gr\xfc\xdf"
                                "e",
                                QuickLookWindow::Content::Kind::other, std::nullopt},
                    PreviewLoad{"empty", "", QuickLookWindow::Content::Kind::other, std::nullopt},
                    PreviewLoad{"longTextCutAtACharacter", longText, QuickLookWindow::Content::Kind::text,
                                1 + (QuickLookWindow::textLimit - 1) / 2}),
    [](const testing::TestParamInfo<PreviewLoad> &info) { return info.param.label; });

TEST(QuickLookWindowLoad, AMissingFileIsDescribedWithoutASize)
{
    const QuickLookWindow::Content content = QuickLookWindow::load(QStringLiteral("/nonexistent/file"));
    EXPECT_EQ(content.kind, QuickLookWindow::Content::Kind::other);
    // No size at all, unlike the empty file among the cases above, whose size is known to be 0.
    EXPECT_EQ(content.size, std::nullopt);
}

TEST(PreviewQuestionText, NamesTheSizeOrSaysItIsUnknown)
{
    // Sizes are counted in decimal units: 60,000,000 bytes divided by 1,000,000 gives 60 MB.
    EXPECT_EQ(
        previewPromptMessage(QStringLiteral("big.iso"), 60'000'000),
        QStringLiteral("big.iso is 60 MB. It has to be copied to this computer before it can be shown."));
    // Zero is a known size and is spelled out; it must not fall into the wording for an unknown
    // one.
    EXPECT_EQ(
        previewPromptMessage(QStringLiteral("empty"), 0),
        QStringLiteral("empty is Zero bytes. It has to be copied to this computer before it can be shown."));
    EXPECT_EQ(previewPromptMessage(QStringLiteral("odd"), std::nullopt),
              QStringLiteral("The server did not report how large this file is. It has to be copied to this "
                             "computer before it can be shown."));
}

TEST_F(MainWindowSheetsTest, ThePreviewQuestionAnswersOnceAndNoUnlessDownloadIsChosen)
{
    std::vector<bool> answers;
    // Collects the answers in order. It refers to the local vector, so each box has to give its
    // answer before the test ends.
    const auto record = [&](bool download) { answers.push_back(download); };

    QMessageBox *box = askToDownloadForPreview(&window, QStringLiteral("big.iso"), 60'000'000, record);
    EXPECT_EQ(box->text(), QStringLiteral("Download this file to preview it?"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QList<QAbstractButton *> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // The button is found by its text, which does not depend on the order in which the platform
    // lays buttons out.
    for (QAbstractButton *button : buttons)
        if (button->text() == QStringLiteral("Download and preview"))
            button->click();
    // Exactly one entry: the click and the closing that follows it must not both answer.
    EXPECT_EQ(answers, std::vector{true});

    box = askToDownloadForPreview(&window, QStringLiteral("a"), std::nullopt, record);
    QTest::keyClick(box, Qt::Key_Escape);
    box = askToDownloadForPreview(&window, QStringLiteral("b"), 1, record);
    box->close();
    // Lets the closed boxes be deleted before counting, so that a second answer given on
    // destruction would show up.
    settle();
    EXPECT_EQ(answers, (std::vector{true, false, false}));

    // The window goes first: the question is answered no all the same.
    auto *parent = new QWidget;
    parent->show();
    askToDownloadForPreview(parent, QStringLiteral("c"), 1, record);
    delete parent;
    // Deleting the parent destroys the box with it, and the answer has arrived by the time delete
    // returns.
    EXPECT_EQ(answers, (std::vector{true, false, false, false}));
}

// The application's preview model asks through the main window: "Download and preview" fetches, a question
// the model replaces takes its box away without answering the new one, and any other close declines.
TEST_F(MainWindowSheetsTest, ThePreviewModelsQuestionIsAskedAndAnsweredThroughTheWindow)
{
    MainWindowSheets sheets(sheetsModels(*model), window);
    PreviewModel &preview = model->preview();
    test::writeFile(home.home() / "server" / "big.iso", "iso");
    RemoteEntry entry = model->localService()->stat((home.home() / "server" / "big.iso").string(), {});
    entry.size.reset(); // unknown: asked about
    const std::string path = (home.home() / "server" / "big.iso").string();

    // The question is up as soon as the call returns; the future stays open until it is answered.
    QFuture<std::optional<QUrl>> first = preview.localCopy(entry, path, "here", model->localService());
    ASSERT_TRUE(sheets.previewQuestion());
    QPointer<QMessageBox> firstBox = sheets.previewQuestion();
    QFuture<std::optional<QUrl>> second = preview.localCopy(entry, path, "here", model->localService());
    // Gives the old box time to close and be deleted, which is when a late "no" from it could
    // reach the new question.
    settle();
    EXPECT_TRUE(first.isFinished()) << "the new question declined the old one";
    // Either outcome will do: the old box is already deleted, or it is at least hidden.
    EXPECT_TRUE(firstBox.isNull() || !firstBox->isVisible());
    ASSERT_TRUE(sheets.previewQuestion());
    EXPECT_TRUE(preview.pendingConfirmation()) << "closing the old box did not answer the new question";
    for (QAbstractButton *button : sheets.previewQuestion()->buttons())
        if (button->text() == QStringLiteral("Download and preview"))
            button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 10000));
    // Makes sure there is a result before result() is called, which needs one to return.
    ASSERT_EQ(second.resultCount(), 1);
    EXPECT_TRUE(second.result());
    EXPECT_EQ(sheets.previewQuestion(), nullptr);

    // The same file is asked about again: the earlier yes was for that one request.
    QFuture<std::optional<QUrl>> third = preview.localCopy(entry, path, "here", model->localService());
    ASSERT_TRUE(sheets.previewQuestion());
    QTest::keyClick(sheets.previewQuestion(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.isFinished(); }, 10000));
    // Declining finishes the future with an empty value, so the caller gets an answer and is not
    // left waiting.
    EXPECT_EQ(third.result(), std::nullopt);
    EXPECT_FALSE(preview.pendingConfirmation());
}

} // namespace
} // namespace corvane
