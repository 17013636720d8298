/*
 * Checks how the key bindings are loaded from and saved to the user defaults, which command a key
 * runs and which key a menu item shows. The fixture keeps the defaults in a temporary folder.
 * Stored values have to be in place before a ShortcutsModel is built, because it loads them on
 * construction. Changes made through the model are read back from the same defaults, once by a
 * second model. Where function keys matter, a Preferences object is attached to the model, which
 * then follows its switch.
 */
#include "Corvane/Keyboard/ShortcutsModel.h"

#include "Corvane/Preferences/Preferences.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;
using Preset = BindingSet::Preset;
using Value = UserDefaults::Value;

class ShortcutsModelTest : public ::testing::Test {
protected:
    // Stores the text as binary data, the form the model reads overrides in. The size is passed
    // along because a string_view need not end in a null character.
    void storeOverrides(std::string_view text)
    {
        defaults.setData(ShortcutKeys::overrides,
                         QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }

    std::optional<std::string> storedOverrides() const
    {
        // Keeps "nothing stored" (nullopt) apart from an empty set of overrides, which is the text
        // "{}".
        const auto data = defaults.data(ShortcutKeys::overrides);
        return data ? std::optional(data->toStdString()) : std::nullopt;
    }

    // The order of these three members matters: the folder exists before the variable points into
    // it, and the variable is set before the defaults are opened.
    test::TempFolder folder;
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    UserDefaults defaults;
};

// What the two stored keys hold, and the bindings the model loads from them.
struct LoadCase {
    const char *name;
    // Holds any JSON value, so that a row can store one of the wrong type, such as the number 1.
    // With nullopt the key is left unset.
    std::optional<Value> preset;
    std::optional<Value> overrides; // a text here is stored as data
    BindingSet expected;
};

class ShortcutsModelLoadTest : public ShortcutsModelTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ShortcutsModelLoadTest, LoadsWhatItCanReadAndNothingElse)
{
    const auto &row = GetParam();
    if (row.preset)
        defaults.set(ShortcutKeys::preset, *row.preset);
    // Text goes in as data, the proper form. Other values, such as the array of the last row, are
    // stored unchanged to show that the wrong kind is ignored.
    if (row.overrides && row.overrides->is_string())
        storeOverrides(row.overrides->get<std::string>());
    else if (row.overrides)
        defaults.set(ShortcutKeys::overrides, *row.overrides);
    ShortcutsModel model(defaults);
    EXPECT_EQ(model.bindings(), row.expected);
    EXPECT_EQ(model.preferences(), nullptr);
}

