// The settings window on a real X server: every tab in the light appearance, and three in the dark one,
// with a few lines in the diagnostic log and the suggested styling rules.

#include "Corvane/Settings/DiagnosticsTab.h"
#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Styling/StylingSettings.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Settings/SettingsTestSupport.h"
#include "tests/support/Screenshot.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace corvane {
namespace {

class SettingsViewScreenshots : public test::SettingsTest {
protected:
    void SetUp() override
    {
        // Icons and log lines are set up before view() is called for the first time, since that
        // call builds the window over the models as they then stand.
        IconTheme::install();
        diagnostics.record("session", "connected to ‹redacted› as ‹redacted› over SFTP");
        diagnostics.record("network", "the network went away; 2 items wait for it");
        diagnostics.record("power", "sleep: paused 3 queues");
        diagnostics.record("queue", "restored 1 job with 4 items");
        view().appearanceTab();
        view().show();
        view().activateWindow();
        // A failed wait here is fatal, so gtest skips the test body and no picture is taken of a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    }

    void TearDown() override { preferences.setAppearance(Preferences::Appearance::automatic); }

    // The tab is switched first and given time to settle, so the picture shows the new page. An
    // empty result from saveScreenshot counts as a failure, but not a fatal one, so the remaining
    // tabs are still tried.
    void save(int tab, const QString &name)
    {
        view().tabs()->setCurrentIndex(tab);
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(view(), name).isEmpty());
    }
};

// Indexed by tab position, so the order must follow the window's tabs. The light loop runs to the
// window's own tab count, so each tab needs a name here.
const char *const tabNames[] = {"transfers", "browser", "keyboard",    "appearance",
                                "buttons",   "privacy", "diagnostics", "updates"};

TEST_F(SettingsViewScreenshots, EveryTabLightAndSomeDark)
{
    // Clicked once before both loops, so the light and the dark pictures start from the same
    // styling rules.
    view().appearanceTab()->stylingEditor()->suggestedButton()->click();
    preferences.setAppearance(Preferences::Appearance::light);
    for (int tab = 0; tab < view().tabs()->count(); ++tab)
        save(tab, QStringLiteral("settings-light-%1").arg(QLatin1String(tabNames[tab])));

    preferences.setAppearance(Preferences::Appearance::dark);
    // By position these are browser, appearance, buttons, diagnostics and updates; tab 1, for
    // example, is saved as settings-dark-browser.
    for (int tab : {1, 3, 4, 6, 7})
        save(tab, QStringLiteral("settings-dark-%1").arg(QLatin1String(tabNames[tab])));
}

TEST_F(SettingsViewScreenshots, AnEmptyLog)
{
    preferences.setAppearance(Preferences::Appearance::light);
    view().diagnosticsTab()->clearButton()->click();
    // The log is emptied off the GUI thread, so the picture has to wait until the model's list is
    // empty too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics.entries().empty(); }));
    save(6, QStringLiteral("settings-light-diagnostics-empty"));
}

} // namespace
} // namespace corvane
