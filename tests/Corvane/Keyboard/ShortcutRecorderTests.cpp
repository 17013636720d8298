// The key recorder: what each key press records, and that it keeps every key and the focus to itself inside
// a dialog with a default button, a shortcut and another field.

#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace corvane {
namespace {

using Kind = ShortcutRecorder::Outcome::Kind;
using M = KeyModifier;

// Rows fill these members by position, so a member added anywhere but at the end shifts the value
// of the ones after it in the whole table.
struct PressCase {
    const char *name;
    // An int rather than Qt::Key, because two rows pass bare numbers (0x3000 and 0xA0), which
    // would not convert to the enum.
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *text; // what the press types
    ShortcutRecorder::Outcome expected;
};

// Leaving out the modifiers expects none at all. The keypadFlagIgnored row depends on that: it
// sends Qt::KeypadModifier with 5 and expects a bare "5".
ShortcutRecorder::Outcome records(std::string key, KeyModifiers modifiers = {})
{
    return {Kind::record, KeyBinding{std::move(key), modifiers}};
}
// Neither a cancel nor a wait carries a key, hence the empty second member.
const ShortcutRecorder::Outcome cancels{Kind::cancel, {}};
// Kept apart from a cancel because a modifier pressed alone may be the start of a combination:
// Shift goes down before the A of Shift+A.
const ShortcutRecorder::Outcome waits{Kind::keepWaiting, {}};

class ShortcutRecorderPressTest : public testing::TestWithParam<PressCase> {};

TEST_P(ShortcutRecorderPressTest, RecordsOrCancels)
{
    const PressCase &row = GetParam();
    const QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf8(row.text));
    // Called on the class with an event that is not delivered to a widget, so the rows need no
    // window, focus or event loop.
    EXPECT_EQ(ShortcutRecorder::recordedKey(press), row.expected);
}

// Qt's Control, Alt and Meta are expected as command, option and control, so Ctrl+comma records
// "," with command. The name comes from the key, not from the typed text: Shift+A types "A" but
// records "a" with shift. Several Qt keys fold together or change name: Enter on the keypad
// records "return", Backtab records "tab" with shift, Backspace records "delete" and Delete
// "deleteforward". F12 is recorded while F13 cancels, as do the two space characters that are not
// the plain one.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutRecorderPressTest,
    testing::Values(
        PressCase{"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", cancels},
        PressCase{"escapeWithModifiers", Qt::Key_Escape,
                  Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "\x1b", cancels},
        PressCase{"shiftF5", Qt::Key_F5, Qt::ShiftModifier, "", records("f5", {M::shift})},
        PressCase{"f12WithEveryModifier", Qt::Key_F12,
                  Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier, "",
                  records("f12", {M::command, M::option, M::control, M::shift})},
        PressCase{"shiftA", Qt::Key_A, Qt::ShiftModifier, "A", records("a", {M::shift})},
        PressCase{"commandComma", Qt::Key_Comma, Qt::ControlModifier, ",", records(",", {M::command})},
        PressCase{"plainLetter", Qt::Key_Q, Qt::NoModifier, "q", records("q")},
        PressCase{"keypadFlagIgnored", Qt::Key_5, Qt::KeypadModifier, "5", records("5")},
        PressCase{"return", Qt::Key_Return, Qt::NoModifier, "\r", records("return")},
        PressCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", records("return")},
        PressCase{"tab", Qt::Key_Tab, Qt::NoModifier, "\t", records("tab")},
        PressCase{"shiftTab", Qt::Key_Backtab, Qt::ShiftModifier, "", records("tab", {M::shift})},
        PressCase{"space", Qt::Key_Space, Qt::ControlModifier, " ", records("space", {M::command})},
        PressCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", records("delete")},
        PressCase{"forwardDelete", Qt::Key_Delete, Qt::ShiftModifier, "\x7f",
                  records("deleteforward", {M::shift})},
        PressCase{"insert", Qt::Key_Insert, Qt::NoModifier, "", records("insert")},
        PressCase{"home", Qt::Key_Home, Qt::NoModifier, "", records("home")},
        PressCase{"end", Qt::Key_End, Qt::NoModifier, "", records("end")},
        PressCase{"pageUp", Qt::Key_PageUp, Qt::NoModifier, "", records("pageup")},
        PressCase{"pageDown", Qt::Key_PageDown, Qt::NoModifier, "", records("pagedown")},
        PressCase{"left", Qt::Key_Left, Qt::AltModifier, "", records("left", {M::option})},
        PressCase{"right", Qt::Key_Right, Qt::NoModifier, "", records("right")},
        PressCase{"up", Qt::Key_Up, Qt::NoModifier, "", records("up")},
        PressCase{"down", Qt::Key_Down, Qt::ControlModifier, "", records("down", {M::command})},
        PressCase{"shiftAloneWaits", Qt::Key_Shift, Qt::ShiftModifier, "", waits},
        PressCase{"controlAloneWaits", Qt::Key_Control, Qt::ControlModifier, "", waits},
        PressCase{"altGrAloneWaits", Qt::Key_AltGr, Qt::NoModifier, "", waits},
        PressCase{"f13", Qt::Key_F13, Qt::NoModifier, "", cancels},
        PressCase{"keyOfNoCharacter", Qt::Key_unknown, Qt::NoModifier, "", cancels},
        PressCase{"ideographicSpace", 0x3000, Qt::NoModifier, "\u3000", cancels},
        PressCase{"noBreakSpace", 0xA0, Qt::NoModifier, "\u00a0", cancels}),
    [](const auto &info) { return std::string(info.param.name); });

