// Real drags on a real X server: each test starts its own Xvfb, opens the application's two panes on it
// (PaneDropProbe: "from" on the left, "to" on the right) and, where it needs one, a program that drags file
// contents (DropSourceProbe), and drags with xdotool as a person would with the mouse. Screenshots of the
// drags are written to the screenshot folder.

#include "tests/support/Eventually.h"
#include "tests/support/ScreenshotFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

fs::path besideTheTest(const char *program)
{
    return fs::read_symlink("/proc/self/exe").parent_path() / program;
}

void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned modeOf(const fs::path &path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Waits up to 20 seconds for `condition`.
template <typename Condition> bool eventually(Condition condition)
{
    return test::eventually(condition, std::chrono::seconds(20), std::chrono::milliseconds(50));
}

// A process whose output is read line by line. Lines of different kinds may come in either order; those of
// one kind keep theirs.
class Lines {
public:
    explicit Lines(QProcess &process) : process_(process) {}

    // Takes the first line not taken yet that begins with `prefix`; empty after 20 seconds without one.
    std::string next(const std::string &prefix)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const auto found = std::find_if(unread_.begin(), unread_.end(), [&](const std::string &line) {
                return line.starts_with(prefix);
            });
            if (found != unread_.end()) {
                const std::string line = *found;
                unread_.erase(found);
                return line;
            }
            if (clock.elapsed() > 20000)
                return {};
            if (!process_.canReadLine())
                process_.waitForReadyRead(500);
            while (process_.canReadLine())
                unread_.push_back(process_.readLine().trimmed().toStdString());
        }
    }

    // Forgets the lines that begin with `prefix` that have come so far.
    void discard(const std::string &prefix)
    {
        while (process_.canReadLine() || process_.waitForReadyRead(0))
            while (process_.canReadLine())
                unread_.push_back(process_.readLine().trimmed().toStdString());
        std::erase_if(unread_, [&](const std::string &line) { return line.starts_with(prefix); });
    }

private:
    QProcess &process_;
    std::deque<std::string> unread_;
};

class PaneDropX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                if (test::runningUnderCi())
                    GTEST_FAIL() << tool << " is missing (packages xvfb, xdotool)";
                GTEST_SKIP() << tool << " is missing";
            }
        }
        writeFile(home() / "from" / "a.txt", "alpha");
        writeFile(home() / "from" / "b.txt", "bravo");
        fs::create_directories(home() / "from" / "c");
        writeFile(home() / "to" / "note.txt", "note");
        fs::create_directories(home() / "to" / "inbox");
        fs::create_directories(home() / "to" / "outbox");
        fs::create_directories(folder / "tmp");

        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x600x24"), QStringLiteral("-noreset"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(server.waitForReadyRead(10000));
        const QString display = QStringLiteral(":") + QString::fromUtf8(server.readLine().trimmed());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const auto place = [&](const char *name, const fs::path &path) {
            environment.insert(QString::fromLatin1(name), QString::fromStdString(path.string()));
        };
        place("HOME", home());
        place("XDG_DATA_HOME", folder / "data");
        place("XDG_CONFIG_HOME", folder / "config");
        place("XDG_CACHE_HOME", folder / "cache");
        place("TMPDIR", folder / "tmp");
    }

    void TearDown() override
    {
        for (QProcess *process : {&source, &panes}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->closeWriteChannel();
            if (!process->waitForFinished(10000))
                process->kill();
        }
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(10000);
        }
    }

    fs::path home() const { return folder / "home"; }

    void startPanes()
    {
        panes.setProcessEnvironment(environment);
        panes.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        panes.start(QString::fromStdString(besideTheTest("PaneDropProbe").string()), {});
        ASSERT_TRUE(panes.waitForStarted(10000));
        for (;;) {
            const std::string line = paneLines.next("");
            ASSERT_FALSE(line.empty()) << "the panes did not show";
            if (line == "ready")
                break;
            std::istringstream words(line);
            std::string kind, side, name;
            words >> kind >> side;
            if (kind == "row")
                words >> name;
            int x = 0, y = 0;
            words >> x >> y;
            places[side + " " + (kind == "row" ? name : std::string("(below)"))] = QPoint(x, y);
        }
    }

    void startSource()
    {
        source.setProcessEnvironment(environment);
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source.start(QString::fromStdString(besideTheTest("DropSourceProbe").string()), {});
        ASSERT_TRUE(source.waitForStarted(10000));
        std::istringstream words(sourceLines.next("ready "));
        std::string ready;
        words >> ready >> picture.rx() >> picture.ry() >> text.rx() >> text.ry();
        ASSERT_EQ(ready, "ready");
    }

    QPoint at(const std::string &place) const
    {
        const auto found = places.find(place);
        EXPECT_NE(found, places.end()) << place;
        return found == places.end() ? QPoint() : found->second;
    }

    void xdotool(QStringList arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(20000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    static QStringList moveTo(QPoint point)
    {
        return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("sleep"), QStringLiteral("0.3")};
    }
    // Presses at `from` and moves far enough to start a drag, then on to `over`, holding the button.
    void pressAndDrag(QPoint from, QPoint over)
    {
        paneLines.discard("over ");
        xdotool(moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                moveTo(from + QPoint(12, 6)) + moveTo(from + QPoint(40, 12)) + moveTo(over) +
                moveTo(over + QPoint(2, 1)));
        lastPlace = over + QPoint(2, 1);
    }
    void moveDragTo(QPoint over)
    {
        xdotool(moveTo(over) + moveTo(over + QPoint(2, 1)));
        lastPlace = over + QPoint(2, 1);
    }
    // Lets go over `pane` ("left" or "right") once the drag is under way there: a release that came before
    // the drag took the pointer would not end it. A pane that takes the drag hears of every move, so the
    // drag must have reached the pointer's last place; one that refuses it hears of its arrival only. On a
    // busy machine the other program may take the pointer only after the last move: the pointer is moved
    // there again, as a person's hand would, a few times at most.
    void releaseOver(const std::string &pane, bool refused = false)
    {
        const std::string expected =
            "over " + pane + " " + std::to_string(lastPlace.x()) + " " + std::to_string(lastPlace.y());
        int movesAgain = 0;
        for (std::string line = paneLines.next("over " + pane); !refused && line != expected;
             line = paneLines.next("over " + pane)) {
            if (line.empty()) {
                ASSERT_LT(movesAgain++, 3) << "the drag never reached " << expected;
                moveDragTo(lastPlace - QPoint(2, 1));
            }
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    void shoot(const std::string &name)
    {
        const fs::path path = test::screenshotFolder() / name;
        panes.write(QByteArray("shot ") + QByteArray::fromStdString(path.string()) + "\n");
        ASSERT_EQ(paneLines.next("shot done"), "shot done");
        EXPECT_TRUE(fs::exists(path));
    }

    std::vector<fs::path> dropFolders() const
    {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(folder / "tmp"))
            if (entry.path().filename().string().starts_with("corvane-drop-"))
                found.push_back(entry.path());
        return found;
    }

    test::TempFolder folder;
    QProcess server;
    QProcess panes;
    QProcess source;
    Lines paneLines{panes};
    Lines sourceLines{source};
    QProcessEnvironment environment;
    std::map<std::string, QPoint> places; // "<side> <name>", "<side> (below)"
    QPoint picture;
    QPoint text;
    QPoint lastPlace; // where the pointer was sent last
};

TEST_F(PaneDropX11Test, APictureFromAnotherProgramArrivesAsAFileAndTextBringsNone)
{
    ASSERT_NO_FATAL_FAILURE(startPanes());
    ASSERT_NO_FATAL_FAILURE(startSource());

    pressAndDrag(picture, at("right (below)"));
    releaseOver("right");
    EXPECT_EQ(sourceLines.next("ended"), "ended copy");
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "to" / "sunset.png"); }));
    const auto folders = dropFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(modeOf(folders.front()), 0700u);
    EXPECT_EQ(modeOf(folders.front() / "sunset.png"), 0600u);
    EXPECT_EQ(fs::file_size(folders.front() / "sunset.png"), fs::file_size(home() / "to" / "sunset.png"));

    pressAndDrag(text, at("right (below)"));
    releaseOver("right");
    EXPECT_EQ(sourceLines.next("ended"), "ended copy") << "the pane takes the drop, which brings nothing";
    QThread::msleep(500); // the other process refuses the drop by no sign
    EXPECT_EQ(dropFolders().size(), 1u);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(home() / "to"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"inbox", "note.txt", "outbox", "sunset.png"}));
}

