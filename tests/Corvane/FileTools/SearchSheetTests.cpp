/*
 * Drives the search sheet through its widgets and checks both what it shows and what reaches the
 * model behind it. The fixture shares that model with the sheet, so a test can type into a field
 * and read the query, or press a button and see whether a search runs. Results handed over by the
 * sheet are collected in a list. Tests that must catch a search midway use a pane whose read of
 * one file blocks until it is released.
 */
#include "Corvane/FileTools/SearchSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/OptionalDateField.h"
#include "Corvane/FileTools/SearchRows.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FileTools/SearchTestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvane {
namespace {

class SearchSheetTest : public test::SearchFolderTest {
protected:
    void TearDown() override
    {
        // Null unless the test called heldPane(). The release must precede waitForDone(), which
        // would otherwise wait without end for a blocked read.
        if (held)
            held->releaseAll();
        sheet.reset();
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A null `on` means the fixture's own pane; a null assistant leaves the sheet without its
    // request field.
    SearchSheet &open(PaneModel *on = nullptr, std::shared_ptr<const TextAssistant> assistant = nullptr)
    {
        model = std::make_shared<SearchModel>(on ? *on : *pane);
        // Each hand-over is appended as a list of its own, so a test can check how often it
        // happened as well as what was given.
        sheet = std::make_unique<SearchSheet>(
            model, [this](const std::vector<TreeWalk::Found> &found) { handed.push_back(found); },
            lazyAssistantState(std::move(assistant)));
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    // A pane whose reads of `file` wait for the test.
    PaneModel &heldPane(const std::string &file)
    {
        held = std::make_shared<test::HeldReadService>();
        // The hold is in place before the pane exists, so no search can read the file ahead of it.
        held->hold(path(file));
        heldPaneModel = std::make_unique<PaneModel>("Held", held, folder.path().string(), *defaults);
        return *heldPaneModel;
    }
    void waitIdle()
    {
        // qWaitFor keeps the event loop running, so the model can be told of the end of the search
        // while the test waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSearching(); }, 30'000));
    }

    std::shared_ptr<test::HeldReadService> held;
    // Declared before the model and the sheet, and kept until TearDown has dropped both, because
    // the model is built on this pane.
    std::unique_ptr<PaneModel> heldPaneModel;
    std::shared_ptr<SearchModel> model;
    std::unique_ptr<SearchSheet> sheet;
    std::vector<std::vector<TreeWalk::Found>> handed;
};

TEST_F(SearchSheetTest, ANewSheetShowsAnEmptyForm)
{
    SearchSheet &shown = open();
    EXPECT_EQ(shown.size(), SearchSheet::fixedSize);
    EXPECT_EQ(shown.windowTitle(), "Find files");
    EXPECT_EQ(shown.locationLabel()->fullText(), QString::fromStdString(folder.path().string()));
    EXPECT_TRUE(shown.requestField()->isHidden()) << "no assistant on this machine";
    EXPECT_EQ(shown.focusWidget(), shown.nameEdit()) << "the caret starts in the names to find";
    // Each row holds a field, its placeholder and the name a screen reader speaks.
    const std::tuple<QLineEdit *, const char *, const char *> fields[] = {
        {shown.nameEdit(), "Every name", "Names to find"},
        {shown.excludeEdit(), "Nothing", "Names to leave out"},
        {shown.minimumSizeEdit(), "No minimum", "Smallest size, in bytes"},
        {shown.maximumSizeEdit(), "No maximum", "Largest size, in bytes"},
        {shown.containingEdit(), "Do not read the files", "Text inside the files"},
    };
    for (const auto &[edit, placeholder, spoken] : fields) {
        // Adds the field's spoken name to a failure, since the checks below are the same for all
        // five.
        SCOPED_TRACE(spoken);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(edit->placeholderText(), placeholder);
        EXPECT_EQ(edit->accessibleName(), spoken);
    }
    EXPECT_FALSE(shown.fromField()->checkBox()->isChecked());
    EXPECT_FALSE(shown.untilField()->checkBox()->isChecked());
    for (QCheckBox *toggle : {shown.regularExpressionToggle(), shown.matchCaseToggle(), shown.binaryToggle(),
                              shown.picturesToggle()})
        EXPECT_FALSE(toggle->isChecked()) << toggle->text().toStdString();
    EXPECT_TRUE(shown.resultsArea()->placeholderShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "Nothing found yet.");
    EXPECT_TRUE(shown.statusGroup()->isHidden());
    EXPECT_TRUE(shown.remoteWarning()->isHidden());
    EXPECT_EQ(shown.closeButton()->text(), "Close");
    EXPECT_EQ(shown.mainButton()->text(), "Search");
    EXPECT_TRUE(shown.mainButton()->isDefault());
    EXPECT_FALSE(shown.showInPaneButton()->isEnabled());
    // An autoDefault button in a dialog becomes the default when it gets the focus. Both flags
    // must be off so that Return goes on meaning Search.
    EXPECT_FALSE(shown.showInPaneButton()->isDefault());
    EXPECT_FALSE(shown.showInPaneButton()->autoDefault());
}

TEST_F(SearchSheetTest, ReturnStartsASearchAndStopsTheRunningOne)
{
    makeFile("held.txt", "needle");
    // The only file is held, so the search is sure to be still running at the second Return.
    SearchSheet &shown = open(&heldPane("held.txt"));
    QTest::keyClicks(shown.containingEdit(), "needle");
    // The typed text is in the query before the search is started, so the start needs no separate
    // step to collect the form.
    EXPECT_EQ(model->query().containing, "needle");
    QTest::keyClick(shown.containingEdit(), Qt::Key_Return);
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_TRUE(model->isSearching());
    EXPECT_EQ(shown.mainButton()->text(), "Stop");
    EXPECT_TRUE(shown.statusGroup()->indicatorShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "Looking…");

    QTest::keyClick(shown.containingEdit(), Qt::Key_Return);
    // The model counts as stopped at once, although the read of held.txt is still blocked.
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(shown.mainButton()->text(), "Search");
    EXPECT_TRUE(shown.isVisible());
    // The closing status is awaited only after the read is let go. It counts 0 results because the
    // one file was never read to its end.
    held->releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.statusGroup()->text().startsWith("Stopped after 0"); }));
    EXPECT_FALSE(shown.statusGroup()->indicatorShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "Nothing found yet.");
}

