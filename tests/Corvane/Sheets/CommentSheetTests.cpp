/*
 * Exercises the sheet that edits a file's comment, from its layout and keys to the extended
 * attribute that ends up on disk. The sheet gets its saving step as a function: most tests pass
 * CommentSheet::savingTo for a real path in a temporary folder, and one passes a counter instead.
 * A save does not finish within the key press, so the tests wait for the sheet to close or for its
 * failure text to appear. Results are read back by the getfattr tool or the system call, apart
 * from the code that wrote them.
 */
#include "Corvane/Sheets/CommentSheet.h"

#include "LocalFS/FinderComment.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class CommentSheetTest : public testing::Test {
protected:
    // Skips the test where the temporary folder's file system refuses user attributes, since no
    // comment could be stored there. The probe is removed again, so each test starts with a file
    // that carries neither it nor a comment.
    void SetUp() override
    {
        std::ofstream(folder / "notes.txt") << "x";
        if (setxattr(item().c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        removexattr(item().c_str(), "user.probe");
    }

    std::string item() const { return (folder / "notes.txt").string(); }

    // The comment as the attr tools read it; empty when there is none.
    std::string getfattr(const std::string &path) const
    {
        // --only-values prints the raw value with no name and no added newline, so the output can
        // be compared with the typed text byte for byte.
        return test::runCommand(
                   {"getfattr", "--absolute-names", "--only-values", "-n", "user.xdg.comment", path})
            .standardOutput;
    }

    static void show(CommentSheet &sheet)
    {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    // Return starts the save, and the sheet stays open until it has succeeded. A failed save
    // therefore shows up here as a timeout, not as a rejected result.
    static void saveAndWaitForClose(CommentSheet &sheet)
    {
        QTest::keyClick(sheet.commentEdit(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }

    test::TestApplication application;
    test::TempFolder folder;
};

TEST_F(CommentSheetTest, OpensWithTheCommentAndSaveEnabled)
{
    CommentSheet sheet("notes.txt", "draft", CommentSheet::savingTo(item()));
    EXPECT_EQ(sheet.windowTitle(), "Comment on notes.txt");
    EXPECT_EQ(sheet.text(), "draft");
    EXPECT_EQ(sheet.commentEdit()->placeholderText(), "Comment");
    EXPECT_EQ(sheet.hintLabel()->text(),
              "File managers show this in the file's properties. Leave it empty to remove it.");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.commentEdit()->width(), 380);
    EXPECT_TRUE(sheet.failure().isEmpty());

    // Save is enabled with no text as well, because saving an empty text is how a comment is
    // removed.
    CommentSheet empty("notes.txt", "", CommentSheet::savingTo(item()));
    EXPECT_TRUE(empty.confirmButton()->isEnabled());
}

// The name is 227 characters long, far wider than the field. Its start and its extension must
// survive around the ellipsis (U+2026), and the sheet must not grow wider to fit it.
TEST_F(CommentSheetTest, ALongNameIsShortenedInTheMiddleOfOneLine)
{
    const QString name = "quarterly-report-" + QString(200, 'x') + "-final.pdf";
    CommentSheet sheet(name, "", CommentSheet::savingTo(item()));
    show(sheet);
    const auto *title = sheet.findChildren<QLabel *>().first();
    EXPECT_TRUE(title->text().startsWith("Comment on quarterly")) << title->text().toStdString();
    EXPECT_TRUE(title->text().endsWith("-final.pdf")) << title->text().toStdString();
    EXPECT_TRUE(title->text().contains(QChar(0x2026)));
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), CommentSheet::fieldWidth);
    EXPECT_LE(sheet.width(), CommentSheet::fieldWidth + 40 + 2);
}

// Five lines fit between the limits and are shown in full; twelve are held at eight.
TEST_F(CommentSheetTest, TheFieldGrowsFromThreeToEightLines)
{
    CommentSheet sheet("notes.txt", "", CommentSheet::savingTo(item()));
    show(sheet);
    EXPECT_EQ(sheet.shownLines(), 3);
    const int threeLines = sheet.commentEdit()->height();
    const int sheetHeight = sheet.height();
    sheet.commentEdit()->setPlainText("1\n2\n3\n4\n5");
    EXPECT_EQ(sheet.shownLines(), 5);
    EXPECT_GT(sheet.commentEdit()->height(), threeLines);
    // The field has its new height at once, but the sheet around it follows later, so its height
    // is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.height() > sheetHeight; }));
    sheet.commentEdit()->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    EXPECT_EQ(sheet.shownLines(), 8);
    // A long line wraps and counts as the lines it takes.
    sheet.commentEdit()->setPlainText(QString("word ").repeated(80));
    EXPECT_GT(sheet.shownLines(), 3);
}

TEST_F(CommentSheetTest, SavesTheTextAsTypedWhereTheAttrToolsReadIt)
{
    // The UTF-8 bytes of U+00A0. Qt's toPlainText turns this character into an ordinary space, so
    // the third text fails if the sheet saves what that call returns.
    const std::string nbsp = "\xc2\xa0";
    // Two spaces are a text like others and must be stored, not taken for an empty comment and
    // removed.
    for (const std::string &typed :
         std::vector<std::string>{"  ", "two\nlines", "tab\tand" + nbsp + "no-break"}) {
        CommentSheet sheet("notes.txt", "", CommentSheet::savingTo(item()));
        show(sheet);
        sheet.commentEdit()->setPlainText(QString::fromStdString(typed));
        saveAndWaitForClose(sheet);
        EXPECT_EQ(getfattr(item()), typed);
        EXPECT_EQ(FinderComment::read(item()), typed);
    }
}

// The first round removes a comment that exists. The second saves an empty text where there is
// none, and that too must close the sheet as accepted.
TEST_F(CommentSheetTest, AnEmptyTextRemovesTheCommentAndNoneIsNoFailure)
{
    FinderComment::write("old", item());
    for (int round = 0; round < 2; ++round) {
        CommentSheet sheet("notes.txt", round == 0 ? "old" : "", CommentSheet::savingTo(item()));
        show(sheet);
        sheet.commentEdit()->clear();
        saveAndWaitForClose(sheet);
        // With a size of 0, getxattr reports just the length of the value. -1 with ENODATA means
        // that the attribute is absent, which a stored empty value would not give. errno is read
        // at once, before another call can change it.
        EXPECT_EQ(getxattr(item().c_str(), "user.xdg.comment", nullptr, 0), -1);
        EXPECT_EQ(errno, ENODATA);
    }
}

// The link's target does not exist yet, so writing through the link fails with the system's ENOENT
// text. The same sheet then saves again after the target is made.
TEST_F(CommentSheetTest, AFailureShowsTheSystemsTextAndKeepsTheSheetAndTheText)
{
    const fs::path link = folder / "link";
    fs::create_symlink(folder / "target", link);
    CommentSheet sheet("link", "", CommentSheet::savingTo(link.string()));
    show(sheet);
    QTest::keyClicks(sheet.commentEdit(), "keep me");
    QTest::keyClick(sheet.commentEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.failure().isEmpty(); }));
    EXPECT_EQ(sheet.failure(), "No such file or directory");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.text(), "keep me");

    // Once the link leads somewhere, the same save succeeds and the sheet closes.
    std::ofstream(folder / "target") << "x";
    saveAndWaitForClose(sheet);
    // Read from the target, because the save follows the link and the comment belongs to the file
    // behind it.
    EXPECT_EQ(getfattr((folder / "target").string()), "keep me");
}

