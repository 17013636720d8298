/*
 * Makes real changes in a temporary folder and counts how often a DirectoryWatcher calls back. The
 * fixture builds the folders before a test creates its watcher, and the callback raises a shared
 * counter. Calls arrive while the Qt event loop runs, so tests alternate between changing files
 * and waiting through settle or waitForCalls. Two parameterized suites list the changes that must
 * be reported and those that must not; the remaining tests cover bursts, links, missing folders
 * and the release of a watcher.
 */
#include "Platform/DirectoryWatcher.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void writeFile(const fs::path &path, const char *text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// A watched folder holding a file, a subfolder with a file of its own, and a folder beside it.
class DirectoryWatcherTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the paths are ready. The entries exist
    // before any watcher does, which keeps their creation out of the counted calls.
    DirectoryWatcherTest()
    {
        fs::create_directory(watched);
        writeFile(watched / "a.txt", "a");
        fs::create_directory(watched / "sub");
        writeFile(watched / "sub" / "inner.txt", "inner");
        fs::create_directory(beside);
        writeFile(beside / "outside.txt", "outside");
    }

    std::unique_ptr<DirectoryWatcher> watch(const fs::path &path)
    {
        // The callback keeps a pointer to the fixture, so the watcher must not outlive it; the
        // tests hold it in a local variable.
        return DirectoryWatcher::make(QString::fromStdString(path.string()), [this] { ++calls; });
    }

    // Runs the event loop for `time`, so that events already queued in the kernel are read.
    static void settle(std::chrono::milliseconds time) { QTest::qWait(int(time.count())); }

    // Runs the event loop until the counter reaches `count` and gives false if `limit` passes
    // first. Extra calls satisfy it too, so a test for an exact number has to compare `calls`
    // afterwards.
    bool waitForCalls(int count, std::chrono::milliseconds limit)
    {
        return QTest::qWaitFor([&] { return calls >= count; }, int(limit.count()));
    }

    // The application object keeps references to argc and argv, so these three members must stay
    // declared before it and live as long as it does. The application in turn has to exist before
    // a test runs the event loop.
    int argc = 1;
    char name[20] = "DirectoryWatcher";
    char *argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    test::TempFolder folder;
    fs::path watched = folder / "watched";
    fs::path beside = folder / "beside";
    int calls = 0;
};

// One change to the file system, named for the test's title. Both parameterized suites use it, and
// the suite that lists a change decides whether a call is expected.
struct Change {
    const char *name;
    std::function<void(const fs::path &watched, const fs::path &beside)> make;
};

class DirectoryWatcherChangeTest : public DirectoryWatcherTest,
                                   public ::testing::WithParamInterface<Change> {};

