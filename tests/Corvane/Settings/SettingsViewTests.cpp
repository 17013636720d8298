// The settings window offscreen: its tabs and what a fresh settings file shows in them, the steppers'
// bounds, each control written through to the settings file, pickers over values they do not offer, the
// statistics switch and the emitter, and the appearance picker.

#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "Corvane/Settings/SettingsForms.h"
#include "tests/Corvane/Settings/SettingsTestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

using Value = UserDefaults::Value;

// Each test gets a new fixture, so changes one test makes to the settings, the models or the
// window do not carry over to the next.
class SettingsViewTest : public test::SettingsTest {};

// Collects the titles in tab order, so one comparison covers their number, wording and order.
QStringList tabTitles(const QTabWidget &tabs)
{
    QStringList titles;
    for (int index = 0; index < tabs.count(); ++index)
        titles.append(tabs.tabText(index));
    return titles;
}

QStringList switchTitles(const QList<QCheckBox *> &switches)
{
    QStringList titles;
    for (const QCheckBox *box : switches)
        titles.append(box->text());
    return titles;
}

TEST_F(SettingsViewTest, AFreshSettingsFileShowsTheRegisteredDefaults)
{
    SettingsView &window = view();
    EXPECT_EQ(window.size(), QSize(720, 440));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.isWindow());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(tabTitles(*window.tabs()), (QStringList{"Transfers", "Browser", "Keyboard", "Appearance",
                                                      "Buttons", "Privacy", "Diagnostics", "Updates"}));
    // The index is added to the failure text, so a missing icon can be traced to its tab.
    for (int index = 0; index < window.tabs()->count(); ++index)
        EXPECT_FALSE(window.tabs()->tabIcon(index).isNull()) << index;
    EXPECT_EQ(window.tabs()->currentWidget(), window.transfersTab());

    EXPECT_EQ(window.transfersTab()->globalStepper()->value(), 4);
    EXPECT_EQ(window.transfersTab()->perServerStepper()->value(), 2);
    EXPECT_EQ(window.transfersTab()->conflictPicker()->currentText(), "Ask");

    const QList<QCheckBox *> &switches = window.browserTab()->switches();
    EXPECT_EQ(
        switchTitles(switches),
        (QStringList{"Show hidden files in new tabs", "Refresh a folder on this computer when it changes",
                     "Show the size of folders on this computer", "Use the function keys F3 to F8",
                     "Typing in a listing searches anywhere in the name",
                     "Show the extension in a column of its own",
                     "Show the permissions in a column of their own", "Show progress on the launcher icon",
                     "Notify me when a job finishes"}));
    // These states line up by position with the titles above: the second (refresh a folder), the
    // fourth (function keys) and the eighth (launcher progress) start on, the rest off.
    QList<bool> checked;
    for (const QCheckBox *box : switches)
        checked.append(box->isChecked());
    EXPECT_EQ(checked, (QList<bool>{false, true, false, true, false, false, false, true, false}));

    QAbstractButton *selected = window.appearanceTab()->picker()->checkedButton();
    // A button group with nothing checked returns null, so this must stop the test before the text
    // is read.
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(), "Auto");
    EXPECT_FALSE(window.privacyTab()->statisticsSwitch()->isChecked());
    EXPECT_EQ(window.privacyTab()->historyPicker()->currentText(), "7 days");

    // The keyboard tab opens as new: no filter, nothing recording, no warning.
    EXPECT_TRUE(window.keyboardTab()->filterField()->text().isEmpty());
    EXPECT_FALSE(window.keyboardTab()->recording());
    EXPECT_FALSE(window.keyboardTab()->warning());
}

