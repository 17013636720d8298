// The synchronisation sheet as a user meets it: unscanned in each mode, reading, a one-way plan with every
// kind of row and the deletion warning, a two-way plan with conflicts and a choice open, the replace
// warning, the unread-folder message, the left-out notice with nothing left to run, and long paths.

#include "Corvane/Sync/SyncPlanArea.h"
#include "Corvane/Sync/SyncRows.h"
#include "Corvane/Sync/SyncSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Sync/SyncSheetTestSupport.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// The local disk, answering that it cannot replace a file safely.
class NoSafeReplaceDisk final : public LocalDiskPassThrough {
public:
    // An empty set claims no ability at all, safe replacing included, while the rest of the
    // service still works on the real disk.
    Capabilities capabilities() const override { return {}; }
};

class SyncSheetScreenshot : public SyncSheetTest {
protected:
    // Installed in the constructor, so the icons are in place before a test builds its sheet.
    SyncSheetScreenshot() { IconTheme::install(); }

    // An empty result means that no picture was saved. That fails the test but does not stop it,
    // so the remaining pictures are still taken.
    static void save(QWidget &sheet, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(sheet, name).isEmpty()) << name.toStdString();
    }

    // What the screen shows where the sheet stands, pop-ups included.
    static void saveScreen(QWidget &sheet, const QString &name)
    {
        // A pop-up is a window of its own and would be missing from a picture of the sheet alone,
        // so the screen itself is grabbed. That needs a screen which is really drawn. The part of
        // a pop-up that reaches beyond the sheet's frame is cut off.
        ASSERT_TRUE(test::screenDrawn());
        const QRect area = sheet.frameGeometry();
        EXPECT_FALSE(test::savePicture(
                         sheet.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name)
                         .isEmpty())
            << name.toStdString();
    }

    void shown(SyncSheet &sheet) { ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet)); }

    // A folder of photos and notes, partly copied to the other side before.
    void writeProject()
    {
        // The twelve photos fall into three groups. Numbers 3, 6, 9 and 12 are the same on both
        // sides, 4 and 8 have other content of 50 bytes on the right, and the remaining six are on
        // the left alone. 12 divides by both 3 and 4, and the first branch takes it.
        for (int index = 1; index <= 12; ++index) {
            const std::string name = "photos/2026/IMG_" + std::to_string(4100 + index) + ".jpg";
            writeAged(leftRoot / name, std::string(100 + index, 'p'));
            if (index % 3 == 0)
                writeAged(rightRoot / name, std::string(100 + index, 'p'));
            else if (index % 4 == 0)
                writeAged(rightRoot / name, std::string(50, 'o'));
        }
        writeAged(leftRoot / "notes/meeting.txt", "notes");
        // The text is the same and just the time differs, by five hours.
        writeAged(rightRoot / "notes/meeting.txt", "notes", std::chrono::hours(5));
        writeAged(leftRoot /
                      "notes/a-very-long-file-name-that-does-not-fit-on-the-line-of-the-plan-at-all.txt",
                  "long");
        // An empty folder has to be created directly, as no file brings it into being.
        fs::create_directories(leftRoot / "archive/empty");
        // This file and IMG_4000.jpg below have no counterpart on the left, which makes them the
        // extras that a one-way plan can delete.
        writeAged(rightRoot / "old-report.pdf", "old");
        writeAged(rightRoot / "photos/2026/IMG_4000.jpg", "gone");
    }
};

TEST_F(SyncSheetScreenshot, UnscannedReadingAndTheOneWayPlan)
{
    writeProject();
    auto sheet = makeSheet();
    shown(*sheet);
    save(*sheet, "sync-one-way-unscanned");
    sheet->bothWaysButton()->click();
    save(*sheet, "sync-both-ways-unscanned");
    sheet->oneWayButton()->click();

    // Ticked before the scan, so that the plan shown later contains deletions and their warning.
    sheet->removesExtrasBox()->click();
    // The hold must be in place before the click, or the scan could finish before the picture is
    // taken. Waiting for the held call makes sure that the sheet is really reading.
    disk->hold(HoldingDisk::Calls::listings);
    sheet->scanButton()->click();
    ASSERT_TRUE(disk->awaitHeldCall());
    save(*sheet, "sync-reading");
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->found().scanned; }, syncPatienceMs));
    save(*sheet, "sync-one-way-plan");
    sheet->planArea()->list()->scrollToBottom();
    // Selects the last row but one, so the picture also shows a selected row.
    sheet->planArea()->list()->setCurrentIndex(
        sheet->planArea()->rows()->index(sheet->planArea()->rows()->rowCount() - 2));
    save(*sheet, "sync-one-way-plan-end");
}