// Without a path there is nothing to write to, so savingTo yields a function that reports a
// sentence of its own rather than a system error.
TEST_F(CommentSheetTest, AnEntryWithoutAPathCannotBeSaved)
{
    CommentSheet sheet("flat entry", "", CommentSheet::savingTo(std::nullopt));
    show(sheet);
    sheet.confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.failure().isEmpty(); }));
    EXPECT_EQ(sheet.failure(), "That name cannot be used.");
}

TEST_F(CommentSheetTest, ShiftReturnStartsALineAndEscapeSavesNothing)
{
    // Atomic, because the saving function may run on a pool thread while the test reads the count.
    // It is declared before the sheet so that it outlives it.
    std::atomic<int> saves = 0;
    CommentSheet sheet("notes.txt", "", [&](const QString &) {
        ++saves;
        return std::optional<QString>();
    });
    show(sheet);
    QTest::keyClicks(sheet.commentEdit(), "first");
    QTest::keyClick(sheet.commentEdit(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(sheet.commentEdit(), "second");
    EXPECT_EQ(sheet.text(), "first\nsecond");
    EXPECT_TRUE(sheet.isVisible());
    QTest::keyClick(sheet.commentEdit(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    // Gives a save that was wrongly started the time to run and be counted before the check for
    // zero.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 0);
}

} // namespace
} // namespace corvane