// A dialog with a default button, a Ctrl+Q shortcut, another field and the recorder, which has the focus.
class ShortcutRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The layout hands the widgets added to it to the dialog as children, so the dialog
        // deletes them and the raw pointers below need no cleanup.
        auto *column = new QVBoxLayout(&dialog);
        field = new QLineEdit;
        column->addWidget(field);
        recorder = new ShortcutRecorder;
        column->addWidget(recorder);
        auto *ok = new QPushButton(QStringLiteral("OK"));
        // A Return that slipped past the recorder would press this button, which accepts and hides
        // the dialog.
        ok->setDefault(true);
        column->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto *quit = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), &dialog);
        QObject::connect(quit, &QShortcut::activated, [this] { ++shortcutsFired; });
        // The optional is stored as it comes, so a call without a binding would show up as an
        // empty entry instead of being lost.
        recorder->setActions([this](std::optional<KeyBinding> binding) { accepted.push_back(binding); },
                             [this] { ++cancels; });
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus exists only in the active window, so activation is awaited first, then
        // the focus. Nothing here gives the recorder the focus; it has to take it. A failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->hasFocus(); }));
    }

    // Declared before the dialog so that it is built first and destroyed last: Qt widgets need an
    // application object around them.
    test::TestApplication application;
    QDialog dialog;
    QLineEdit *field = nullptr;
    ShortcutRecorder *recorder = nullptr;
    std::vector<std::optional<KeyBinding>> accepted;
    int cancels = 0;
    int shortcutsFired = 0;
};

TEST_F(ShortcutRecorderTest, KeepsEveryKeyToItself)
{
    // The same recorder takes four presses in a row, as recording a key does not close it. Each
    // press has a rival use in the dialog: Tab moves the focus, Return presses OK, Ctrl+Q fires
    // the shortcut and Escape rejects the dialog.
    QTest::keyClick(recorder, Qt::Key_Tab);
    QTest::keyClick(recorder, Qt::Key_Return);
    QTest::keyClick(recorder, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(accepted, (std::vector<std::optional<KeyBinding>>{
                            KeyBinding{"tab", {}}, KeyBinding{"return", {}}, KeyBinding{"q", {M::command}}}));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(shortcutsFired, 0);
    EXPECT_TRUE(dialog.isVisible());
    // Accepting would make the result 1. Rejecting leaves 0 as well, so it is the visibility check
    // above that rules out Escape having closed the dialog.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(recorder->hasFocus());
}

TEST_F(ShortcutRecorderTest, TakesTheFocusBackAndTheModifierKeyAloneIsNoPress)
{
    // Moves the focus away as a click on the field would. The wait that follows allows the
    // recorder to take it back later, from the event loop.
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->hasFocus(); }));
    // Shift goes down on its own, as on a real keyboard. If that counted as a press, there would
    // be a second entry in `accepted` or a cancel besides the single Shift+A.
    QTest::keyPress(recorder, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(recorder, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(recorder, Qt::Key_Shift);
    EXPECT_EQ(accepted, (std::vector<std::optional<KeyBinding>>{KeyBinding{"a", {M::shift}}}));
    EXPECT_EQ(cancels, 0);
}

TEST_F(ShortcutRecorderTest, AnActionNotSetIsSkipped)
{
    // Replaces both actions of the fixture with empty ones. Escape then takes the cancel path and
    // F5 the record path, and counters still at zero show that the earlier actions are gone.
    recorder->setActions({}, {});
    QTest::keyClick(recorder, Qt::Key_Escape);
    QTest::keyClick(recorder, Qt::Key_F5);
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
} // namespace corvane
