#include "Corvane/IconTheme.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/PermissionsSheet.h"
#include "Corvane/Sheets/RenameSheet.h"

#include "Corvane/Assistant/AssistantSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The pane's sheets as a user first meets them, and in the states that say something is wrong.
class SheetsScreenshot : public testing::Test {
protected:
    SheetsScreenshot() { IconTheme::install(); }

    static void show(QWidget &sheet)
    {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    // Replaces the field's text as typing does, so the sheet hears of it as of an edit.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    static void save(QWidget &sheet, const QString &name)
    {
        QTest::qWait(50);
        EXPECT_FALSE(test::saveScreenshot(sheet, name).isEmpty()) << name.toStdString();
    }

    test::TestApplication application;
};

TEST_F(SheetsScreenshot, NameSheetWithAndWithoutARuleMessage)
{
    NameSheet sheet("New Folder", "Create", "Reports",
                    [](const QString &) { return std::optional<QString>(); });
    show(sheet);
    save(sheet, "sheet-name");
    type(sheet.findChild<QLineEdit *>(), "2026/03");
    save(sheet, "sheet-name-refused");
}

TEST_F(SheetsScreenshot, PermissionsSheet)
{
    PermissionsSheet sheet("deploy.sh", 04755, [](std::uint16_t) { return std::optional<QString>(); });
    show(sheet);
    save(sheet, "sheet-permissions");
}

TEST_F(SheetsScreenshot, RenameSheetUnchangedAndWithProblems)
{
    std::vector<RenamePlan::Source> sources;
    std::vector<std::string> existing{"holiday-1.jpg"}; // in the folder, but not marked
    for (const char *name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "notes.txt", "scan.pdf"}) {
        sources.push_back({name, std::nullopt});
        existing.emplace_back(name);
    }
    RenameSheet sheet(
        sources, existing, [](std::vector<RenamePlan::Entry>) {}, lazyAssistantState(nullptr));
    show(sheet);
    save(sheet, "sheet-rename");
    // The counter's first name is taken by a file left unmarked; a fixed name for every file collides.
    type(sheet.patternEdit(), "holiday-[C].[E]");
    save(sheet, "sheet-rename-counter");
    type(sheet.patternEdit(), "holiday");
    save(sheet, "sheet-rename-problems");
}

} // namespace
} // namespace corvane
