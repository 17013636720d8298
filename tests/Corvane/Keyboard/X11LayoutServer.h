#pragma once

// A private Xvfb whose keyboard has a given layout, with a probe program's window open on it, for the tests
// that type real keys with xdotool. xdotool presses the physical key that carries the given symbol in the
// layout.
//
// Debian 12's Xvfb (21.1.7) accepts the keymap that setxkbmap sends but goes on with its old one, and it
// ignores core-protocol changes of keys that are already mapped. So each server also starts with the layout:
// it gets a private copy of the XKB data (links) in which the default "us" symbols are the layout's, and the
// server's map is checked to be the layout's before anything is typed.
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

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

// The next line the process prints, without its line break.
inline std::string readLine(QProcess &process)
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
inline std::vector<xcb_keysym_t> coreMap(xkb_keymap *keymap, xkb_keycode_t first, xkb_keycode_t last)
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
inline std::optional<std::string> layoutDifference(const QString &display, const char *layout)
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
inline std::filesystem::path xkbDataWithDefault(const std::filesystem::path &folder,
                                                const std::string &layout)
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
    // Skips or fails the test (per CI) when a tool is missing; check with ready() after making one. The
    // probe `program` must print "ready <window id>" once its window shows.
    void start(const char *layout, const QString &program, const QStringList &probeArguments)
    {
        for (const char *tool : {"Xvfb", "setxkbmap", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                if (runningUnderCi())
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
        probe_.start(program, probeArguments);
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
        EXPECT_TRUE(press(keys));
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < count; ++i)
            lines.push_back(readLine(probe_));
        return lines;
    }

    // Types `keys` into the probe window; whether xdotool did.
    bool press(const std::vector<std::string> &keys)
    {
        QStringList typing{QStringLiteral("windowfocus"), QStringLiteral("--sync"),  window_,
                           QStringLiteral("key"),         QStringLiteral("--delay"), QStringLiteral("30")};
        for (const std::string &key : keys)
            typing << QString::fromStdString(key);
        return run(QStringLiteral("xdotool"), typing);
    }

    // Sends `line` to the probe and reads its answer line.
    std::string ask(const std::string &line)
    {
        probe_.write(QByteArray::fromStdString(line + "\n"));
        return readLine(probe_);
    }

    // Runs `program` on the server; its standard output, or none when it failed.
    std::optional<std::string> output(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput().toStdString();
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

    const TempFolder folder_;
    QProcess server_;
    QProcess probe_;
    QProcessEnvironment environment_;
    QString window_;
    bool ready_ = false;
};

} // namespace corvane::test
