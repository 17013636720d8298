/*
 * Puts the search sheet into a series of states over files made for the test and saves a picture
 * of each. The tests open it through one fixture helper, then type and click as a user would. A
 * picture of a finished search waits until the model is idle; the one of a running search relies
 * on a read that the test holds back. Teardown lets held reads go before it waits for the thread
 * pool.
 */
#include "Corvane/FileTools/SearchSheet.h"

#include "Corvane/Assistant/OptionalDateField.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FileTools/SearchTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The find-files sheet: fresh, searching, with results, with nothing found, refusing a size, on a server
// with its warning, and with names and a folder too long for it.
class SearchScreenshot : public test::SearchFolderTest {
protected:
    SearchScreenshot() { IconTheme::install(); }
    void TearDown() override
    {
        // Comes first because waitForDone() below has no time limit: a pool thread still blocked
        // in a held read would hang the teardown. This matters when a failed ASSERT leaves a test
        // before its own release.
        held->releaseAll();
        sheet.reset();
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    SearchSheet &open(PaneModel &on)
    {
        model = std::make_shared<SearchModel>(on);
        // The result handler is empty because no test here presses the button that hands results
        // over.
        sheet = std::make_unique<SearchSheet>(model, [](const std::vector<TreeWalk::Found> &) {});
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    static void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }
    void waitIdle()
    {
        // A failed ASSERT leaves only this helper, so the calling test goes on and still saves its
        // picture.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSearching(); }, 30'000));
    }
    void makeTree()
    {
        makeFile("report.pdf", std::string(2'400'000, 'p'));
        makeFile("notes.txt", "meeting notes with the needle");
        makeFile("empty.txt", "");
        makeFile("photos/holiday/beach.jpg", std::string(850'000, 'j'));
        // Matches "needle" by name only; its bytes are all 'n', so a search inside files does not
        // find it.
        makeFile("photos/holiday/needle.png", std::string(12'000, 'n'));
        makeFile("src/main.cpp", "int main() { return 0; } // needle");
        makeFile("src/.hidden-config", "needle");
        makeFile("archive/old/2019/summary.txt", "the needle, again");
    }

    std::shared_ptr<test::HeldReadService> held = std::make_shared<test::HeldReadService>();
    std::shared_ptr<SearchModel> model;
    std::unique_ptr<SearchSheet> sheet;
};

TEST_F(SearchScreenshot, FreshSearchingAndFound)
{
    makeTree();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    SearchSheet &shown = open(heldPane);
    save(shown, "search-fresh");

    // Set before the click, so the search cannot get past main.cpp before the picture of it
    // running is taken.
    held->hold(path("src/main.cpp"));
    QTest::keyClicks(shown.containingEdit(), "needle");
    shown.mainButton()->click();
    ASSERT_TRUE(held->awaitHeld());
    save(shown, "search-searching");
    held->releaseAll();
    waitIdle();
    save(shown, "search-results");
}

TEST_F(SearchScreenshot, NothingFoundAndRefusedSize)
{
    makeTree();
    SearchSheet &shown = open(*pane);
    QTest::keyClicks(shown.nameEdit(), "*.docx");
    shown.mainButton()->click();
    waitIdle();
    save(shown, "search-nothing-found");

    // The field counts bytes, so a number with a unit is refused; no search follows to wait for.
    QTest::keyClicks(shown.minimumSizeEdit(), "10 MB");
    shown.mainButton()->click();
    save(shown, "search-refused-size");
}

TEST_F(SearchScreenshot, OnAServerWithTheWarning)
{
    makeTree();
    // Only the flag changes; the files are still in the local test folder, so no server is needed.
    pane->setIsRemote(true);
    SearchSheet &shown = open(*pane);
    QTest::keyClicks(shown.containingEdit(), "needle");
    shown.mainButton()->click();
    waitIdle();
    save(shown, "search-server-warning");
}

TEST_F(SearchScreenshot, LongNamesAndALongFolder)
{
    const std::string deep =
        "Projects/Client work 2026/North-western region/Quarterly reports and appendices/";
    makeFile(deep + "Quarterly report for the north-western region, final version (approved) with every "
                    "appendix and the signed cover letter.pdf",
             std::string(3'500'000, 'q'));
    makeFile(deep + "short.txt", "s");
    // The pane starts two folders down, which still leaves two long folder names in front of each
    // result.
    PaneModel deepPane("Deep", std::make_shared<LocalFileService>(), path("Projects/Client work 2026"),
                       *defaults);
    SearchSheet &shown = open(deepPane);
    QTest::keyClicks(shown.nameEdit(), "*.pdf *.txt *.docx *.xlsx *.pptx *.odt *.ods *.odp *.rtf *.csv");
    // The dates fall back to the start of today and the present moment, so the files just made lie
    // between them.
    shown.fromField()->checkBox()->click();
    shown.untilField()->checkBox()->click();
    shown.mainButton()->click();
    waitIdle();
    save(shown, "search-long-names");
}

} // namespace
} // namespace corvane
