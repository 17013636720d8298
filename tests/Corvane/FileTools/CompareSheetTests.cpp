/*
 * Checks what the compare sheet tells its user: first the wording, symbol and tone for a verdict,
 * then a shown sheet over real files. The wording comes from a static function and needs neither
 * window nor files. The other tests open a sheet on a model, wait until the comparison is over,
 * and read the labels and the list's roles. One test holds the read instead, to see the sheet
 * while it is busy and what closing it then does.
 */
#include "Corvane/FileTools/CompareSheet.h"

#include "Corvane/FileTools/CompareRows.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Verdict = FileComparison::Verdict;
using Tone = CompareSheet::VerdictLine::Tone;

struct VerdictCase {
    const char *label;
    // With no verdict, `working` decides between the text for reading and the one for not compared
    // yet.
    std::optional<Verdict> verdict;
    bool working;
    QString text;
    QString symbol;
    Tone tone;
};

class CompareVerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(CompareVerdictTest, ReadsAsTold)
{
    const auto line = CompareSheet::verdictLine(GetParam().verdict, GetParam().working);
    EXPECT_EQ(line.text, GetParam().text);
    EXPECT_EQ(line.symbol, GetParam().symbol);
    EXPECT_EQ(line.tone, GetParam().tone);
}

// Sizes are rounded in thousands: 1500 bytes read as "2 KB", where units of 1024 would give 1. A
// missing size is put into words, zero is spelled out, and the byte offset has no grouping marks.
// The reason of a verdict "not compared" comes without a full stop, and the line adds it.
INSTANTIATE_TEST_SUITE_P(
    CompareSheet, CompareVerdictTest,
    testing::Values(
        VerdictCase{"reading", std::nullopt, true, "Reading both files…", "clock", Tone::secondary},
        VerdictCase{"notYet", std::nullopt, false, "Not compared yet.", "clock", Tone::secondary},
        VerdictCase{"identical", Verdict::identical(FileComparison::Method::bytes), false,
                    "Identical — every byte of both files was read and compared.", "equal.circle",
                    Tone::success},
        VerdictCase{"sizes", Verdict::differentSizes(1500, std::nullopt), false,
                    "Different sizes: 2 KB against an unknown size.", "exclamationmark.circle",
                    Tone::warning},
        VerdictCase{"zeroSize", Verdict::differentSizes(0, 12), false,
                    "Different sizes: Zero bytes against 12 bytes.", "exclamationmark.circle", Tone::warning},
        VerdictCase{"firstDifference", Verdict::firstDifference(1048576), false,
                    "They differ, first at byte 1048576.", "exclamationmark.circle", Tone::warning},
        VerdictCase{"notCompared", Verdict::notCompared("the comparison was stopped"), false,
                    "Not compared: the comparison was stopped.", "questionmark.circle", Tone::secondary},
        VerdictCase{"lineEndings", Verdict::differsOnlyInLineEndings(), false,
                    "The same text with different line endings — nothing else differs.", "text.alignleft",
                    Tone::warning}),
    [](const auto &info) { return std::string(info.param.label); });

class CompareSheetTest : public test::ChecksumFolderTest {
protected:
    // The reference stays good until the next call, which replaces both the model and the sheet.
    CompareSheet &open(const std::string &left, const std::string &right,
                       std::shared_ptr<FileService> service = nullptr)
    {
        if (!service)
            service = local;
        model = std::make_shared<CompareModel>(CompareModel::Side{left, path(left), service},
                                               CompareModel::Side{right, path(right), service});
        sheet = std::make_unique<CompareSheet>(model);
        sheet->show();
        // An ASSERT cannot be used here, because it returns without a value and this function has
        // one to return.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isWorking(); }, 30'000));
    }

    std::shared_ptr<CompareModel> model;
    // Declared after the model, so the sheet is destroyed first.
    std::unique_ptr<CompareSheet> sheet;
};

TEST_F(CompareSheetTest, IdenticalFilesShowNoLinesAndNoCount)
{
    makeFile("a", "same\n");
    makeFile("b", "same\n");
    CompareSheet &shown = open("a", "b");
    waitIdle();
    EXPECT_EQ(shown.windowTitle(), "Compare by content");
    EXPECT_EQ(shown.size(), CompareSheet::fixedSize);
    EXPECT_EQ(shown.verdictLabel()->text(), "Identical — every byte of both files was read and compared.");
    // isHidden() asks whether the label itself was hidden, whatever the state of its window.
    EXPECT_TRUE(shown.noteLabel()->isHidden());
    EXPECT_TRUE(shown.footerLabel()->isHidden());
    EXPECT_TRUE(shown.resultsArea()->placeholderShown());
    EXPECT_EQ(shown.resultsArea()->placeholder()->text(), "No line-by-line view for these.");
    EXPECT_FALSE(shown.indicator()->isVisible());
    EXPECT_EQ(shown.closeButton()->text(), "Close");
}

TEST_F(CompareSheetTest, ChangedLinesAreListedAndCounted)
{
    makeFile("left", "a\nb\nc\n");
    makeFile("right", "a\nx\nc\n");
    CompareSheet &shown = open("left", "right");
    waitIdle();
    EXPECT_EQ(shown.verdictLabel()->text(), "They differ, first at byte 2.");
    EXPECT_FALSE(shown.resultsArea()->placeholderShown());
    // A changed line counts twice, once as removed from the left and once as added on the right.
    EXPECT_EQ(shown.footerLabel()->text(), "2 lines differ");
    const QAbstractItemModel *rows = shown.list()->model();
    ASSERT_EQ(rows->rowCount(), 5);
    EXPECT_EQ(rows->index(0, 0).data(Qt::AccessibleTextRole), "unchanged: a");
    EXPECT_EQ(rows->index(1, 0).data(Qt::AccessibleTextRole), "only on the left: b");
    // The marker is the minus sign U+2212, not the hyphen of the keyboard, so a comparison with
    // "-" would fail.
    EXPECT_EQ(rows->index(1, 0).data(CompareRowsModel::markerRole), QString(QChar(0x2212)));
    EXPECT_EQ(rows->index(2, 0).data(Qt::AccessibleTextRole), "only on the right: x");
    EXPECT_EQ(rows->index(2, 0).data(CompareRowsModel::leftNumberRole), "");
    EXPECT_EQ(rows->index(2, 0).data(CompareRowsModel::rightNumberRole), "2");
    EXPECT_EQ(rows->index(4, 0).data(Qt::DisplayRole), " "); // the empty last line
}

TEST_F(CompareSheetTest, CloseWhileReadingCancels)
{
    makeFile("a", "one");
    makeFile("b", "two");
    auto held = std::make_shared<test::HeldReadService>();
    held->hold(path("a"));
    CompareSheet &shown = open("a", "b", held);
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_EQ(shown.verdictLabel()->text(), "Reading both files…");
    EXPECT_TRUE(shown.indicator()->isVisible());
    // Return must leave the sheet open and the comparison running, or the Escape below would have
    // nothing to cancel.
    QTest::keyClick(&shown, Qt::Key_Return); // no main action
    EXPECT_TRUE(shown.isVisible());
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_FALSE(shown.isVisible());
    // The model is idle at once, although its read is still held and ends only after the release
    // below.
    EXPECT_FALSE(model->isWorking());
    held->releaseAll();
    // Waiting for the pool and then processing events gives a late result its chance to arrive, so
    // an empty verdict shows that it was dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->verdict(), std::nullopt);
}

} // namespace
} // namespace corvane
