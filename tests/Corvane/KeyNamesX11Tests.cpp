// Keys typed into a real X server under three keyboard layouts name the same bindings, and the shortcut
// settings' key recorder records them. Each case starts its own Xvfb, sets the layout with setxkbmap, opens
// the probe window (KeyNamesProbe) on it and types with xdotool, which presses the physical key that carries
// the given symbol in the layout.
//
// Debian 12's Xvfb (21.1.7) accepts the keymap that setxkbmap sends but goes on with its old one, and it
// ignores core-protocol changes of keys that are already mapped. So each server also starts with the layout:
// it gets a private copy of the XKB data (links) in which the default "us" symbols are the layout's, and the
// test checks that the server's map is the layout's before it types.
//
// Xvfb resets itself when its last client leaves, and connections made during the reset are refused; the
// server runs with -noreset because setxkbmap's and the test's own connections come and go.

#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <filesystem>
#include <memory>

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

std::string readLine(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return "(nothing within 10 s)";
    }
    return process.readLine().trimmed().toStdString();
}

struct XkbContextFree {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
struct XcbDisconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

// The first two levels of the first layout of each key code, as the core protocol's keyboard map has them.
std::vector<xcb_keysym_t> coreMap(xkb_keymap *keymap, xkb_keycode_t first, xkb_keycode_t last)
{
    std::vector<xcb_keysym_t> symbols;
    for (xkb_keycode_t code = first; code <= last; ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t *found = nullptr;
            const int count = keymap ? xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &found) : 0;
            symbols.push_back(count > 0 ? found[0] : XKB_KEY_NoSymbol);
        }
    }
    return symbols;
}

// Why the server's keyboard map is not `layout`'s as xkbcommon compiles it, or nothing when it is.
std::optional<std::string> layoutDifference(const QString &display, const char *layout)
{
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return "cannot connect to the X server";
    const std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", layout, nullptr, nullptr};
    const std::unique_ptr<xkb_keymap, XkbKeymapFree> wanted(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!wanted)
        return std::string("cannot compile the layout ") + layout;
    if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, nullptr, nullptr))
        return "the X server has no XKB";
    const std::unique_ptr<xkb_keymap, XkbKeymapFree> current(xkb_x11_keymap_new_from_device(
        context.get(), connection.get(), xkb_x11_get_core_keyboard_device_id(connection.get()),
        XKB_KEYMAP_COMPILE_NO_FLAGS));
    const xcb_setup_t *setup = xcb_get_setup(connection.get());
    if (coreMap(current.get(), setup->min_keycode, setup->max_keycode) !=
        coreMap(wanted.get(), setup->min_keycode, setup->max_keycode))
        return std::string("the X server's keyboard map is not ") + layout;
    return std::nullopt;
}

// A copy of the system's XKB data, made of links, whose "us" symbols are `layout`'s.
std::filesystem::path xkbDataWithDefault(const std::filesystem::path &folder, const std::string &layout)
{
    namespace fs = std::filesystem;
    const fs::path system = "/usr/share/X11/xkb";
    const fs::path copy = folder / "xkb";
    fs::create_directories(copy / "symbols");
    for (const auto &entry : fs::directory_iterator(system)) {
        if (entry.path().filename() != "symbols")
            fs::create_symlink(entry.path(), copy / entry.path().filename());
    }
    for (const auto &entry : fs::directory_iterator(system / "symbols")) {
        if (entry.path().filename() != "us")
            fs::create_symlink(entry.path(), copy / "symbols" / entry.path().filename());
    }
    fs::create_symlink(system / "symbols" / layout, copy / "symbols" / "us");
    return copy;
}

// An Xvfb of its own whose keyboard is `layout`, with the probe window open on it (with `probeArguments`).
class LayoutServer {
public:
    // Skips or fails the test (per CI) when a tool is missing; check with ready() after making one.
    void start(const char *layout, const QStringList &probeArguments)
    {
        for (const char *tool : {"Xvfb", "setxkbmap", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                if (test::runningUnderCi())
                    GTEST_FAIL() << tool << " is missing (packages xvfb, x11-xkb-utils, xdotool)";
                GTEST_SKIP() << tool << " is missing";
            }
        }
        const auto xkbData = xkbDataWithDefault(folder_.path(), layout);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-xkbdir"), QString::fromStdString(xkbData.string()),
                       QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-noreset"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(server_.waitForStarted(10000));
        const std::string displayNumber = readLine(server_);
        ASSERT_FALSE(displayNumber.empty());
        ASSERT_TRUE(std::all_of(displayNumber.begin(), displayNumber.end(), ::isdigit)) << displayNumber;
        const QString display = QStringLiteral(":") + QString::fromStdString(displayNumber);

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display);
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ASSERT_TRUE(run(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}));
        const auto layoutProblem = layoutDifference(display, layout);
        ASSERT_EQ(layoutProblem, std::nullopt) << *layoutProblem;

        probe_.setProcessEnvironment(environment_);
        probe_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe_.start(QStringLiteral(CORVANE_KEY_NAMES_PROBE), probeArguments);
        ASSERT_TRUE(probe_.waitForStarted(10000));
        const std::string ready = readLine(probe_);
        ASSERT_TRUE(ready.starts_with("ready ")) << ready;
        window_ = QString::fromStdString(ready.substr(6));
        ready_ = true;
    }

    ~LayoutServer()
    {
        if (probe_.state() != QProcess::NotRunning) {
            probe_.closeWriteChannel();
            if (!probe_.waitForFinished(10000))
                probe_.kill();
        }
        server_.terminate();
        server_.waitForFinished(10000);
    }

    bool ready() const { return ready_; }

    // Types `keys` (xdotool key specifications) into the probe window; then the probe's next `count` lines.
    std::vector<std::string> type(const std::vector<std::string> &keys, std::size_t count)
    {
        QStringList typing{QStringLiteral("windowfocus"), QStringLiteral("--sync"),  window_,
                           QStringLiteral("key"),         QStringLiteral("--delay"), QStringLiteral("30")};
        for (const std::string &key : keys)
            typing << QString::fromStdString(key);
        EXPECT_TRUE(run(QStringLiteral("xdotool"), typing));
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < count; ++i)
            lines.push_back(readLine(probe_));
        return lines;
    }

    // Ends the probe once it has read everything; whether it ended by itself.
    bool closeProbe()
    {
        probe_.closeWriteChannel();
        return probe_.waitForFinished(10000);
    }

private:
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    const test::TempFolder folder_;
    QProcess server_;
    QProcess probe_;
    QProcessEnvironment environment_;
    QString window_;
    bool ready_ = false;
};

class KeyNamesX11Test : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyNamesX11Test, TheSameKeysNameTheSameBindingsInEveryLayout)
{
    LayoutServer server;
    server.start(GetParam().layout, {});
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
    server.start(GetParam().layout, {QStringLiteral("--recorder")});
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
