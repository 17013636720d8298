// The key-down monitor over a real application model, with a plain window standing in for the main window:
// which keys name a command where, and what happens to a key event when a command runs and when none does.
// Keys are delivered as the window system delivers them (to the window, with the shortcut override first),
// so a shortcut in the window competes for them as a menu's would.

#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Shared/WindowRequests.h"

#include "Corvane/Keyboard/CommandMenuItem.h"
#include "Corvane/Keyboard/KeyMonitor.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

// A focusable widget that notes every key press and shortcut override that reaches it, but for the modifier
// keys' own (QTest presses them before the key, as a keyboard does).
class KeyRecorder : public QWidget {
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

    struct Seen {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool isAutoRepeat;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> seen;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            static constexpr int modifierKeys[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta};
            if (std::find(std::begin(modifierKeys), std::end(modifierKeys), key->key()) ==
                std::end(modifierKeys))
                seen.push_back(
                    {event->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
        }
        return QWidget::event(event);
    }
};

class KeyMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        model.shortcuts().setPreferences(&model.preferences());
        auto *layout = new QVBoxLayout(&window);
        recorder = new KeyRecorder;
        lineEdit = new QLineEdit;
        combo = new QComboBox;
        spinBox = new QSpinBox;
        for (QWidget *widget : {static_cast<QWidget *>(recorder), static_cast<QWidget *>(lineEdit),
                                static_cast<QWidget *>(combo), static_cast<QWidget *>(spinBox)})
            layout->addWidget(widget);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        model.requests().setMainWindow(&window);
        model.installKeyMonitor();
        recorder->setFocus();
    }

    KeyMonitor &monitor() const { return *model.keyMonitor(); }

    // What a press of `key` in the focused widget of `where` names.
    std::optional<AppCommand> commandFor(QWidget &where, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                         const QString &text = {})
    {
        QWidget *focused = where.window()->focusWidget();
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return monitor().commandForKeyDown(focused ? *focused : where, event);
    }

    // Presses and releases `key` in the main window as the window system does.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    QWidget window;
    KeyRecorder *recorder = nullptr;
    QLineEdit *lineEdit = nullptr;
    QComboBox *combo = nullptr;
    QSpinBox *spinBox = nullptr;
};

TEST_F(KeyMonitorTest, IsInstalledOnce)
{
    KeyMonitor *first = model.keyMonitor();
    ASSERT_NE(first, nullptr);
    model.installKeyMonitor();
    EXPECT_EQ(model.keyMonitor(), first);
}

// Where the key is pressed and what the test sets up first.
enum class Situation {
    inThePane,
    inAnotherWindow,
    withASheetOpen,
    withASheetOnAnotherWindow,
    inALineEdit,
    inAnEditableComboBox,
    inAFixedComboBox,
    inASpinBox,
    inAWidgetWithEditActions,
    insideAWidgetWithEditActions,
    functionKeysOff,
    macOSPreset,
};

struct RouteCase {
    const char *name;
    Situation situation;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<AppCommand> command;
};

