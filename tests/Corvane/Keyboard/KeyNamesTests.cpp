/*
 * Checks both directions of the key naming: a Qt key event turned into a character with modifiers,
 * and a named binding turned into a QKeySequence. Each direction has its own row struct, fixture
 * and table, and a single test body that runs once per row. The tables rely on one modifier
 * mapping, Ctrl for command, Alt for option and Meta for control, so a change to it has to be made
 * in both.
 */
#include "Corvane/Keyboard/KeyNames.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace corvane {
namespace {

using M = KeyModifier;

// A key event as the offscreen platform delivers it (no X keyboard map): the character comes from key().
struct PressCase {
    // Becomes the suffix of the generated test's name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char *name;
    int key;
    Qt::KeyboardModifiers flags;
    // Empty when the event must name no key, as for Control pressed alone or F13.
    std::optional<KeyPress> expected;
};

class KeyNamesPressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(KeyNamesPressTest, AnEventBecomesACharacterAndModifiers)
{
    const auto &row = GetParam();
    // No text is passed, so the result can rest only on the key code and the flags. Qt::Key_C has
    // the code of the capital letter, yet its row expects U'c': letters come out in lower case
    // whether or not Shift is held.
    const QKeyEvent event(QEvent::KeyPress, row.key, row.flags);
    EXPECT_EQ(KeyNames::keyPress(event), row.expected);
}

// Backtab must yield Tab with shift even if the event lacks the Shift flag, while the keypad and
// group switch flags leave no trace in the result. Return and keypad Enter share 0x000D.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNamesPressTest,
    ::testing::Values(
        PressCase{"ctrlIsCommand", Qt::Key_C, Qt::ControlModifier, KeyPress{U'c', {M::command}}},
        PressCase{"altIsOption", Qt::Key_F5, Qt::AltModifier, KeyPress{0xF708, {M::option}}},
        PressCase{"metaIsControl", Qt::Key_U, Qt::MetaModifier, KeyPress{U'u', {M::control}}},
        PressCase{"allFour", Qt::Key_K,
                  Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier,
                  KeyPress{U'k', {M::command, M::option, M::control, M::shift}}},
        PressCase{"keypadAndAltGrIgnored", Qt::Key_Plus, Qt::KeypadModifier | Qt::GroupSwitchModifier,
                  KeyPress{U'+', {}}},
        PressCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, KeyPress{0x007F, {}}},
        PressCase{"delete", Qt::Key_Delete, Qt::ShiftModifier, KeyPress{0xF728, {M::shift}}},
        PressCase{"insert", Qt::Key_Insert, Qt::NoModifier, KeyPress{0xF727, {}}},
        PressCase{"return", Qt::Key_Return, Qt::ControlModifier, KeyPress{0x000D, {M::command}}},
        PressCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, KeyPress{0x000D, {}}},
        PressCase{"backtabIsShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, KeyPress{0x0009, {M::shift}}},
        PressCase{"backtabWithoutShiftFlag", Qt::Key_Backtab, Qt::NoModifier, KeyPress{0x0009, {M::shift}}},
        PressCase{"space", Qt::Key_Space, Qt::NoModifier, KeyPress{0x0020, {}}},
        PressCase{"escape", Qt::Key_Escape, Qt::NoModifier, KeyPress{0x001B, {}}},
        PressCase{"f12", Qt::Key_F12, Qt::NoModifier, KeyPress{0xF70F, {}}},
        PressCase{"pageDown", Qt::Key_PageDown, Qt::NoModifier, KeyPress{0xF72D, {}}},
        PressCase{"arrowUp", Qt::Key_Up, Qt::ControlModifier, KeyPress{0xF700, {M::command}}},
        PressCase{"period", Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier,
                  KeyPress{U'.', {M::command, M::shift}}},
        PressCase{"upperCaseLetterKey", Qt::Key_Adiaeresis, Qt::NoModifier, KeyPress{U'ä', {}}},
        PressCase{"modifierKeyAlone", Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        PressCase{"f13NamesNothing", Qt::Key_F13, Qt::NoModifier, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct SequenceCase {
    const char *name;
    KeyBinding binding;
    // Empty when the binding's key name is unknown.
    const char *sequence; // in portable text
};

class KeyNamesSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeyNamesSequenceTest, ABindingBecomesTheQtKeySequenceThatPressesIt)
{
    // Portable text does not vary with platform or language, as native text would. Converting to
    // std::string makes the comparison with the row's C string one of contents, not of pointers.
    EXPECT_EQ(KeyNames::keySequence(GetParam().binding).toString(QKeySequence::PortableText).toStdString(),
              GetParam().sequence);
}

// The key name "delete" stands for Backspace, and "deleteforward" for Del. The order in which
// modifiers are listed has no effect: shift before command still gives "Ctrl+Shift+.".
INSTANTIATE_TEST_SUITE_P(
    Bindings, KeyNamesSequenceTest,
    ::testing::Values(SequenceCase{"commandIsCtrl", {"c", {M::command}}, "Ctrl+C"},
                      SequenceCase{"shiftCommandPeriod", {".", {M::shift, M::command}}, "Ctrl+Shift+."},
                      SequenceCase{"optionF5", {"f5", {M::option}}, "Alt+F5"},
                      SequenceCase{"controlIsMeta", {"u", {M::control}}, "Meta+U"},
                      SequenceCase{"backwardsDelete", {"delete", {M::command}}, "Ctrl+Backspace"},
                      SequenceCase{"forwardDelete", {"deleteforward", {}}, "Del"},
                      SequenceCase{"insert", {"insert", {}}, "Ins"},
                      SequenceCase{"controlReturn", {"return", {M::control}}, "Meta+Return"},
                      SequenceCase{"backslash", {"\\", {M::command}}, "Ctrl+\\"},
                      SequenceCase{"pageUp", {"pageup", {}}, "PgUp"},
                      SequenceCase{"namesReadInAnyCaseAsMenusDo", {"F5", {M::command}}, "Ctrl+F5"},
                      SequenceCase{"unknownName", {"hyper", {}}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
