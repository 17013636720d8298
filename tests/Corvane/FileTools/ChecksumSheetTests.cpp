/*
 * Tests the checksum sheet through its buttons and keys, and the row texts and tones it lists. The
 * sheet tests open a real sheet on a model, act on it as a user would, and compare what it shows
 * with the model's state, the files on disk and the reports sent to the callback. Work and
 * questions finish asynchronously, so the tests poll for a state before they check it. The row
 * test needs no sheet and calls the rows model directly.
 */
#include "Corvane/FileTools/ChecksumSheet.h"

#include "Corvane/FileTools/ChecksumRows.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Widgets/PromptParts.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"

#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Algorithm = FileDigest::Algorithm;

// Owns one model and one sheet at a time and gathers what the sheet reports when it is done. A
// test calls open first, since the other helper uses both without a check.
class ChecksumSheetTest : public test::ChecksumFolderTest {
protected:
    ChecksumSheet &open(std::vector<ChecksumModel::Target> targets, PaneModel *on = nullptr)
    {
        model = std::make_shared<ChecksumModel>(on ? *on : *pane, std::move(targets));
        sheet = std::make_unique<ChecksumSheet>(
            model, [this](std::optional<QString> failure) { reports.push_back(std::move(failure)); });
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    void hashInSheet()
    {
        sheet->hashButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isWorking(); }, 30'000));
    }

    std::shared_ptr<ChecksumModel> model;
    std::unique_ptr<ChecksumSheet> sheet;
    // An empty optional stands for a saved file and a text for a failure. The list is kept whole,
    // so a test also sees a report that came twice or should not have come.
    std::vector<std::optional<QString>> reports;
};

TEST_F(ChecksumSheetTest, AnSfvFileOpensTheVerifyingForm)
{
    // One entry in SFV form, a name and eight hex digits. The sum is never compared, as the test
    // does not start the verification.
    makeFile("disc.sfv", "a 00000000\n");
    ChecksumSheet &shown = open({target("disc.sfv")});
    EXPECT_EQ(shown.windowTitle(), "Verify checksums");
    EXPECT_EQ(shown.size(), ChecksumSheet::fixedSize);
    EXPECT_TRUE(shown.algorithmButton(Algorithm::crc32)->isChecked());
    // The verifying form has no hash button, so callers must expect null here.
    EXPECT_EQ(shown.hashButton(), nullptr);
    EXPECT_EQ(shown.closeButton()->text(), "Close");
    EXPECT_EQ(shown.mainButton()->text(), "Verify");
    EXPECT_TRUE(shown.mainButton()->isDefault());
    EXPECT_TRUE(shown.resultsArea()->placeholderShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "Nothing checked yet.");
    EXPECT_TRUE(shown.serverWarning()->isHidden());
}

TEST_F(ChecksumSheetTest, ReturnSavesOnlyOnceThereAreLinesAndAnotherAlgorithmTakesThemAway)
{
    makeFile("a", "a");
    makeFile("b", "b");
    ChecksumSheet &shown = open({target("a"), target("b")});
    EXPECT_EQ(shown.windowTitle(), "Create a checksum file");
    EXPECT_EQ(shown.mainButton()->text(), "Save Checksum File");
    EXPECT_FALSE(shown.mainButton()->isEnabled());
    // In a dialog an auto-default button can take Return. Hashing must not start that way, and the
    // main button is disabled, so the key press below leaves the sheet open and does nothing.
    EXPECT_FALSE(shown.hashButton()->isDefault());
    EXPECT_FALSE(shown.hashButton()->autoDefault());
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_TRUE(shown.isVisible());

    hashInSheet();
    EXPECT_FALSE(shown.resultsArea()->placeholderShown());
    EXPECT_EQ(shown.list()->model()->rowCount(), 2);
    EXPECT_TRUE(shown.mainButton()->isEnabled());
    EXPECT_EQ(shown.statusGroup()->text(), "2 files hashed.");
    EXPECT_FALSE(shown.statusGroup()->indicatorShown());

    // The lines were made with the former algorithm and would be wrong under the new one, so they
    // go and saving is disabled until the files are hashed again.
    shown.algorithmButton(Algorithm::md5)->click();
    EXPECT_EQ(model->algorithm(), Algorithm::md5);
    EXPECT_TRUE(shown.resultsArea()->placeholderShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "Nothing hashed yet.");
    EXPECT_FALSE(shown.mainButton()->isEnabled());
}

TEST_F(ChecksumSheetTest, WhileHashingTheSheetShowsWorkAndEscapeStopsIt)
{
    makeFile("a", "a");
    auto held = std::make_shared<test::HeldReadService>();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    held->hold(path("a"));
    // The same file is given twice, so one target is still waiting while the read of the first is
    // held.
    ChecksumSheet &shown = open({target("a"), target("a")}, &heldPane);
    shown.hashButton()->click();
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_EQ(shown.hashButton()->text(), "Stop");
    EXPECT_FALSE(shown.algorithmButton(Algorithm::md5)->isEnabled());
    EXPECT_FALSE(shown.mainButton()->isEnabled());
    EXPECT_TRUE(shown.statusGroup()->indicatorShown());
    EXPECT_TRUE(shown.statusGroup()->text().startsWith("Hashing"));

    // Escape closes the sheet and makes the model idle while the read is still held. The stopped
    // status is awaited after the release, because the run cannot wind up before its read returns.
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(model->isWorking());
    held->releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() && model->status()->startsWith("Stopped"); }));
    // Closing by Escape is neither a save nor a failure, so the callback is not called.
    EXPECT_TRUE(reports.empty());
}