TEST_F(SyncSheetScreenshot, TwoWayConflictsWithAChoiceOpen)
{
    writeProject();
    // Replaces the older copy that writeProject() made, so the two sides now differ in content and
    // not just in time.
    writeAged(rightRoot / "notes/meeting.txt", "notes, edited on the other side");
    writeAged(rightRoot / "photos/2026/IMG_4104.jpg", "edited");
    auto sheet = makeSheet();
    shown(*sheet);
    sheet->bothWaysButton()->click();
    sheet->propagatesDeletionsBox()->click();
    ASSERT_TRUE(scanned(*sheet));
    // One conflict is settled beforehand, so the plan shows a decided row next to open ones.
    model->setResolution("photos/2026/IMG_4108.jpg", TwoWaySync::Resolution::keepRight);
    save(*sheet, "sync-both-ways-plan");
    // The first conflict's choice, open.
    for (int row = 0; row < sheet->planArea()->rows()->rowCount(); ++row) {
        if (sheet->planArea()->rows()->index(row).data(SyncRowsModel::conflictRole).toBool()) {
            // The row has to be in view before its editor opens, or the choice would not be in the
            // picture.
            sheet->planArea()->list()->scrollTo(sheet->planArea()->rows()->index(row));
            sheet->planArea()->list()->edit(sheet->planArea()->rows()->index(row));
            break;
        }
    }
    // The editor belongs to the delegate, so its openChoice() tells when the pop-up can be
    // photographed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->planArea()->rowDelegate()->openChoice() != nullptr; }, 5000));
    saveScreen(*sheet, "sync-both-ways-choice-open");
}

TEST_F(SyncSheetScreenshot, WarningsMessageAndNothingLeft)
{
    // A destination that cannot replace safely, and a tree deeper than the walk goes.
    writeTooDeep(leftRoot, SyncModel::maxDepth);
    writeAged(leftRoot / "changed.txt", "changed here");
    writeAged(rightRoot / "changed.txt", "changed");
    disk = std::make_shared<HoldingDisk>();
    auto plain = std::make_shared<NoSafeReplaceDisk>();
    leftPane = std::make_unique<PaneModel>("Left", disk, leftRoot.string(), *defaults);
    // The plan copies from left to right, so it is the right side whose missing ability brings up
    // the warning.
    rightPane = std::make_unique<PaneModel>("Right", plain, rightRoot.string(), *defaults);
    model = std::make_shared<SyncModel>(*leftPane, *rightPane, nullptr);
    // Nothing is synchronised in this test, so both callbacks can be empty.
    SyncSheet sheet(
        model, [](auto, auto) {}, [](auto, auto) {});
    sheet.show();
    shown(sheet);
    ASSERT_TRUE(scanned(sheet));
    save(sheet, "sync-message-and-replace-warning");
}

TEST_F(SyncSheetScreenshot, NothingLeftAfterTheRecheck)
{
    writeAged(leftRoot / "changed.txt", "changed here");
    writeAged(rightRoot / "changed.txt", "changed");
    auto sheet = makeSheet();
    shown(*sheet);
    ASSERT_TRUE(scanned(*sheet));
    // Every planned file changed before "Synchronise": nothing runs, the notice says why.
    writeAged(leftRoot / "changed.txt", "changed here, and again since the scan");
    // The re-check finds that the single planned file no longer matches the scan and leaves it
    // out, so the run has nothing to do.
    ASSERT_TRUE(synchronised(*sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->leftOutNotice()->isVisible(); }, 5000));
    save(*sheet, "sync-nothing-left");
}

TEST_F(SyncSheetScreenshot, LongPaths)
{
    // The roots are changed before makeSheet(), so that the sheet is built on the long paths.
    leftRoot = temp / "customers" / "northern-region" / "2026" / "quarterly-reports-and-their-attachments" /
               "the-folder-whose-name-goes-on-and-on-left";
    rightRoot = temp / "backups" / "server-mirror" / "customers" / "northern-region" / "2026" /
                "the-folder-whose-name-goes-on-and-on-right";
    // No file is written on the right, so its root must be created here. On the left, writeAged()
    // creates the folders it needs.
    fs::create_directories(rightRoot);
    writeAged(leftRoot / "deeply/nested/folders/with/a/report-of-the-third-quarter-with-every-appendix.pdf",
              "r");
    auto sheet = makeSheet();
    shown(*sheet);
    ASSERT_TRUE(scanned(*sheet));
    save(*sheet, "sync-long-paths");
}

} // namespace
} // namespace corvane::test