class KeyMonitorRouteTest : public KeyMonitorTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(KeyMonitorRouteTest, NamesACommandOnlyWhereTheKeyBelongsToIt)
{
    const RouteCase &row = GetParam();
    QWidget other;
    QDialog sheet(&window);
    QDialog otherSheet(&other);
    QWidget *where = recorder;
    // A plain F11 inserts the path, so that a plain function key names a command of the monitor.
    model.shortcuts().setBinding(KeyBinding{"f11", {}}, AppCommand::insertPath);
    switch (row.situation) {
    case Situation::inThePane:
        break;
    case Situation::inAnotherWindow:
        other.show();
        where = &other;
        break;
    case Situation::withASheetOpen:
        sheet.open();
        break;
    case Situation::withASheetOnAnotherWindow:
        other.show();
        otherSheet.open();
        break;
    case Situation::inALineEdit:
        lineEdit->setFocus();
        break;
    case Situation::inAnEditableComboBox:
        combo->setEditable(true);
        combo->setFocus();
        break;
    case Situation::inAFixedComboBox:
        combo->setFocus();
        break;
    case Situation::inASpinBox:
        spinBox->setFocus();
        break;
    case Situation::inAWidgetWithEditActions:
        recorder->setProperty(standardEditActionsProperty, true);
        break;
    case Situation::insideAWidgetWithEditActions:
        window.setProperty(standardEditActionsProperty, true);
        break;
    case Situation::functionKeysOff:
        model.preferences().browsing().setUsesFunctionKeys(false);
        break;
    case Situation::macOSPreset:
        model.shortcuts().setBindings(BindingSet(BindingSet::Preset::macOS));
        break;
    }
    EXPECT_EQ(commandFor(*where, row.key, row.modifiers), row.command);
}

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto meta = Qt::MetaModifier;
constexpr auto alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    Rules, KeyMonitorRouteTest,
    testing::Values(
        RouteCase{"CtrlCInThePaneCopies", Situation::inThePane, Qt::Key_C, ctrl, AppCommand::clipboardCopy},
        RouteCase{"CtrlShiftCCopiesNames", Situation::inThePane, Qt::Key_C, ctrl | shift,
                  AppCommand::copyNames},
        RouteCase{"SuperANamesNothing", Situation::inThePane, Qt::Key_A, meta, std::nullopt},
        RouteCase{"AltF6IsTheAlternateUnpack", Situation::inThePane, Qt::Key_F6, alt, AppCommand::unpack},
        RouteCase{"ShiftF6IsTheAlternateRename", Situation::inThePane, Qt::Key_F6, shift, AppCommand::rename},
        RouteCase{"APlainFunctionKeyCounts", Situation::inThePane, Qt::Key_F11, none, AppCommand::insertPath},
        RouteCase{"KeypadEnterIsReturn", Situation::inThePane, Qt::Key_Enter, ctrl, AppCommand::insertName},
        RouteCase{"MenuKeysAreLeftToTheMenus", Situation::inThePane, Qt::Key_U, ctrl, std::nullopt},
        RouteCase{"PlainLettersNever", Situation::inThePane, Qt::Key_C, none, std::nullopt},
        RouteCase{"ShiftAloneIsPlain", Situation::inThePane, Qt::Key_A, shift, std::nullopt},
        RouteCase{"PlainDeleteIsLeftToThePane", Situation::inThePane, Qt::Key_Delete, none, std::nullopt},
        RouteCase{"PlainFunctionKeysWhileTheyAreOff", Situation::functionKeysOff, Qt::Key_F11, none,
                  std::nullopt},
        RouteCase{"FunctionKeysWithModifiersWhileTheyAreOff", Situation::functionKeysOff, Qt::Key_F6, alt,
                  AppCommand::unpack},
        RouteCase{"AnotherWindow", Situation::inAnotherWindow, Qt::Key_C, ctrl, std::nullopt},
        RouteCase{"ASheetOnTheMainWindow", Situation::withASheetOpen, Qt::Key_C, ctrl, std::nullopt},
        RouteCase{"ASheetOnAnotherWindowDoesNotMatter", Situation::withASheetOnAnotherWindow, Qt::Key_C, ctrl,
                  AppCommand::clipboardCopy},
        RouteCase{"ALineEdit", Situation::inALineEdit, Qt::Key_Y, ctrl, std::nullopt},
        RouteCase{"AnEditableComboBox", Situation::inAnEditableComboBox, Qt::Key_Y, ctrl, std::nullopt},
        RouteCase{"AFixedComboBox", Situation::inAFixedComboBox, Qt::Key_Y, ctrl, AppCommand::preview},
        RouteCase{"ASpinBox", Situation::inASpinBox, Qt::Key_F6, alt, std::nullopt},
        RouteCase{"CtrlCInAWidgetWithEditActions", Situation::inAWidgetWithEditActions, Qt::Key_C, ctrl,
                  std::nullopt},
        RouteCase{"CtrlShiftAInsideAWidgetWithEditActions", Situation::insideAWidgetWithEditActions,
                  Qt::Key_A, ctrl | shift, std::nullopt},
        RouteCase{"OtherKeysInAWidgetWithEditActions", Situation::inAWidgetWithEditActions, Qt::Key_Y, ctrl,
                  AppCommand::preview},
        RouteCase{"MacOSHasNoAlternates", Situation::macOSPreset, Qt::Key_F6, alt, std::nullopt},
        RouteCase{"MacOSMarksWithCtrlI", Situation::macOSPreset, Qt::Key_I, ctrl,
                  AppCommand::markAndMoveDown}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyMonitorTest, AKeyThatRunsACommandReachesNoWidgetAndNoShortcut)
{
    // A window shortcut on the same key, as a menu item would have.
    QAction shortcut(&window);
    shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    window.addAction(&shortcut);
    int shortcutFired = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&] { ++shortcutFired; });

    type(Qt::Key_D, Qt::ControlModifier); // the "Go to" list, a key with a shift twin
    EXPECT_TRUE(model.requests().hotlistRequest());
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_TRUE(recorder->seen.empty());

    // A held key repeats the command.
    model.requests().setHotlistRequest(false);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(recorder, &repeat);
    EXPECT_TRUE(model.requests().hotlistRequest());
    EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(KeyMonitorTest, AKeyThatNamesNothingGoesOnUnchanged)
{
    QAction shortcut(&window);
    shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    window.addAction(&shortcut);
    int shortcutFired = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&] { ++shortcutFired; });

    type(Qt::Key_Q, Qt::ShiftModifier);
    ASSERT_FALSE(recorder->seen.empty());
    const KeyRecorder::Seen pressed = recorder->seen.back();
    EXPECT_EQ(pressed.type, QEvent::KeyPress);
    EXPECT_EQ(pressed.key, Qt::Key_Q);
    EXPECT_EQ(pressed.modifiers, Qt::ShiftModifier);
    EXPECT_EQ(pressed.text.toLower(), QStringLiteral("q"));

    type(Qt::Key_U, Qt::ControlModifier); // a key the menus serve
    EXPECT_EQ(shortcutFired, 1);

    recorder->seen.clear();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(recorder, &repeat);
    // A key sent to a widget is offered to the shortcuts first, as the window system's keys are.
    const KeyRecorder::Seen offered{QEvent::ShortcutOverride, Qt::Key_Down, Qt::NoModifier, QString(), true};
    const KeyRecorder::Seen repeated{QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true};
    EXPECT_EQ(recorder->seen, (std::vector{offered, repeated}));

    // In a text field the key is the field's, and with a sheet open the sheet's.
    lineEdit->setFocus();
    type(Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(model.requests().hotlistRequest());
}

