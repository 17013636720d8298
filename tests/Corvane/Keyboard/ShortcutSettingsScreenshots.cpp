// The keyboard tab and the keyboard reference on a real X server: the tab with an empty search, a filtered
// list, a row recording, a conflict warning and a narrow width; the reference sheet over a window; and
// "Copy the Whole List" read back from the X clipboard by xclip.

#include "Corvane/Keyboard/KeyReferenceSheet.h"
#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Keyboard/ShortcutsTestSupport.h"
#include "tests/Corvane/Xclip.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace corvane {
namespace {

class ShortcutSettingsScreenshots : public test::ShortcutsTest {
protected:
    void SetUp() override
    {
        shortcuts.setBinding(KeyBinding{"s", {KeyModifier::command, KeyModifier::option}},
                             AppCommand::sendTo);
        shortcuts.setBinding(std::nullopt, AppCommand::copy);
        settings.resize(640, 620);
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    }

    void save(const char *name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(settings, QString::fromLatin1(name)).isEmpty());
    }

    // The icon theme goes in before the tab draws its symbols.
    const bool themed = [] {
        IconTheme::install();
        return true;
    }();
    ShortcutSettings settings{shortcuts};
};

TEST_F(ShortcutSettingsScreenshots, TheTabInItsStates)
{
    save("keyboard-settings-empty-search");

    QTest::keyClicks(settings.filterField(), QStringLiteral("copy"));
    save("keyboard-settings-filtered");

    settings.startRecording(AppCommand::copyNames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.recorder() && settings.recorder()->hasFocus(); }));
    save("keyboard-settings-recording");

    QTest::keyClick(settings.recorder(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(settings.warning());
    save("keyboard-settings-conflict");

    settings.filterField()->clear();
    settings.resize(440, 520);
    settings.startRecording(AppCommand::view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.recorder() && settings.recorder()->hasFocus(); }));
    save("keyboard-settings-narrow");
}

TEST_F(ShortcutSettingsScreenshots, CopyTheWholeListReadBackByAnotherProgram)
{
    settings.copyButton()->click();
    EXPECT_EQ(test::xclip({QStringLiteral("-o")}).toStdString(), shortcuts.bindings().referenceText());
}

TEST_F(ShortcutSettingsScreenshots, TheReferenceSheet)
{
    QWidget window;
    window.resize(900, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    KeyReferenceSheet sheet(QString::fromStdString(shortcuts.bindings().referenceText()), &window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(sheet, QStringLiteral("keyboard-reference")).isEmpty());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace corvane
