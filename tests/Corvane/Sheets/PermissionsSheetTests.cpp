/*
 * Checks that PermissionsSheet turns a mode into nine check boxes and an octal line, and turns
 * clicks back into a mode. The boxes can be reached by name or by index, in the order owner,
 * group, everyone, with read, write and execute in each. Confirming passes the mode to an apply
 * callback whose result arrives later: no value closes the sheet, a text leaves it open with the
 * edits kept. The modes are octal literals, so their leading zero matters.
 */
#include "Corvane/Sheets/PermissionsSheet.h"

#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>

namespace corvane {
namespace {

class PermissionsSheetTest : public testing::Test {
protected:
    test::TestApplication application;

    // An apply callback that ignores the mode and reports success, for tests that never look at
    // what was applied.
    static PermissionsSheet::Apply succeeding()
    {
        return [](std::uint16_t) { return std::optional<QString>(); };
    }
};

TEST_F(PermissionsSheetTest, TheGridAndTheOctalLineShowTheStartingMode)
{
    PermissionsSheet sheet("notes.txt", 0644, succeeding());
    EXPECT_EQ(sheet.modeLabel()->text(), "644");
    const char *names[] = {"Owner Read",    "Owner Write",    "Owner Execute",
                           "Group Read",    "Group Write",    "Group Execute",
                           "Everyone Read", "Everyone Write", "Everyone Execute"};
    // Octal 644 is 110 100 100 in binary, read from the owner's read bit down to everyone's
    // execute bit.
    const bool ticked[] = {true, true, false, true, false, false, true, false, false};
    for (int index = 0; index < 9; ++index) {
        ASSERT_NE(sheet.checkBox(names[index]), nullptr) << names[index];
        EXPECT_EQ(sheet.checkBox(names[index]), sheet.checkBox(index));
        EXPECT_EQ(sheet.checkBox(index)->isChecked(), ticked[index]) << names[index];
        EXPECT_TRUE(sheet.checkBox(index)->text().isEmpty());
    }
    // The literal is octal 5, and the line pads it to three digits.
    EXPECT_EQ(PermissionsSheet(".", 05, succeeding()).modeLabel()->text(), "005");
    EXPECT_EQ(PermissionsSheet(".", PermissionsSheet::defaultMode, succeeding()).modeLabel()->text(), "644");
}

TEST_F(PermissionsSheetTest, EachBoxChangesOnlyItsOwnBitAndTheSetIdBitsPassThrough)
{
    // No sixteen-bit mode can equal -1, so the start value cannot pass for an applied one.
    std::atomic<int> applied = -1;
    // The digits 104 lie above the nine bits that have boxes, and they must come through each
    // click unchanged.
    PermissionsSheet sheet("tool", 0104755, [&](std::uint16_t mode) {
        applied = mode;
        return std::optional<QString>();
    });
    EXPECT_EQ(sheet.modeLabel()->text(), "104755");
    // Clears the lowest bit, 755 to 754; Group Write then adds octal 20, giving 774, and its
    // second click takes that away again.
    sheet.checkBox("Everyone Execute")->click();
    EXPECT_EQ(sheet.modeLabel()->text(), "104754");
    sheet.checkBox("Group Write")->click();
    EXPECT_EQ(sheet.mode(), 0104774);
    sheet.checkBox("Group Write")->click();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The key goes to the dialog itself, where Qt passes Return on to the default button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(applied, 0104754);
}

TEST_F(PermissionsSheetTest, ReturnAppliesAnUnchangedModeAndAFailureKeepsTheEdits)
{
    std::atomic<int> calls = 0;
    // The first call fails on purpose and the second succeeds, each only with the expected mode.
    // Any other mode gives "wrong mode", which either fails the text comparison or keeps the sheet
    // open until the wait runs out.
    PermissionsSheet sheet("notes.txt", 02750, [&](std::uint16_t mode) -> std::optional<QString> {
        if (++calls == 1)
            return mode == 02750 ? QString("Operation not permitted") : QString("wrong mode");
        return mode == 02770 ? std::nullopt : std::optional<QString>("wrong mode");
    });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.failure().isEmpty(); }));
    EXPECT_EQ(sheet.failure(), "Operation not permitted");
    EXPECT_TRUE(sheet.isVisible());

    // Octal 2750 plus the group write bit 20 is 2770, the mode the second call expects. The edit
    // alone does not clear the failure.
    sheet.checkBox("Group Write")->click();
    EXPECT_EQ(sheet.failure(), "Operation not permitted");
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(calls, 2);
}

TEST_F(PermissionsSheetTest, EscapeAppliesNothing)
{
    std::atomic<int> calls = 0;
    PermissionsSheet sheet("notes.txt", 0644, [&](std::uint16_t) {
        ++calls;
        return std::optional<QString>();
    });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    // Finishes work on the pool and then queued events, so a call set off by Escape would be
    // counted by now.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace corvane
