// Real key presses in the main window under three keyboard layouts: the keys the key-down monitor serves
// run their commands from a pane (checked by the clipboard, read back with xclip, and by the marks), and the
// pane's own keys move the cursor and search as the user types. Each case starts its own Xvfb with the
// layout and the application's main window (MainWindowKeysProbe) in a home of its own.

#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Keyboard/X11LayoutServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

struct KeysCase {
    const char *name;
    const char *layout;
    const char *preset;
    // xdotool's names of the keys that carry A, C, I and the letter that starts one name, and that name.
    const char *a;
    const char *c;
    const char *i;
    const char *letter;
    const char *found;
};

class MainWindowKeysX11Test : public testing::TestWithParam<KeysCase> {
protected:
    void SetUp() override
    {
        for (const char *name : {"alpha.txt", "beta.txt", "gamma.txt", "report.txt", "дом.txt"})
            test::writeFile(folder() / name, "x");
        for (int i = 0; i < 30; ++i)
            test::writeFile(folder() / ("e" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"),
                            "x");
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
            if (test::runningUnderCi())
                GTEST_FAIL() << "xclip is missing";
            GTEST_SKIP() << "xclip is missing";
        }
        server.start(GetParam().layout, QStringLiteral(CORVANE_MAIN_WINDOW_KEYS_PROBE),
                     {QStringLiteral("--preset"), QString::fromLatin1(GetParam().preset)});
    }

    std::filesystem::path folder() const { return home.home() / "keys"; }

    // Presses `keys`, then waits until the focused pane's state holds `fields` (whole fields, separated by
    // spaces); the state last seen.
    std::string after(const std::vector<std::string> &keys, std::string fields)
    {
        EXPECT_TRUE(server.press(keys));
        while (fields.ends_with(' '))
            fields.pop_back();
        std::string state;
        test::eventually(
            [&] {
                state = server.ask("state");
                return (" " + state + " ").find(" " + fields + " ") != std::string::npos;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
        return state;
    }

    // The clipboard's content of type `type`, waiting for it to become `expected`.
    std::string clipboard(const char *type, const std::string &expected)
    {
        std::string content;
        test::eventually(
            [&] {
                content =
                    server
                        .output(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                          QString::fromLatin1(type)})
                        .value_or("(nothing)");
                while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
                    content.pop_back();
                return content == expected;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
        return content;
    }

    test::AppHome home;
    test::LayoutServer server;
};

TEST_P(MainWindowKeysX11Test, PaneKeysMoveAndSearchAndTheMonitorRunsBoundCommands)
{
    if (!server.ready())
        return;
    const KeysCase &row = GetParam();
    const std::string all = "35";
    EXPECT_EQ(after({"Down", "Down"}, "cursor=e00.txt marks=0 search="), "cursor=e00.txt marks=0 search=");
    EXPECT_EQ(after({"Next"}, "cursor=e20.txt marks=0 search="), "cursor=e20.txt marks=0 search=");
    EXPECT_EQ(after({"End"}, "cursor=дом.txt marks=0 search="), "cursor=дом.txt marks=0 search=");
    EXPECT_EQ(after({"Prior", "Home"}, "cursor=alpha.txt marks=0 search="),
              "cursor=alpha.txt marks=0 search=");

    const std::string found = row.found;
    const std::string letter = found.substr(0, found.starts_with("д") ? 2 : 1);
    const std::string searching = "cursor=" + found + " marks=0 search=" + letter;
    EXPECT_EQ(after({row.letter}, searching), searching);
    const std::string stopped = "cursor=" + found + " marks=0 search=";
    EXPECT_EQ(after({"Escape"}, stopped), stopped);

    // Ctrl+Shift+C copies the names, Ctrl+C the files.
    EXPECT_TRUE(server.press({std::string("ctrl+shift+") + row.c}));
    EXPECT_EQ(clipboard("UTF8_STRING", found), found);
    EXPECT_TRUE(server.press({std::string("ctrl+") + row.c}));
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString((folder() / found).string())).toEncoded().toStdString();
    EXPECT_EQ(clipboard("text/uri-list", url), url);

    if (std::string_view(row.preset) == "macOS") {
        // Ctrl+I marks the entry and moves down.
        const std::string marked = "cursor=beta.txt marks=1 search=";
        EXPECT_EQ(after({"Home", std::string("ctrl+") + row.i}, marked), marked);
    } else {
        // Super belongs to the desktop: Super+A marks nothing.
        EXPECT_EQ(after({std::string("super+") + row.a}, stopped), stopped);
    }
    // Ctrl+A marks everything, Ctrl+Shift+A nothing.
    const std::string everything = "marks=" + all + " ";
    const std::string state = after({std::string("ctrl+") + row.a}, everything);
    EXPECT_NE(state.find(everything), std::string::npos) << state;
    const std::string nothing = "marks=0 ";
    const std::string cleared = after({std::string("ctrl+shift+") + row.a}, nothing);
    EXPECT_NE(cleared.find(nothing), std::string::npos) << cleared;
    EXPECT_TRUE(server.closeProbe());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MainWindowKeysX11Test,
    testing::Values(KeysCase{"usTotalCommander", "us", "totalCommander", "a", "c", "i", "g", "gamma.txt"},
                    KeysCase{"usMacOS", "us", "macOS", "a", "c", "i", "r", "report.txt"},
                    KeysCase{"deTotalCommander", "de", "totalCommander", "a", "c", "i", "r", "report.txt"},
                    KeysCase{"deMacOS", "de", "macOS", "a", "c", "i", "g", "gamma.txt"},
                    KeysCase{"ruTotalCommander", "ru", "totalCommander", "Cyrillic_ef", "Cyrillic_es",
                             "Cyrillic_sha", "Cyrillic_de", "дом.txt"},
                    KeysCase{"ruMacOS", "ru", "macOS", "Cyrillic_ef", "Cyrillic_es", "Cyrillic_sha",
                             "Cyrillic_de", "дом.txt"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
