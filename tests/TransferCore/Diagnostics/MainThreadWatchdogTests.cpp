/*
 * Drives the main-thread watchdog with a scripted thread and a fake clock, so that stalls of exact
 * length happen without real waiting, and checks the stall log's lines on disk. The watchdog posts
 * a probe through the poster, the script moves the clock forward and answers, and the time between
 * the two is the measured wait. Tests wait for a number of probes, stop the watchdog, and then
 * compare its kept stalls, the handler's calls or the log file. The scripted thread must outlive
 * the watchdog, which holds callbacks into it.
 */
#include "TransferCore/Diagnostics/MainThreadWatchdog.h"
#include "TransferCore/Diagnostics/StallLog.h"

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A main thread in script: each probe advances the fake clock by the next scripted delay, then answers at
// once. Once the script is done, probes answer without delay.
class ScriptedMainThread {
public:
    explicit ScriptedMainThread(std::deque<std::chrono::nanoseconds> delays) : delays_(std::move(delays)) {}

    MainThreadWatchdog::Poster poster()
    {
        // The returned callback holds a bare `this`, so each test declares the scripted thread
        // before the watchdog that uses it.
        return [this](std::function<void()> probe) {
            {
                const std::lock_guard lock(mutex_);
                if (!delays_.empty()) {
                    now_ += delays_.front();
                    delays_.pop_front();
                }
                // The set of posting threads lets a test tell whether two starts led to one thread
                // or two.
                threads_.insert(std::this_thread::get_id());
                ++probes_;
            }
            // The probe runs after the lock is released. The clock callback takes the same
            // non-recursive mutex, so a probe that read the clock under the lock would deadlock.
            probe();
        };
    }

    MainThreadWatchdog::MonotonicClock clock()
    {
        return [this] {
            const std::lock_guard lock(mutex_);
            return now_;
        };
    }

    // Waits (up to a generous bound) until `count` probes have been posted.
    bool waitForProbes(int count)
    {
        return test::eventually(
            [&] {
                const std::lock_guard lock(mutex_);
                return probes_ >= count;
            },
            10s);
    }

    std::set<std::thread::id> posterThreads() const
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::chrono::nanoseconds> delays_;
    std::chrono::nanoseconds now_{1'000'000'000'000};
    std::set<std::thread::id> threads_;
    int probes_ = 0;
};

// Both values are in seconds: 0.2 is the 200 ms the rows below are built around, and the 1 ms
// interval keeps the tests short.
constexpr double threshold = 0.2;
constexpr double interval = 0.001;

struct ThresholdCase {
    const char *name;
    std::chrono::nanoseconds delay;
    std::vector<std::int64_t> reported;
};

void PrintTo(const ThresholdCase &row, std::ostream *out)
{
    *out << row.name;
}

class WatchdogThresholdTest : public testing::TestWithParam<ThresholdCase> {};

TEST_P(WatchdogThresholdTest, ReportsOnlyWaitsAboveTheThreshold)
{
    ScriptedMainThread main({GetParam().delay});
    // The handler may run on another thread than the test, so its results need a mutex of their
    // own.
    std::vector<std::int64_t> handled;
    std::mutex handledMutex;
    MainThreadWatchdog watchdog(
        [&](const MainThreadWatchdog::Stall &stall) {
            const std::lock_guard lock(handledMutex);
            handled.push_back(stall.milliseconds);
        },
        threshold, interval, main.poster(), main.clock());
    watchdog.start();
    // A probe is counted before it is answered, so seeing the first one does not mean its stall
    // has been handled. Waiting for two more gives the watchdog time to finish with the scripted
    // delay.
    ASSERT_TRUE(main.waitForProbes(3));
    watchdog.stop();
    std::vector<std::int64_t> kept;
    for (const auto &stall : watchdog.stalls())
        kept.push_back(stall.milliseconds);
    EXPECT_EQ(kept, GetParam().reported);
    const std::lock_guard lock(handledMutex);
    EXPECT_EQ(handled, GetParam().reported);
}