TEST_F(KeyMonitorTest, NothingIsRoutedOnceTheMainWindowHasGone)
{
    auto gone = std::make_unique<QWidget>();
    auto *inside = new KeyRecorder;
    inside->setParent(gone.get());
    gone->show();
    inside->setFocus();
    model.requests().setMainWindow(gone.get());
    EXPECT_EQ(commandFor(*inside, Qt::Key_D, Qt::ControlModifier), AppCommand::hotlist);
    gone.reset();
    EXPECT_EQ(commandFor(*recorder, Qt::Key_D, Qt::ControlModifier), std::nullopt);
}

TEST(CommandMenuItemTest, RunsItsCommandWhileTheModelLivesAndHasNoKeyOfItsOwn)
{
    test::AppHome home;
    test::TestApplication application;
    auto model = std::make_unique<AppModel>();
    CommandMenuItem item(QStringLiteral("Go to…"), AppCommand::hotlist, model->commands());
    EXPECT_EQ(item.text(), QStringLiteral("Go to…"));
    EXPECT_EQ(item.command(), AppCommand::hotlist);
    EXPECT_TRUE(item.shortcut().isEmpty());
    item.trigger();
    EXPECT_TRUE(model->requests().hotlistRequest());
    model.reset();
    item.trigger(); // nothing to run it on, and no crash
}

} // namespace
} // namespace corvane