// The first change after a quiet spell is delivered at once (well before the latency), and once.
TEST_P(DirectoryWatcherChangeTest, FiresOnceAtOnce)
{
    auto watcher = watch(watched);
    ASSERT_NE(watcher, nullptr);
    GetParam().make(watched, beside);
    // The limit lies 100 ms below the latency, so a watcher that held back the first change for a
    // whole latency would fail here.
    ASSERT_TRUE(waitForCalls(1, DirectoryWatcher::latency - 100ms));
    // Leaves time for a second call to show itself; one change can raise several kernel events,
    // which must still end in a single call.
    settle(100ms);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    WatchedEntries, DirectoryWatcherChangeTest,
    ::testing::Values(
        Change{"createFile", [](auto &w, auto &) { writeFile(w / "new.txt", "n"); }},
        Change{"deleteFile", [](auto &w, auto &) { fs::remove(w / "a.txt"); }},
        Change{"renameFile", [](auto &w, auto &) { fs::rename(w / "a.txt", w / "b.txt"); }},
        Change{"moveIn", [](auto &w, auto &b) { fs::rename(b / "outside.txt", w / "outside.txt"); }},
        Change{"moveOut", [](auto &w, auto &b) { fs::rename(w / "a.txt", b / "a.txt"); }},
        Change{
            "writeInPlace",
            [](auto &w, auto &) { std::ofstream(w / "a.txt", std::ios::app | std::ios::binary) << "more"; }},
        Change{"fileAttributes",
               [](auto &w, auto &) { fs::permissions(w / "a.txt", fs::perms::owner_read); }},
        Change{"makeSubfolder", [](auto &w, auto &) { fs::create_directory(w / "newsub"); }},
        Change{"subfolderOwnAttributes",
               [](auto &w, auto &) { fs::permissions(w / "sub", fs::perms::owner_all); }},
        Change{"folderOwnAttributes", [](auto &w, auto &) { fs::permissions(w, fs::perms::owner_all); }},
        Change{"folderDeleted", [](auto &w, auto &) { fs::remove_all(w); }},
        Change{"folderMovedAway", [](auto &w, auto &b) { fs::rename(w, b / "moved"); }}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

class DirectoryWatcherQuietTest : public DirectoryWatcherTest,
                                  public ::testing::WithParamInterface<Change> {};

TEST_P(DirectoryWatcherQuietTest, DoesNotFire)
{
    auto watcher = watch(watched);
    ASSERT_NE(watcher, nullptr);
    GetParam().make(watched, beside);
    // Silence can only be shown by waiting: the loop runs for 300 ms, in which a call for the
    // change would be counted.
    settle(300ms);
    EXPECT_EQ(calls, 0);
}

// These changes lie outside the watched folder's own entries or alter nothing. Writing to
// sub/inner.txt is not reported, although a change of sub's own attributes is, as the list above
// shows.
INSTANTIATE_TEST_SUITE_P(
    Excluded, DirectoryWatcherQuietTest,
    ::testing::Values(
        Change{"writeTwoLevelsDown",
               [](auto &w, auto &) { std::ofstream(w / "sub" / "inner.txt", std::ios::app) << "more"; }},
        Change{"createTwoLevelsDown", [](auto &w, auto &) { writeFile(w / "sub" / "deeper.txt", "d"); }},
        Change{"deleteTwoLevelsDown", [](auto &w, auto &) { fs::remove(w / "sub" / "inner.txt"); }},
        Change{"readFile",
               [](auto &w, auto &) {
                   std::ifstream in(w / "a.txt");
                   std::string text;
                   in >> text;
               }},
        Change{"openForWritingWithoutWriting",
               [](auto &w, auto &) { close(open((w / "a.txt").c_str(), O_WRONLY | O_CLOEXEC)); }},
        Change{"listFolder",
               [](auto &w, auto &) {
                   // The loop has no body because reading the entries is itself the action under
                   // test.
                   for ([[maybe_unused]] const auto &entry : fs::directory_iterator(w)) {
                   }
               }},
        Change{"changeBeside", [](auto &, auto &b) { writeFile(b / "other.txt", "o"); }}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

// A burst is one immediate call, then at most one call per latency while it lasts: calls are never closer
// than the latency (a timer may fire late under load, never early). After a quiet spell the next change is
// delivered at once again.
TEST_F(DirectoryWatcherTest, CoalescesABurstByTheLatency)
{
    QElapsedTimer clock;
    std::vector<qint64> callTimes;
    // Made directly and not through watch(), because this callback also records when each call
    // came.
    auto watcher = DirectoryWatcher::make(QString::fromStdString(watched.string()), [&] {
        ++calls;
        callTimes.push_back(clock.elapsed());
    });
    ASSERT_NE(watcher, nullptr);
    clock.start();
    // Sixty writes with at least 20 ms after each make a burst of 1.2 seconds or more. The wait
    // also runs the event loop, without which no call could arrive during the burst.
    for (int i = 0; i < 60; ++i) {
        writeFile(watched / ("burst-" + std::to_string(i)), "b");
        settle(20ms);
    }
    const qint64 burstEnded = clock.elapsed();
    // Two latencies give the last gathered changes time to be delivered before the times are
    // judged.
    settle(DirectoryWatcher::latency * 2);
    ASSERT_GE(callTimes.size(), 2u);
    EXPECT_LT(callTimes.front(), DirectoryWatcher::latency.count() - 100)
        << "the first change was not immediate";
    // Compares each call with the one before it; the 5 ms are tolerance for measuring in whole
    // milliseconds.
    for (std::size_t i = 1; i < callTimes.size(); ++i)
        EXPECT_GE(callTimes[i] - callTimes[i - 1], DirectoryWatcher::latency.count() - 5) << "call " << i;
    // One immediate call, one for each whole latency within the burst and one closing call. A
    // burst lasting 2.6 latencies gives 2 in the integer division, so at most 4 calls.
    EXPECT_LE(qint64(callTimes.size()), 2 + burstEnded / DirectoryWatcher::latency.count());
    // The closing call is due within one latency of the burst's end; the further 700 ms allow for
    // a loaded machine.
    EXPECT_LE(callTimes.back(), burstEnded + DirectoryWatcher::latency.count() + 700)
        << "the end of the burst was not delivered when its spell ended";

    // The counter runs on while the recorded times are cleared, so the wait below asks for one
    // call more than before. The restarted clock makes the next time count from the deletion.
    const int before = calls;
    clock.restart();
    callTimes.clear();
    fs::remove(watched / "burst-0");
    ASSERT_TRUE(waitForCalls(before + 1, 2s));
    EXPECT_LT(callTimes.front(), DirectoryWatcher::latency.count() - 100)
        << "not delivered at once after quiet";
}

TEST_F(DirectoryWatcherTest, FollowsAFolderGivenThroughALink)
{
    fs::create_directory_symlink(watched, folder / "link");
    auto watcher = watch(folder / "link");
    ASSERT_NE(watcher, nullptr);
    // The watcher reports the folder's real path, not the link it was given.
    EXPECT_EQ(watcher->path(), QString::fromStdString(fs::canonical(watched).string()));
    writeFile(watched / "through-the-real-path.txt", "x");
    EXPECT_TRUE(waitForCalls(1, 1s));
}

TEST_F(DirectoryWatcherTest, GivesNoWatcherForAMissingFolder)
{
    EXPECT_EQ(watch(folder / "missing"), nullptr);
    // The link itself exists here but its target does not, so a check for the link alone would
    // wrongly give a watcher.
    fs::create_directory_symlink(folder / "missing", folder / "dangling");
    EXPECT_EQ(watch(folder / "dangling"), nullptr);
}

// Released in the middle of a gathered batch: the batch is dropped and later changes are not reported.
TEST_F(DirectoryWatcherTest, IsSilentOnceReleased)
{
    auto watcher = watch(watched);
    ASSERT_NE(watcher, nullptr);
    writeFile(watched / "first.txt", "1");
    ASSERT_TRUE(waitForCalls(1, 1s));
    writeFile(watched / "gathered.txt", "2");
    // Long enough for the event loop to read the second change, yet soon after the first call, so
    // the change is still being held back when the watcher goes.
    settle(50ms);
    watcher.reset();
    writeFile(watched / "after.txt", "3");
    // Waits past the moment at which the held batch would have been delivered, so a timer that
    // survived the release would raise the counter.
    settle(DirectoryWatcher::latency + 300ms);
    EXPECT_EQ(calls, 1);
}

// The pane replaces its watcher from code that the callback starts; a callback that releases its own
// watcher must be safe.
TEST_F(DirectoryWatcherTest, ACallbackMayReleaseItsOwnWatcher)
{
    // Declared apart from its assignment because the callback refers to this variable and resets
    // it.
    std::unique_ptr<DirectoryWatcher> watcher;
    watcher = DirectoryWatcher::make(QString::fromStdString(watched.string()), [&] {
        ++calls;
        // Destroys the watcher while its callback is still running. It is the last statement, so
        // the callback uses none of its captures after the release.
        watcher.reset();
    });
    ASSERT_NE(watcher, nullptr);
    writeFile(watched / "x.txt", "x");
    ASSERT_TRUE(waitForCalls(1, 1s));
    EXPECT_EQ(watcher, nullptr);
    writeFile(watched / "y.txt", "y");
    // A full latency and more, so that neither a held batch nor the second file can lead to a late
    // call.
    settle(DirectoryWatcher::latency + 200ms);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace corvane