TEST_F(ChecksumSheetTest, AnExistingFileIsReplacedOnlyAfterTheQuestion)
{
    makeFile("a", "a");
    // For a single target the checksum file takes the target's name plus the algorithm's
    // extension, here a and .sha256, so this file stands in the way of the save.
    makeFile("a.sha256", "old");
    ChecksumSheet &shown = open({target("a")});
    hashInSheet();

    QTest::keyClick(&shown, Qt::Key_Return);
    // The look for an existing file is asynchronous, so the question appears some time after the
    // key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.replaceQuestion() != nullptr; }));
    QMessageBox *question = shown.replaceQuestion();
    EXPECT_EQ(question->text(), "Replace a.sha256?");
    EXPECT_EQ(question->informativeText(), "A file of that name is already there. Its contents are lost.");
    QAbstractButton *cancel = nullptr;
    QAbstractButton *replace = nullptr;
    for (QAbstractButton *button : question->buttons()) {
        // The buttons are told apart by role first and their texts checked afterwards; whatever is
        // not destructive counts as the cancel button.
        if (question->buttonRole(button) == QMessageBox::DestructiveRole)
            replace = button;
        else
            cancel = button;
    }
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->text(), "Replace");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    // The old question must be gone before saving again, or the next wait would be met by it at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.replaceQuestion() == nullptr; }));
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(readFile("a.sha256"), "old");

    shown.mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.replaceQuestion() != nullptr; }));
    for (QAbstractButton *button : shown.replaceQuestion()->buttons()) {
        if (button->text() == "Replace")
            button->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isVisible(); }));
    // Exactly one report, a success: the cancelled attempt before it added none.
    EXPECT_EQ(reports, (std::vector<std::optional<QString>>{std::nullopt}));
    // The tool would reject the former contents, so passing shows that the file was really
    // replaced and that its sum fits a.
    EXPECT_EQ(runTool({"sha256sum", "-c", "a.sha256"}), 0);
}

TEST_F(ChecksumSheetTest, ARefusedNameIsReportedAndTheSheetCloses)
{
    // Two files directly in the root of a service: the root has no name to give the checksum file.
    makeFile("x", "x");
    makeFile("y", "y");
    // The service makes the test folder its root, so /x is the file x made above. Two targets are
    // needed, because one alone would lend its own name to the checksum file.
    PaneModel rootPane("Root", std::make_shared<test::RootedService>(local, folder.path().string()), "/",
                       *defaults);
    ChecksumSheet &shown = open({{"x", "/x"}, {"y", "/y"}}, &rootPane);
    hashInSheet();
    EXPECT_EQ(model->status(), "2 files hashed.");
    QTest::keyClick(&shown, Qt::Key_Return);
    // A refused name closes the sheet just as a save does; the difference is the text handed to
    // the callback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isVisible(); }));
    EXPECT_EQ(reports, (std::vector<std::optional<QString>>{
                           QString("That folder cannot hold a checksum file with that name.")}));
}

TEST(ChecksumRows, OutcomesReadAndAreColouredAsTold)
{
    using Outcome = FileDigest::Outcome;
    EXPECT_EQ(ChecksumRowsModel::outcomeText(Outcome::matched()), "matches");
    // The two sums given to differed do not appear in the text, whereas the reason given to
    // unreadable is added after a dash.
    EXPECT_EQ(ChecksumRowsModel::outcomeText(Outcome::differed("a", "b")), "differs");
    EXPECT_EQ(ChecksumRowsModel::outcomeText(Outcome::missing()), "missing");
    EXPECT_EQ(ChecksumRowsModel::outcomeText(Outcome::unchecked()), "not checked");
    EXPECT_EQ(ChecksumRowsModel::outcomeText(Outcome::unreadable("is a folder")), "unreadable — is a folder");
    EXPECT_EQ(ChecksumRowsModel::outcomeTone(Outcome::matched()), ChecksumRowsModel::Tone::success);
    EXPECT_EQ(ChecksumRowsModel::outcomeTone(Outcome::differed("a", "b")), ChecksumRowsModel::Tone::warning);
    EXPECT_EQ(ChecksumRowsModel::outcomeTone(Outcome::missing()), ChecksumRowsModel::Tone::warning);
    EXPECT_EQ(ChecksumRowsModel::outcomeTone(Outcome::unreadable("x")), ChecksumRowsModel::Tone::secondary);

    ChecksumRowsModel rows;
    rows.showVerifications({{"dir/a.txt", Outcome::missing()}});
    const QModelIndex row = rows.index(0);
    EXPECT_EQ(row.data(Qt::DisplayRole), "dir/a.txt");
    // The accessible text joins name and outcome, so a screen reader gets both from the one row,
    // while the display text is the name alone.
    EXPECT_EQ(row.data(Qt::AccessibleTextRole), "dir/a.txt, missing");
}

} // namespace
} // namespace corvane
