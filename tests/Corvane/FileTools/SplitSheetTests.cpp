/*
 * Checks the split sheet from its arithmetic to the files it writes. Some tests open it on a
 * made-up entry and read only its labels; others split a real file from the source folder into the
 * destination folder. A split outlives the sheet's window, so those tests wait for its report and
 * only then look at the destination. Holding the read of the source gives a test time to act while
 * the split runs.
 */
#include "Corvane/FileTools/SplitSheet.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "tests/Corvane/FileTools/SplitTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::fileEntry;

class SplitSheetTest : public test::SplitSheetTest {
protected:
    // Sorted because a directory is iterated in no particular order, while the tests compare with
    // fixed lists.
    std::vector<std::string> destinationNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(destinationFolder))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
};

TEST(SplitSheetCounts, RoundUpAndNameTheDestination)
{
    constexpr std::int64_t tenMiB = 10'485'760;
    EXPECT_EQ(SplitSheet::partCount(tenMiB, tenMiB), 1);
    // One byte beyond a full part needs a part of its own.
    EXPECT_EQ(SplitSheet::partCount(tenMiB + 1, tenMiB), 2);
    EXPECT_EQ(SplitSheet::partCount(0, tenMiB), 0);
    EXPECT_EQ(SplitSheet::partCount(std::nullopt, tenMiB), std::nullopt);
    // 2^62 bytes in parts of 2^20 bytes make exactly 2^42 parts.
    EXPECT_EQ(SplitSheet::partCount(std::int64_t{1} << 62, 1'048'576), std::int64_t{1} << 42)
        << "no overflow";
    EXPECT_EQ(SplitSheet::destinationName("/home/me/Parts"), "Parts");
    // A trailing slash does not count, but the root has no last name and stays "/".
    EXPECT_EQ(SplitSheet::destinationName("/home/me/Parts/"), "Parts");
    EXPECT_EQ(SplitSheet::destinationName("/"), "/");
}

TEST_F(SplitSheetTest, OffersTheFiveSizesAndFollowsTheChoiceAndTheDestination)
{
    // One byte more than 10 MiB: 2 parts at the first choice of 10 MB, 1 part at 700 MB, and 11 at
    // 1 MB, the last holding a single byte.
    SplitSheet &shown = open(fileEntry("movie.mkv", 10'485'761));
    EXPECT_EQ(shown.windowTitle(), "Split movie.mkv");
    EXPECT_EQ(shown.width(), SplitSheet::sheetWidth);
    QStringList labels;
    for (int row = 0; row < shown.sizePicker()->count(); ++row)
        labels << shown.sizePicker()->itemText(row);
    EXPECT_EQ(labels, (QStringList{"1 MB", "10 MB", "100 MB", "700 MB", "1 GB"}));
    EXPECT_EQ(shown.sizePicker()->currentText(), "10 MB");
    EXPECT_EQ(shown.countLine()->text(), "2 parts, written into Parts.");
    EXPECT_EQ(shown.note()->text(),
              "A .crc file is written beside the parts. Joining checks the result against "
              "it, and refuses to produce a file that does not match.");
    EXPECT_TRUE(shown.splitButton()->isDefault());
    EXPECT_EQ(shown.cancelButton()->text(), "Cancel");
    EXPECT_TRUE(shown.indicator()->isHidden());

    shown.sizePicker()->setCurrentIndex(3);
    EXPECT_EQ(shown.partSize(), 734'003'200);
    EXPECT_EQ(shown.countLine()->text(), "1 part, written into Parts.");
    shown.sizePicker()->setCurrentIndex(0);
    EXPECT_EQ(shown.countLine()->text(), "11 parts, written into Parts.");

    // The line follows the other pane while the sheet is open, and the chosen size stays.
    destination->setLocation("/srv/elsewhere");
    EXPECT_EQ(shown.countLine()->text(), "11 parts, written into elsewhere.");
}