// The layout's name must match in case: "macos" falls back to Total Commander. An unknown command
// is dropped alone, so "copyAll" goes and "pack" stays. An unknown modifier costs the whole set:
// with "super" under copy, the valid unbinding of pack is not loaded either. A null stands for an
// unbound command.
INSTANTIATE_TEST_SUITE_P(
    Stored, ShortcutsModelLoadTest,
    ::testing::Values(
        LoadCase{"nothingStored", std::nullopt, std::nullopt, BindingSet(Preset::totalCommander)},
        LoadCase{"macOS", Value("macOS"), std::nullopt, BindingSet(Preset::macOS)},
        LoadCase{"presetInOtherCase", Value("macos"), std::nullopt, BindingSet(Preset::totalCommander)},
        LoadCase{"presetNotText", Value(1), std::nullopt, BindingSet(Preset::totalCommander)},
        LoadCase{"overrides", Value("macOS"), Value(R"({"copy":{"key":"f5","modifiers":[]},"view":null})"),
                 BindingSet(Preset::macOS, {{C::copy, KeyBinding{"f5", {}}}, {C::view, std::nullopt}})},
        LoadCase{"unknownCommandDropped", std::nullopt, Value(R"({"copyAll":null,"pack":null})"),
                 BindingSet(Preset::totalCommander, {{C::pack, std::nullopt}})},
        LoadCase{"badModifierLoadsNone", std::nullopt,
                 Value(R"({"pack":null,"copy":{"key":"c","modifiers":["super"]}})"),
                 BindingSet(Preset::totalCommander)},
        LoadCase{"overridesNotData", std::nullopt, Value::array({1}), BindingSet(Preset::totalCommander)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShortcutsModelTest, AnUnreadableStoredValueIsKeptAsideByTheFirstSave)
{
    // The JSON is well formed, but "super" is no modifier the model accepts, so the value cannot
    // be loaded.
    const std::string unreadable = R"({"copy":{"key":"c","modifiers":["super"]}})";
    storeOverrides(unreadable);
    ShortcutsModel model(defaults);
    EXPECT_EQ(storedOverrides(), unreadable) << "loading leaves the value alone";
    // The first save would overwrite the value that could not be read, so the model copies it to
    // the second key. The new overrides hold pack alone.
    model.setBinding(KeyBinding{"k", {M::command}}, C::pack);
    EXPECT_EQ(defaults.data(ShortcutKeys::unreadableOverrides), QByteArray::fromStdString(unreadable));
    EXPECT_EQ(storedOverrides(), R"({"pack":{"key":"k","modifiers":["command"]}})");

    // Later saves leave the kept value as it is.
    defaults.remove(ShortcutKeys::unreadableOverrides);
    // The kept copy was removed just above, so a second attempt to set it aside would make it
    // reappear.
    model.resetOverrides();
    EXPECT_EQ(defaults.storedValue(ShortcutKeys::unreadableOverrides), std::nullopt);
}

TEST_F(ShortcutsModelTest, ChangesSignalAndTheOperationsSave)
{
    ShortcutsModel model(defaults);
    QSignalSpy changes(&model, &ShortcutsModel::bindingsChanged);

    // A fresh model over empty defaults already holds this layout, so the call changes nothing.
    model.setBindings(BindingSet(Preset::totalCommander));
    EXPECT_EQ(changes.count(), 0) << "an equal value tells no one";
    model.setBindings(BindingSet(Preset::macOS));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(defaults.storedValue(ShortcutKeys::preset), std::nullopt) << "the plain setter does not save";

    // This save also writes the layout that setBindings changed without saving, so "macOS" is
    // stored from here on.
    model.setBinding(std::nullopt, C::view);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(defaults.text(ShortcutKeys::preset), "macOS");
    EXPECT_EQ(storedOverrides(), R"({"view":null})") << "an unbound command is saved as null";

    model.resetOverrides();
    EXPECT_EQ(changes.count(), 3);
    // Removing the stored overrides makes the next save visible: "{}" can only have been written
    // by the second reset.
    defaults.remove(ShortcutKeys::overrides);
    model.resetOverrides();
    EXPECT_EQ(changes.count(), 3) << "nothing to drop: no signal, but the save still happens";
    EXPECT_EQ(storedOverrides(), "{}");
    EXPECT_EQ(defaults.text(ShortcutKeys::preset), "macOS");
    // Alt+F5 is what the layout gives pack already, so neither an override nor a signal results.
    model.setBinding(KeyBinding{"f5", {M::option}}, C::pack);
    EXPECT_EQ(changes.count(), 3) << "binding a command to its default changes nothing";

    // The slash is saved in escaped form, as "\/". JSON reads both forms as the same character,
    // and the second model confirms it by loading equal bindings.
    model.setBinding(KeyBinding{"/", {M::command}}, C::back);
    ShortcutsModel reloaded(defaults);
    EXPECT_EQ(reloaded.bindings(), model.bindings());
    EXPECT_EQ(storedOverrides(), R"({"back":{"key":"\/","modifiers":["command"]}})");
}

TEST_F(ShortcutsModelTest, PlainKeysNameNothingWhileFunctionKeysAreOff)
{
    ShortcutsModel model(defaults);
    EXPECT_EQ(model.command("deleteforward", {}), C::remove)
        << "no settings attached: function keys count as on";
    EXPECT_EQ(model.command("c", {M::command, M::shift}), C::copyNames);
    EXPECT_EQ(model.command("f5", {}), std::nullopt) << "copy's key is its menu item's";

    Preferences preferences(defaults);
    // Set up before the attachment so that it catches both signals, the one for attaching and the
    // one for the switch.
    QSignalSpy attached(&model, &ShortcutsModel::preferencesChanged);
    model.setPreferences(&preferences);
    preferences.browsing().setUsesFunctionKeys(false);
    EXPECT_EQ(attached.count(), 2) << "attaching and the switch both signal";
    // The same key named C::remove above. With function keys off, a press without modifiers is no
    // longer looked up, while with Shift it still finds its command.
    EXPECT_EQ(model.command("deleteforward", {}), std::nullopt);
    EXPECT_EQ(model.command("f6", {M::shift}), C::rename) << "a key with modifiers is still looked up";
    EXPECT_EQ(model.command("deleteforward", {M::shift}), C::deletePermanently);
}

struct EquivalentCase {
    const char *name;
    // Laid over the Total Commander layout; an empty set tests the layout's own keys.
    BindingSet::Overrides overrides;
    AppCommand command;
    bool functionKeys;
    // With nullopt the menu item shows no key.
    std::optional<KeyEquivalent> expected;
};

class ShortcutsModelKeyEquivalentTest : public ShortcutsModelTest,
                                        public ::testing::WithParamInterface<EquivalentCase> {};

TEST_P(ShortcutsModelKeyEquivalentTest, MenuItemsShowTheKeysTheMonitorLeavesThem)
{
    const auto &row = GetParam();
    ShortcutsModel model(defaults);
    // Replaces the bindings without saving them, so a row's overrides stay in this model.
    model.setBindings(BindingSet(Preset::totalCommander, row.overrides));
    Preferences preferences(defaults);
    // Switched before the preferences are attached, so the model has to read the current setting
    // and cannot rely on being told of a change.
    preferences.browsing().setUsesFunctionKeys(row.functionKeys);
    model.setPreferences(&preferences);
    EXPECT_EQ(model.keyEquivalent(row.command), row.expected);
}

// Copy sits on plain F5 and loses its menu key when function keys are off; pack has a modifier and
// keeps it. A plain letter or plain Space gives the menu nothing even with function keys on. The
// override for switchPane has a modifier, as refresh's key does, and still gives nothing, so that
// command is excluded whatever its key.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShortcutsModelKeyEquivalentTest,
    ::testing::Values(EquivalentCase{"plainFunctionKey", {}, C::copy, true, 0xF708},
                      EquivalentCase{"plainFunctionKeyWhileOff", {}, C::copy, false, std::nullopt},
                      EquivalentCase{"functionKeyWithModifierWhileOff", {}, C::pack, false, 0xF708},
                      EquivalentCase{"letterWithModifier", {}, C::refresh, true, U'r'},
                      EquivalentCase{"monitorRouted", {}, C::clipboardCopy, true, std::nullopt},
                      EquivalentCase{"switchPaneNever",
                                     {{C::switchPane, KeyBinding{"k", {M::command}}}},
                                     C::switchPane,
                                     true,
                                     std::nullopt},
                      EquivalentCase{
                          "plainLetter", {{C::view, KeyBinding{"v", {}}}}, C::view, true, std::nullopt},
                      EquivalentCase{"plainNamedKey", {}, C::showKeyReference, true, 0xF704},
                      EquivalentCase{"plainSpaceIsNoFunctionKey", {}, C::markItem, true, std::nullopt},
                      EquivalentCase{"unbound", {}, C::sendTo, true, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