TEST_F(SearchSheetTest, RowsShowThePathAndTheSizeOrADash)
{
    makeFile("empty.txt", "");
    makeFile("sub/one.txt", "1");
    SearchSheet &shown = open();
    shown.mainButton()->click();
    waitIdle();
    ASSERT_FALSE(shown.resultsArea()->placeholderShown());
    // A map keyed by path makes the comparison independent of the order of the rows.
    std::map<QString, QString> sizes;
    for (int row = 0; row < shown.list()->model()->rowCount(); ++row) {
        const QModelIndex index = shown.list()->model()->index(row, 0);
        sizes[index.data().toString()] = index.data(SearchRowsModel::sizeRole).toString();
    }
    EXPECT_EQ(sizes, (std::map<QString, QString>{{"empty.txt", "Zero bytes"}, {"sub/one.txt", "1 byte"}}));
    // Both files above have known sizes, so the dash for an unknown size is checked on the
    // function alone.
    EXPECT_EQ(SearchRowsModel::sizeText(std::nullopt), "—");
    EXPECT_EQ(shown.statusGroup()->text(), "2 results.");
    EXPECT_TRUE(shown.showInPaneButton()->isEnabled());
}

TEST_F(SearchSheetTest, ShowInPaneWhileSearchingHandsOverWhatWasFoundAndCloses)
{
    makeFile("a.txt", "needle");
    makeFile("held.txt", "needle");
    SearchSheet &shown = open(&heldPane("held.txt"));
    QTest::keyClicks(shown.containingEdit(), "needle");
    shown.mainButton()->click();
    // This shows only that the search has reached held.txt. The model may not have received a.txt
    // yet, hence the second wait.
    ASSERT_TRUE(held->awaitHeld());
    // Listed in name order, a.txt is searched before the held file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->results().empty(); }));
    ASSERT_TRUE(shown.showInPaneButton()->isEnabled());
    shown.showInPaneButton()->click();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front(), model->results());
    // Handing over ends the search too, even though held.txt is still blocked; TearDown releases
    // that read.
    EXPECT_FALSE(model->isSearching());
    EXPECT_FALSE(shown.isVisible());
}