TEST_F(PaneDropX11Test, FilesDraggedBetweenPanesGoIntoTheFolderRowOrThePanesFolder)
{
    ASSERT_NO_FATAL_FAILURE(startPanes());

    // Over the other pane's rows the highlight moves from folder to folder and goes over a file.
    pressAndDrag(at("left a.txt"), at("right inbox"));
    EXPECT_EQ(paneLines.next("target"), "target right inbox");
    shoot("PaneDrop-highlighted-folder-row.png");
    moveDragTo(at("right outbox"));
    EXPECT_EQ(paneLines.next("target"), "target right outbox");
    moveDragTo(at("right inbox"));
    EXPECT_EQ(paneLines.next("target"), "target right inbox");
    releaseOver("right");
    EXPECT_EQ(paneLines.next("target"), "target right -") << "the drop clears it";
    EXPECT_EQ(paneLines.next("drag ended"), "drag ended");
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "to" / "inbox" / "a.txt"); }));
    EXPECT_TRUE(fs::exists(home() / "from" / "a.txt")) << "a copy, never a move";

    pressAndDrag(at("left b.txt"), at("right note.txt"));
    releaseOver("right");
    EXPECT_EQ(paneLines.next("drag ended"), "drag ended");
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "to" / "b.txt"); }));

    // Onto its own pane, even onto one of its folders, the drag is refused.
    pressAndDrag(at("left b.txt"), at("left c"));
    releaseOver("left", true);
    EXPECT_EQ(paneLines.next("drag ended"), "drag ended");
    QThread::msleep(500); // the other process refuses the drop by no sign
    EXPECT_TRUE(fs::is_empty(home() / "from" / "c"));
}

TEST_F(PaneDropX11Test, ADragOfSeveralFilesShowsTheirIconsFannedOut)
{
    for (const char *name : {"d.txt", "e.png", "f.pdf", "g.mp3", "h.zip"})
        writeFile(home() / "from" / name, name);
    ASSERT_NO_FATAL_FAILURE(startPanes());
    panes.write("mark left a.txt b.txt c d.txt e.png f.pdf g.mp3\n");
    ASSERT_EQ(paneLines.next("marked"), "marked");

    pressAndDrag(at("left a.txt"), at("right outbox"));
    EXPECT_EQ(paneLines.next("target"), "target right outbox");
    shoot("PaneDrop-several-files.png");
    releaseOver("right");
    EXPECT_EQ(paneLines.next("drag ended"), "drag ended");
    // The copies run side by side: each one is waited for.
    for (const char *name : {"a.txt", "b.txt", "c", "d.txt", "e.png", "f.pdf", "g.mp3"})
        EXPECT_TRUE(eventually([&] { return fs::exists(home() / "to" / "outbox" / name); })) << name;
    EXPECT_FALSE(fs::exists(home() / "to" / "outbox" / "h.zip")) << "only the marked ones";
}

} // namespace
} // namespace corvane