TEST_F(SplitSheetTest, AFileWithoutASizeSaysSo)
{
    SplitSheet &shown = open(fileEntry("stream.ts"));
    EXPECT_EQ(shown.countLine()->text(),
              "The size of this file was not reported, so how many parts it makes is not known in advance.");
}

TEST_F(SplitSheetTest, ReturnSplitsIntoTheOtherPaneWhichListsThePartsBeforeTheReport)
{
    // At 1,048,576 bytes a part this gives two full parts and a third of 402,848 bytes.
    const std::string contents = test::randomBytes(2'500'000, 31);
    SplitSheet &shown = open(fileUnderCursor("big.bin", contents));
    shown.sizePicker()->setCurrentIndex(0);
    QTest::keyClick(&shown, Qt::Key_Return);
    ASSERT_TRUE(reported());
    // A report without text means success; a failure carries its message.
    EXPECT_EQ(reports, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(shown.isWorking());
    EXPECT_EQ(destinationNames(),
              (std::vector<std::string>{"big.bin.001", "big.bin.002", "big.bin.003", "big.bin.crc"}));
    std::vector<std::string> listed;
    for (const RemoteEntry &entry : destination->entries().visibleEntries().entries)
        listed.push_back(entry.name);
    EXPECT_EQ(listed, destinationNames()) << "the destination was listed again before the report";
    // The second part must start right where the first ends, which shows that no byte is lost or
    // repeated at the border.
    EXPECT_EQ(test::readFile(destinationFolder / "big.bin.002"), contents.substr(1'048'576, 1'048'576));
}

TEST_F(SplitSheetTest, EscapeClosesTheSheetWhileTheSplitRunsOnToItsReport)
{
    SplitSheet &shown = open(fileUnderCursor("big.bin", test::randomBytes(300'000, 32)));
    // Held before Return is pressed, so the split cannot finish before the checks on the working
    // sheet.
    held->hold((sourceFolder / "big.bin").string());
    QTest::keyClick(&shown, Qt::Key_Return);
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_TRUE(shown.isWorking());
    EXPECT_FALSE(shown.splitButton()->isEnabled());
    EXPECT_FALSE(shown.indicator()->isHidden());

    QTest::keyClick(&shown, Qt::Key_Return); // Split is disabled: no second split
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_FALSE(shown.isVisible());
    // Closing the window reports nothing by itself; the report comes once the read is released and
    // the split ends.
    EXPECT_TRUE(reports.empty());

    held->releaseAll();
    ASSERT_TRUE(reported());
    EXPECT_EQ(reports, (std::vector<std::optional<QString>>{std::nullopt}));
    // 300,000 bytes fit into one part of the first chosen size, and the checksum file is written
    // even for a single part.
    EXPECT_EQ(destinationNames(), (std::vector<std::string>{"big.bin.001", "big.bin.crc"}));
}

TEST_F(SplitSheetTest, AFailureIsReportedAndClosesTheSheet)
{
    // An empty file makes 0 parts, yet Split can still be pressed; the refusal arrives as the text
    // of the report, and nothing is left in the destination.
    SplitSheet &shown = open(fileUnderCursor("empty", ""));
    EXPECT_EQ(shown.countLine()->text(), "0 parts, written into Parts.");
    shown.splitButton()->click();
    ASSERT_TRUE(reported());
    EXPECT_EQ(reports, (std::vector<std::optional<QString>>{QString("there was nothing to split")}));
    EXPECT_FALSE(shown.isVisible());
    EXPECT_TRUE(destinationNames().empty());
}

TEST_F(SplitSheetTest, WithoutATargetSplitDoesNothing)
{
    const RemoteEntry entry = fileUnderCursor("file", "abc");
    // With the parent row selected the pane has no target path, although the sheet itself is
    // opened on a real file.
    pane->selection().selectParentRow();
    ASSERT_TRUE(pane->selection().targetPaths().empty());
    SplitSheet &shown = open(entry);
    shown.splitButton()->click();
    // With nothing to split the sheet stays open, starts no work and sends no report.
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(shown.isWorking());
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace corvane
