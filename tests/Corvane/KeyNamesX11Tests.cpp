// Keys typed into a real X server under three keyboard layouts name the same bindings. Each case starts its
// own Xvfb, sets the layout with setxkbmap, opens the probe window (KeyNamesProbe) on it and types with
// xdotool, which presses the physical key that carries the given symbol in the layout.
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

class KeyNamesX11Test : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyNamesX11Test, TheSameKeysNameTheSameBindingsInEveryLayout)
{
    for (const char *tool : {"Xvfb", "setxkbmap", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (test::runningUnderCi())
                GTEST_FAIL() << tool << " is missing (packages xvfb, x11-xkb-utils, xdotool)";
            GTEST_SKIP() << tool << " is missing";
        }
    }

    const test::TempFolder folder;
    const auto xkbData = xkbDataWithDefault(folder.path(), GetParam().layout);
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-xkbdir"), QString::fromStdString(xkbData.string()),
                  QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-noreset"),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    const std::string displayNumber = readLine(server);
    ASSERT_FALSE(displayNumber.empty());
    ASSERT_TRUE(std::all_of(displayNumber.begin(), displayNumber.end(), ::isdigit)) << displayNumber;
    const QString display = QStringLiteral(":") + QString::fromStdString(displayNumber);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const auto run = [&](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    ASSERT_TRUE(run(QStringLiteral("setxkbmap"), {QString::fromLatin1(GetParam().layout)}));
    const auto layoutProblem = layoutDifference(display, GetParam().layout);
    ASSERT_EQ(layoutProblem, std::nullopt) << *layoutProblem;

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(CORVANE_KEY_NAMES_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted(10000));
    const std::string ready = readLine(probe);
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;

    QStringList typing{
        QStringLiteral("windowfocus"), QStringLiteral("--sync"),  QString::fromStdString(ready.substr(6)),
        QStringLiteral("key"),         QStringLiteral("--delay"), QStringLiteral("30")};
    for (const std::string &key : GetParam().keys)
        typing << QString::fromStdString(key);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), typing));

    std::vector<std::string> names;
    for (std::size_t i = 0; i < expectedNames.size(); ++i)
        names.push_back(readLine(probe));
    EXPECT_EQ(names, expectedNames);
    probe.closeWriteChannel();
    EXPECT_TRUE(probe.waitForFinished(10000));
    server.terminate();
    server.waitForFinished(10000);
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

} // namespace
} // namespace corvane