TEST_F(SearchSheetTest, DateTogglesFillTheirFallbacksAndRemoveTheBound)
{
    SearchSheet &shown = open();
    // Taken before the click, so the "until" bound can be checked between two readings of the
    // clock. The lower limit gives a second of slack, enough for a bound that has lost its
    // fraction of a second.
    const Date before = currentDate();
    shown.fromField()->checkBox()->click();
    const QDateTime startOfToday = QDate::currentDate().startOfDay();
    ASSERT_TRUE(model->query().modifiedAfter);
    // Both sides are turned into milliseconds since the epoch, the unit that QDateTime gives.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(
                  model->query().modifiedAfter->time_since_epoch())
                  .count(),
              startOfToday.toMSecsSinceEpoch());
    shown.untilField()->checkBox()->click();
    ASSERT_TRUE(model->query().modifiedBefore);
    EXPECT_LE(*model->query().modifiedBefore, currentDate());
    EXPECT_GE(*model->query().modifiedBefore, before - std::chrono::seconds(1));

    // Another day keeps the time of day.
    const QDate earlier = QDate::currentDate().addDays(-3);
    // The bound stood at the start of today, so moving it three days back must give the start of
    // that day.
    shown.fromField()->dateEdit()->setDate(earlier);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(
                  model->query().modifiedAfter->time_since_epoch())
                  .count(),
              earlier.startOfDay().toMSecsSinceEpoch());

    // Clearing a box must remove the bound altogether, not leave the last date in the query.
    shown.fromField()->checkBox()->click();
    shown.untilField()->checkBox()->click();
    EXPECT_EQ(model->query().modifiedAfter, std::nullopt);
    EXPECT_EQ(model->query().modifiedBefore, std::nullopt);
}

TEST_F(SearchSheetTest, TheRemoteWarningFollowsTheTextAndThePane)
{
    SearchSheet &shown = open();
    QTest::keyClicks(shown.containingEdit(), "needle");
    EXPECT_TRUE(shown.remoteWarning()->isHidden());
    // The flag changes while the sheet is open, and the warning must appear without another
    // keystroke. Text alone did not bring it up on a local pane.
    pane->setIsRemote(true);
    EXPECT_FALSE(shown.remoteWarning()->isHidden());
    EXPECT_EQ(
        shown.remoteWarning()->accessibleName(),
        "Searching inside files on a server downloads every file that matches the other filters. Nothing "
        "is kept.");
    // Empties the field by keys, as a user would. The pane stays remote, so it is the missing text
    // that hides the warning.
    shown.containingEdit()->selectAll();
    QTest::keyClick(shown.containingEdit(), Qt::Key_Backspace);
    EXPECT_EQ(model->query().containing, "");
    EXPECT_TRUE(shown.remoteWarning()->isHidden());
}

TEST_F(SearchSheetTest, TheAssistantFillsTheFormOrSaysItFoundNothing)
{
    auto assistant = std::make_shared<test::FakeAssistant>();
    // A request other than the one below gets a draft with nothing filled in, which the sheet
    // treats as nothing found.
    assistant->searches = [](std::string_view request) {
        SearchDraft draft;
        if (request == "pdf files over 2 MB") {
            draft.nameMask = "*.pdf";
            draft.minimumSize = 2;
            draft.sizeUnit = SearchDraft::SizeUnit::megabytes;
            draft.containing = "invented"; // not in the request: dropped
        }
        return draft;
    };
    SearchSheet &shown = open(nullptr, assistant);
    ASSERT_TRUE(shown.requestField()->hasAssistant());
    shown.matchCaseToggle()->click();
    shown.excludeEdit()->setText("kept");
    // setText() emits no textEdited signal, but a typed key does, so the field also goes through
    // an edit like a user's and ends as "kept!".
    QTest::keyClicks(shown.excludeEdit(), "!");

    shown.requestField()->requestEdit()->setText("anything");
    shown.requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.requestField()->isWorking(); }));
    // An empty draft brings a message and leaves the form as it was.
    EXPECT_FALSE(shown.requestField()->message().isEmpty());
    EXPECT_EQ(shown.excludeEdit()->text(), "kept!");

    shown.requestField()->requestEdit()->setText("pdf files over 2 MB");
    shown.requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.requestField()->isWorking(); }));
    EXPECT_EQ(shown.nameEdit()->text(), "*.pdf");
    // A draft with content replaces what was typed: it names nothing to leave out, so "kept!" is
    // cleared.
    EXPECT_EQ(shown.excludeEdit()->text(), "");
    // Megabytes are decimal here: 2 × 1,000,000 bytes, not 2 × 1,048,576.
    EXPECT_EQ(shown.minimumSizeEdit()->text(), "2000000");
    EXPECT_EQ(shown.containingEdit()->text(), "");
    // The toggle set by hand before the fill survives it, unlike the text fields.
    EXPECT_TRUE(shown.matchCaseToggle()->isChecked());
    EXPECT_FALSE(model->isSearching()) << "a fill never searches";
}

} // namespace
} // namespace corvane