TEST_F(SettingsViewTest, EscapeClosesTheWindowUnlessAFieldOrTheKeyRecorderTakesIt)
{
    // Escape is sent twice, first to the key recorder and then to the tab bar. Only the second may
    // close the window, which shows that the recorder keeps the key for itself.
    SettingsView &window = view();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.tabs()->setCurrentWidget(window.keyboardTab());
    window.keyboardTab()->startRecording(AppCommand::sendTo);
    // The recorder widget may appear only after events have run, and the key press below needs a
    // real widget to go to, so a timeout ends the test here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.keyboardTab()->recorder() != nullptr; }));
    QTest::keyClick(window.keyboardTab()->recorder(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape ends the recording only";

    // The recording has ended and the tab bar has no use for Escape, so the key travels up to the
    // window.
    QTest::keyClick(window.tabs()->tabBar(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// The global stepper is put on each of its bounds and pushed one step further, and the value has
// to stay: 8 after a step up, 1 after a step down. The preference and the settings file are read
// as well, so a bound that held only on screen would not pass.
TEST_F(SettingsViewTest, StepperBoundsHold)
{
    QSpinBox *global = view().transfersTab()->globalStepper();
    global->setValue(8);
    global->stepUp();
    EXPECT_EQ(global->value(), 8);
    EXPECT_EQ(preferences.globalTransfers(), 8);
    global->setValue(1);
    global->stepDown();
    EXPECT_EQ(global->value(), 1);
    EXPECT_EQ(store.fileValue("concurrency.global"), Value(1));

    QSpinBox *perServer = view().transfersTab()->perServerStepper();
    EXPECT_EQ(perServer->minimum(), 1);
    EXPECT_EQ(perServer->maximum(), 8);
    // The window starts with 2 per server, so one step up stores 3.
    perServer->stepUp();
    EXPECT_EQ(store.fileValue("concurrency.perEndpoint"), Value(3));
}

// One change a user makes in the window, and what the settings file holds for it afterwards.
struct ControlCase {
    // Used as the test's name suffix, so it must be unique among the cases and made of letters and
    // digits only.
    const char *name;
    // Acts on the controls as a user would and does not write to the store itself, so the stored
    // value can only come from the window.
    std::function<void(SettingsView &)> change;
    const char *key;
    // The value after one change from a fresh store, so it depends on the default the control
    // starts with.
    Value stored;
};

// An update server is set (a file nobody reads here), so that the automatic-check switch can be turned.
class SettingsControlTest : public test::SettingsTest, public testing::WithParamInterface<ControlCase> {
protected:
    // The base fixture's models already exist when this body runs, but the window does not: view()
    // builds it on first use, so it opens with the feed address already stored.
    SettingsControlTest() { store.defaults.setText("updates.feedURL", "file:///nonexistent/feed.json"); }
};

// Every case runs on a fixture of its own, so its change starts from the defaults and not from
// what an earlier case stored.
TEST_P(SettingsControlTest, TheChangeIsInTheSettingsFile)
{
    GetParam().change(view());
    EXPECT_EQ(store.fileValue(GetParam().key), GetParam().stored);
}

// Setting the index from code does not make Qt emit activated, which it keeps for a user's choice,
// so the signal is emitted by hand. A title the picker lacks gives index -1; the assertion then
// leaves only this helper, and the calling test goes on with its failure recorded.
void choose(QComboBox *picker, const QString &title)
{
    const int index = picker->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// The search goes through all descendants of the window, so a switch is found whichever tab is in
// front. A click flips the current state, so what ends up stored is the opposite of what the
// switch showed. A title without a match is reported as a failure, so a reworded label cannot pass
// unnoticed.
void toggle(SettingsView &view, const QString &title)
{
    for (QCheckBox *box : view.findChildren<QCheckBox *>())
        if (box->text() == title)
            return box->click();
    ADD_FAILURE() << "no switch " << title.toStdString();
}

// The numbers follow from the defaults: the global stepper goes from 4 to 5, the per-server one
// from 2 to 1. Switches that start on, such as the function keys, are expected as false, the
// others as true. Pickers store a value and not their title, so "Do not keep them" is held as 0
// days.
INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsControlTest,
    testing::Values(
        ControlCase{"GlobalStepper", [](SettingsView &v) { v.transfersTab()->globalStepper()->stepUp(); },
                    "concurrency.global", 5},
        ControlCase{"PerServerStepper",
                    [](SettingsView &v) { v.transfersTab()->perServerStepper()->stepDown(); },
                    "concurrency.perEndpoint", 1},
        ControlCase{"ConflictPicker",
                    [](SettingsView &v) { choose(v.transfersTab()->conflictPicker(), "Replace if newer"); },
                    "conflict.default", "replaceIfNewer"},
        ControlCase{"HiddenFiles", [](SettingsView &v) { toggle(v, "Show hidden files in new tabs"); },
                    "browser.hidden", true},
        ControlCase{"WatchFolders",
                    [](SettingsView &v) { toggle(v, "Refresh a folder on this computer when it changes"); },
                    "browser.watchFolders", false},
        ControlCase{"MeasureFolders",
                    [](SettingsView &v) { toggle(v, "Show the size of folders on this computer"); },
                    "browser.measureLocalFolders", true},
        ControlCase{"FunctionKeys", [](SettingsView &v) { toggle(v, "Use the function keys F3 to F8"); },
                    "keyboard.functionKeys", false},
        ControlCase{"SearchAnywhere",
                    [](SettingsView &v) { toggle(v, "Typing in a listing searches anywhere in the name"); },
                    "browser.searchAnywhere", true},
        ControlCase{"ExtensionColumn",
                    [](SettingsView &v) { toggle(v, "Show the extension in a column of its own"); },
                    "browser.extensionColumn", true},
        ControlCase{"AttributesColumn",
                    [](SettingsView &v) { toggle(v, "Show the permissions in a column of their own"); },
                    "browser.attributesColumn", true},
        ControlCase{"DockProgress", [](SettingsView &v) { toggle(v, "Show progress on the launcher icon"); },
                    "dock.progress", false},
        ControlCase{"NotifyOnFinish", [](SettingsView &v) { toggle(v, "Notify me when a job finishes"); },
                    "notify.jobFinish", true},
        ControlCase{"Statistics", [](SettingsView &v) { toggle(v, "Send anonymous usage statistics"); },
                    "privacy.analytics", true},
        ControlCase{"HistoryDoNotKeep",
                    [](SettingsView &v) { choose(v.privacyTab()->historyPicker(), "Do not keep them"); },
                    "privacy.historyDays", 0},
        ControlCase{"History30Days",
                    [](SettingsView &v) { choose(v.privacyTab()->historyPicker(), "30 days"); },
                    "privacy.historyDays", 30},
        ControlCase{"BetaVersions", [](SettingsView &v) { toggle(v, "Include beta versions"); },
                    "updates.receivesBetas", true},
        ControlCase{"AutomaticChecks", [](SettingsView &v) { toggle(v, "Check for updates automatically"); },
                    "updates.checksAutomatically", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, APickerShowsNoEntryForAValueItDoesNotOfferAndLeavesItStored)
{
    // Stored before the window is built, so the picker meets a value outside its list while it is
    // being set up. Index -1 is Qt's state for no selection, and the file must still hold 14,
    // which shows that building the window writes nothing back.
    preferences.setCompletedHistoryDays(14);
    SettingsView &window = view();
    EXPECT_EQ(window.privacyTab()->historyPicker()->currentIndex(), -1);
    EXPECT_EQ(store.fileValue("privacy.historyDays"), Value(14));

    choose(window.privacyTab()->historyPicker(), "7 days");
    EXPECT_EQ(store.fileValue("privacy.historyDays"), Value(7));
}

TEST_F(SettingsViewTest, ControlsFollowTheStore)
{
    // The window is built before the preferences change, so the controls have to react to the
    // store; reading it once at construction would leave them on the defaults.
    SettingsView &window = view();
    preferences.setGlobalTransfers(6);
    preferences.browsing().setShowsHiddenFiles(true);
    preferences.setCompletedHistoryDays(30);
    preferences.setDefaultConflictPolicy(ConflictPolicy::keepBoth);
    EXPECT_EQ(window.transfersTab()->globalStepper()->value(), 6);
    // The hidden-files switch comes first in the list, so front() is the one changed above.
    EXPECT_TRUE(window.browserTab()->switches().front()->isChecked());
    EXPECT_EQ(window.privacyTab()->historyPicker()->currentText(), "30 days");
    EXPECT_EQ(window.transfersTab()->conflictPicker()->currentText(), "Keep both");
}

// The emitter is set behind the window's back before each click, so that only a call from the switch can
// give it the value the click stands for.
TEST_F(SettingsViewTest, TheStatisticsSwitchTellsTheEmitterOfChangesOnly)
{
    // The emitter is on while the stored choice is still off. If opening the window or visiting a
    // tab passed the stored choice on, the emitter would turn off and the check below would catch
    // it.
    analytics.setEnabled(true);
    SettingsView &window = view();
    window.show();
    for (int index = 0; index < window.tabs()->count(); ++index)
        window.tabs()->setCurrentIndex(index);
    window.tabs()->setCurrentWidget(window.privacyTab());
    EXPECT_TRUE(analytics.isEnabled()) << "showing the tab hands nothing over";

    // The switch is off here, so the click stands for on; with the emitter forced off beforehand,
    // finding it on proves that the click reached it.
    analytics.setEnabled(false);
    window.privacyTab()->statisticsSwitch()->click();
    EXPECT_TRUE(analytics.isEnabled());
    EXPECT_TRUE(preferences.analyticsOptIn());

    // The same in the other direction: the emitter is already on, and the click that turns the
    // switch off has to turn it off too.
    analytics.setEnabled(true);
    window.privacyTab()->statisticsSwitch()->click();
    EXPECT_FALSE(analytics.isEnabled());
    EXPECT_FALSE(preferences.analyticsOptIn());

    // A change of the store from elsewhere moves the switch without handing anything over.
    preferences.setAnalyticsOptIn(true);
    EXPECT_TRUE(window.privacyTab()->statisticsSwitch()->isChecked());
    // The last click left the emitter off. It stays off although the switch now shows on, because
    // this change did not come from a click.
    EXPECT_FALSE(analytics.isEnabled());
}

TEST_F(SettingsViewTest, ChoosingDarkChangesTheApplicationAtOnce)
{
    SettingsView &window = view();
    window.show();
    QButtonGroup *picker = window.appearanceTab()->picker();
    // The group's button ids are the numeric values of the Appearance enum, so the two have to
    // stay in step.
    picker->button(static_cast<int>(Preferences::Appearance::dark))->click();
    EXPECT_EQ(preferences.appearance(), Preferences::Appearance::dark);
    // Lightness runs from 0 to 255. Asking for less than 100 in dark and more than 150 in light
    // tells the two palettes apart without fixing exact colours.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_EQ(store.fileValue("appearance.mode"), Value("dark"));

    picker->button(static_cast<int>(Preferences::Appearance::light))->click();
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    EXPECT_EQ(picker->checkedButton()->text(), "Light");

    // Back to the palette the process started with, for the tests that follow.
    picker->button(static_cast<int>(Preferences::Appearance::automatic))->click();
    // The stored word is "auto", which differs from the enumerator's name, automatic.
    EXPECT_EQ(store.fileValue("appearance.mode"), Value("auto"));
}

} // namespace
} // namespace corvane
