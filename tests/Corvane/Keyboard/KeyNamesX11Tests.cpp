// Keys typed into a real X server under three keyboard layouts name the same bindings, and the shortcut
// settings' key recorder records them. Each case starts its own Xvfb, sets the layout with setxkbmap, opens
// the probe window (KeyNamesProbe) on it and types with xdotool
// (tests/Corvane/X11LayoutServer.h).

#include "tests/Corvane/Keyboard/X11LayoutServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct LayoutCase {
    const char *layout;
    // xdotool key specifications for: Ctrl+C, Ctrl+Shift with the period key, Alt+F5, Super+U, Delete,
    // Insert, Backspace, keypad Enter (the same physical keys in every layout).
    std::vector<std::string> keys;
};

// What every layout must give for those keys.
const std::vector<std::string> expectedNames{"c command",     ". command shift", "f5 option", "u control",
                                             "deleteforward", "insert",          "delete",    "return"};

using test::LayoutServer;

class KeyNamesX11Test : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyNamesX11Test, TheSameKeysNameTheSameBindingsInEveryLayout)
{
    LayoutServer server;
    server.start(GetParam().layout, QStringLiteral(CORVANE_KEY_NAMES_PROBE), {});
    if (!server.ready())
        return;
    EXPECT_EQ(server.type(GetParam().keys, expectedNames.size()), expectedNames);
    EXPECT_TRUE(server.closeProbe());
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyNamesX11Test,
                         ::testing::Values(LayoutCase{"us",
                                                      {"ctrl+c", "ctrl+shift+period", "alt+F5", "super+u",
                                                       "Delete", "Insert", "BackSpace", "KP_Enter"}},
                                           LayoutCase{"de",
                                                      {"ctrl+c", "ctrl+shift+period", "alt+F5", "super+u",
                                                       "Delete", "Insert", "BackSpace", "KP_Enter"}},
                                           LayoutCase{"ru",
                                                      {"ctrl+Cyrillic_es", "ctrl+shift+Cyrillic_yu", "alt+F5",
                                                       "super+Cyrillic_ghe", "Delete", "Insert", "BackSpace",
                                                       "KP_Enter"}}),
                         [](const auto &info) { return std::string(info.param.layout); });

// Keys typed into the key recorder of the shortcut settings, each with what the recorder reports.
struct RecorderCase {
    const char *layout;
    std::vector<std::pair<std::string, std::string>> keys;
};

// What every layout records for these keys (the same physical keys in each).
const std::vector<std::pair<std::string, std::string>> recordedEverywhere{
    {"shift+F5", "record f5 shift"},
    {"ctrl+F12", "record f12 command"},
    {"super+shift+F1", "record f1 control shift"},
    {"shift+a", "record a shift"},
    {"ctrl+shift+period", "record . command shift"},
    {"Return", "record return"},
    {"KP_Enter", "record return"},
    {"Tab", "record tab"},
    {"shift+Tab", "record tab shift"},
    {"space", "record space"},
    {"BackSpace", "record delete"},
    {"Delete", "record deleteforward"},
    {"Insert", "record insert"},
    {"Home", "record home"},
    {"End", "record end"},
    {"Prior", "record pageup"},
    {"Next", "record pagedown"},
    {"alt+Left", "record left option"},
    {"Right", "record right"},
    {"Up", "record up"},
    {"Down", "record down"},
    {"Escape", "cancel"},
    {"ctrl+alt+shift+Escape", "cancel"},
    {"F13", "cancel"},
};

RecorderCase recorderCase(const char *layout, std::vector<std::pair<std::string, std::string>> own)
{
    RecorderCase result{layout, recordedEverywhere};
    result.keys.insert(result.keys.end(), own.begin(), own.end());
    return result;
}

class ShortcutRecorderX11Test : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(ShortcutRecorderX11Test, RecordsTheKeysAsTyped)
{
    LayoutServer server;
    server.start(GetParam().layout, QStringLiteral(CORVANE_KEY_NAMES_PROBE), {QStringLiteral("--recorder")});
    if (!server.ready())
        return;
    std::vector<std::string> keys;
    std::vector<std::string> expected;
    for (const auto &[key, line] : GetParam().keys) {
        keys.push_back(key);
        expected.push_back(line);
    }
    EXPECT_EQ(server.type(keys, expected.size()), expected);
    EXPECT_TRUE(server.closeProbe());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortcutRecorderX11Test,
                         ::testing::Values(recorderCase("us", {{"shift+z", "record z shift"}}),
                                           // The German y and z swap places; ö is a key of its own.
                                           recorderCase("de", {{"shift+z", "record z shift"},
                                                               {"ctrl+odiaeresis", "record ö command"}})),
                         [](const auto &info) { return std::string(info.param.layout); });

} // namespace
} // namespace corvane