// The comparison with the threshold is strict and uses the full nanoseconds: exactly 200 ms is no
// stall, 1 ns more is. Only the reported number is cut down to whole milliseconds, so that stall
// reads 200, and 1500999999 ns reads 1500 rather than 1501.
INSTANTIATE_TEST_SUITE_P(Rows, WatchdogThresholdTest,
                         testing::Values(ThresholdCase{"Busy150ms", 150ms, {}},
                                         ThresholdCase{"ExactlyThreshold", 200ms, {}},
                                         ThresholdCase{"JustAboveThreshold", 200ms + 1ns, {200}},
                                         ThresholdCase{"Busy250ms", 250ms, {250}},
                                         ThresholdCase{"TruncatedMilliseconds", 1500999999ns, {1500}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MainThreadWatchdogTest, KeepsTheLast500Stalls)
{
    std::deque<std::chrono::nanoseconds> delays;
    // The delays run from 300 to 800 ms, each a different stall. With 501 of them and room for
    // 500, the oldest (300) has to go, which leaves 301 at the front and 800 at the back.
    for (int i = 0; i < 501; ++i)
        delays.push_back(std::chrono::milliseconds(300 + i));
    ScriptedMainThread main(delays);
    MainThreadWatchdog watchdog(nullptr, threshold, interval, main.poster(), main.clock());
    watchdog.start();
    // One probe more than there are delays, so that the last stall has been recorded before the
    // stop.
    ASSERT_TRUE(main.waitForProbes(502));
    watchdog.stop();
    const auto stalls = watchdog.stalls();
    ASSERT_EQ(stalls.size(), 500u);
    EXPECT_EQ(stalls.front().milliseconds, 301);
    EXPECT_EQ(stalls.back().milliseconds, 800);
}

TEST(MainThreadWatchdogTest, TwoStartsRunOneThreadAndStopEndsIt)
{
    ScriptedMainThread main({});
    MainThreadWatchdog watchdog(nullptr, threshold, interval, main.poster(), main.clock());
    watchdog.start();
    watchdog.start();
    ASSERT_TRUE(main.waitForProbes(20));
    watchdog.stop();
    const auto threads = main.posterThreads();
    ASSERT_EQ(threads.size(), 1u);
    // Probes are posted from the watchdog's own thread, not from the one that called start.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());

    // After stop, the thread ends; a new start runs a new one.
    watchdog.start();
    ASSERT_TRUE(main.waitForProbes(40));
    watchdog.stop();
    EXPECT_EQ(main.posterThreads().size(), 2u);
}

TEST(MainThreadWatchdogTest, DestroyingItWhileTheMainThreadNeverAnswersReturns)
{
    // Declared outside the block because the poster refers to it and it is read after the watchdog
    // is gone.
    std::atomic<int> posted{0};
    {
        // This poster drops the probe, so no answer ever comes. Leaving the block must still
        // return; a destructor that waited for the answer would hang the test.
        MainThreadWatchdog watchdog(nullptr, threshold, interval, [&](std::function<void()>) { ++posted; });
        watchdog.start();
        ASSERT_TRUE(test::eventually([&] { return posted != 0; }));
    }
    // With the first probe unanswered, no second one is posted, even though the interval is only 1
    // ms.
    EXPECT_EQ(posted, 1);
}

TEST(StallLogTest, TwoStallsIntoAMissingFileLeaveTwoLines)
{
    test::TempFolder folder;
    const std::string path = (folder.path() / "logs-missing.txt").string();
    // The 20 ms wait lies below the threshold and must leave no line, so three delays give two
    // lines.
    ScriptedMainThread main({300ms, 20ms, 1234ms});
    MainThreadWatchdog watchdog(
        [path](const MainThreadWatchdog::Stall &stall) { appendStallLine(stall, path); }, threshold, interval,
        main.poster(), main.clock());
    watchdog.start();
    ASSERT_TRUE(main.waitForProbes(4));
    watchdog.stop();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << text.str();
    // Just the length of this pattern is used: 16 characters of "stall 300 ms at " and 20 of time
    // stamp make 36.
    const std::string stamp = "YYYY-MM-DDThh:mm:ssZ";
    EXPECT_TRUE(lines[0].starts_with("stall 300 ms at ") && lines[0].size() == 16 + stamp.size()) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("stall 1234 ms at ") && lines[1].ends_with("Z")) << lines[1];
}

TEST(StallLogTest, LineFormAndNoPathWritesNothing)
{
    const MainThreadWatchdog::Stall stall{Date(std::chrono::seconds(1741064767)), 250};
    EXPECT_EQ(stallLine(stall), "stall 250 ms at 2025-03-04T05:06:07Z\n");
    test::TempFolder folder;
    appendStallLine(stall, std::nullopt);
    // The parent folder does not exist. The append neither creates it nor lets an error out, so
    // the temporary folder stays empty.
    appendStallLine(stall, (folder.path() / "missing-folder" / "log").string());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // An existing file is appended to, never replaced.
    const std::string path = (folder.path() / "log").string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the append opens it.
    std::ofstream(path) << "earlier\n";
    appendStallLine(stall, path);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "earlier\nstall 250 ms at 2025-03-04T05:06:07Z\n");
}

} // namespace
} // namespace corvane
