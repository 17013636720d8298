/*
 * Drives a shown DrivesSheet with synthetic keys and clicks, and checks which volume starts
 * selected, what the rows say and which actions hand a volume to the callback. Tests build sheets
 * through the fixture's makeSheet, which reads the volumes list at the moment of the call, so a
 * test that wants other volumes changes the list first. The callback appends each chosen id to the
 * fixture's opened list, so a sheet must not outlive its fixture.
 */
#include "Corvane/Volumes/DrivesSheet.h"

#include "tests/Corvane/QtTestApplication.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Volume = DrivesSheet::Volume;

// The path fills both the first and third members, so ids can be compared with plain paths.
Volume volume(const std::string &path, const std::string &name, std::optional<std::int64_t> freeBytes)
{
    return Volume{path, name, path, freeBytes, std::nullopt, false, false};
}

// The sheet over volumes of the test's own; the paths need not exist, since nothing is read from them but
// their icons.
class DrivesSheetTest : public testing::Test {
protected:
    std::unique_ptr<DrivesSheet> makeSheet(std::optional<std::string> current)
    {
        auto sheet = std::make_unique<DrivesSheet>(
            volumes, std::move(current), [this](const Volume &chosen) { opened.push_back(chosen.id); });
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    // Clicks twice in the empty space at the trailing end of a row.
    static void doubleClickRow(DrivesSheet &sheet, int row)
    {
        QListWidget *list = sheet.list();
        const QRect rect = list->visualItemRect(list->item(row));
        const QPoint spot(rect.center().x(), rect.center().y());
        // The item view takes a double click as one only on the row last pressed, so the plain
        // click must come first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, spot);
    }

    // Declared before the other members and built before any test's local sheet, so it exists
    // before the first widget and outlives the last.
    test::TestApplication application;
    // Two volumes share the name Stick, to tell matching by name from matching by id; an unknown
    // free space (Backup) stands beside a known zero (first Stick).
    std::vector<Volume> volumes{volume("/", "System", 12'500'000'000),
                                volume("/mnt/backup", "Backup", std::nullopt),
                                volume("/media/usb", "Stick", 0), volume("/media/usb2", "Stick", 4'000'000)};
    std::vector<std::string> opened;
};

struct InitialCase {
    const char *name;
    std::optional<std::string> current;
    std::optional<std::string> selected;
    std::vector<int> hereRows;
};

class DrivesInitialTest : public DrivesSheetTest, public testing::WithParamInterface<InitialCase> {};

// The current volume is given by name, so "Stick" marks both rows 2 and 3 as here, yet only the
// first, /media/usb, is selected. An unlisted name marks no row and falls back to "/".
TEST_P(DrivesInitialTest, StartsOnTheFirstVolumeOfTheCurrentNameElseTheFirst)
{
    auto sheet = makeSheet(GetParam().current);
    EXPECT_EQ(sheet->selection(), GetParam().selected);
    std::vector<int> here;
    for (int row = 0; row < sheet->list()->count(); ++row)
        if (sheet->rowTexts(row).contains("here"))
            here.push_back(row);
    EXPECT_EQ(here, GetParam().hereRows);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Currents, DrivesInitialTest,
                         testing::Values(InitialCase{"NoCurrent", std::nullopt, "/", {}},
                                         InitialCase{"CurrentNamed", "Backup", "/mnt/backup", {1}},
                                         InitialCase{"TwoOfTheSameName", "Stick", "/media/usb", {2, 3}},
                                         InitialCase{"CurrentNotListed", "Elsewhere", "/", {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DrivesSheetTest, RowsShowNameHereAndFreeSpaceWhenKnown)
{
    auto sheet = makeSheet("System");
    EXPECT_EQ(sheet->windowTitle(), "Volumes");
    EXPECT_EQ(sheet->rowTexts(0), (QStringList{"System", "here", "12.5 GB free"}));
    EXPECT_EQ(sheet->rowTexts(1), QStringList{"Backup"});
    // Zero free bytes still count as known and get a text, unlike the missing value in row 1.
    EXPECT_EQ(sheet->rowTexts(2), (QStringList{"Stick", *VolumesModel::freeSpaceText(volumes[2]) + " free"}));
    EXPECT_GE(sheet->list()->width(), 380);
    EXPECT_GE(sheet->list()->height(), 200);
}

TEST_F(DrivesSheetTest, ReturnOpensTheInitialVolumeOnceAndCloses)
{
    auto sheet = makeSheet("Backup");
    QTest::keyClick(sheet->list(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{"/mnt/backup"});
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    // A click() on a hidden but enabled button still emits its signal, so this checks that an
    // accepted sheet does not call back twice.
    sheet->confirmButton()->click();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DrivesSheetTest, GoOpensTheChosenVolume)
{
    auto sheet = makeSheet(std::nullopt);
    // With no current volume the selection starts at row 0, so two steps down reach row 2.
    QTest::keyClick(sheet->list(), Qt::Key_Down);
    QTest::keyClick(sheet->list(), Qt::Key_Down);
    sheet->confirmButton()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"/media/usb"});
}

TEST_F(DrivesSheetTest, DoubleClickingARowOpensItWhateverTheSelection)
{
    auto sheet = makeSheet("System");
    doubleClickRow(*sheet, 3);
    // One entry means the plain click before the double click opened nothing; the id shows it was
    // the second Stick.
    EXPECT_EQ(opened, std::vector<std::string>{"/media/usb2"});
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(DrivesSheetTest, NothingOpensOnCancelEscapeOrWithoutVolumes)
{
    auto sheet = makeSheet("System");
    QTest::keyClick(sheet->list(), Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);

    volumes.clear();
    auto empty = makeSheet("System");
    EXPECT_EQ(empty->selection(), std::nullopt);
    EXPECT_FALSE(empty->confirmButton()->isEnabled());
    QTest::keyClick(empty->list(), Qt::Key_Return);
    EXPECT_TRUE(empty->isVisible());
    empty->cancelButton()->click();
    // Both sheets report into the same list, so this covers the escaped one too.
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace corvane
