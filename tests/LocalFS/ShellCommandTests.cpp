/*
 * Runs real shells through ShellCommand and checks the stream of events that next() hands out:
 * pieces of output, then one ending, then nullopt. The ending is Finished with a status and a flag
 * that is true in the tests that stop a running shell, or FailedToStart with the system's text.
 * Tests that stop a shell first wait for its "ready", so that the signal finds it running, and
 * then read the rest with readToEnd. Several also search /proc for zombies, since a finished shell
 * must be reaped. The parameterised tests repeat for zsh and sh and skip a shell that is not
 * installed.
 */
#include "LocalFS/ShellCommand.h"

#include "TransferCore/CommandLine/ShellQuoting.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shellcommand::FailedToStart;
using shellcommand::Finished;
using shellcommand::Output;

// Every event of one command, output joined, read until the stream ends (at most 30 s).
struct Received {
    std::string output;
    std::vector<ShellCommand::Event> endings; // the events that were not output
    Clock::duration lastOutputToEnd{};
};

// Joins the output because the pieces can split anywhere, and keeps every other event, so a test
// can require exactly one ending. A stream that never ends is cut off by the watchdog's stop
// request, which next() takes as its token.
Received readToEnd(ShellCommand &command)
{
    Received run;
    std::stop_source timeout;
    // Nothing ever notifies this condition, so the wait ends after 30 s or when the jthread's
    // destructor requests a stop. The second case lets readToEnd return at once. Being declared
    // after timeout, the thread is joined before the source it uses is destroyed.
    std::jthread watchdog([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, 30s, [] { return false; });
        if (!stop.stop_requested())
            timeout.request_stop();
    });
    // Starts at the beginning of the read, so a command without output still gives a meaningful
    // gap.
    Clock::time_point lastOutput = Clock::now();
    while (std::optional<ShellCommand::Event> event = command.next(timeout.get_token())) {
        if (const Output *output = std::get_if<Output>(&*event)) {
            run.output.append(output->bytes.begin(), output->bytes.end());
            lastOutput = Clock::now();
        } else {
            run.endings.push_back(*event);
            run.lastOutputToEnd = Clock::now() - lastOutput;
        }
    }
    return run;
}

// Reads events until the output holds `text`.
void waitForOutput(ShellCommand &command, const std::string &text)
{
    // Searches everything read so far, since the text may arrive in two pieces. The events read
    // here are gone for a later readToEnd. This wait has no time limit, but an ending or a closed
    // stream fails the assertion.
    std::string output;
    while (output.find(text) == std::string::npos) {
        std::optional<ShellCommand::Event> event = command.next();
        ASSERT_TRUE(event && std::holds_alternative<Output>(*event)) << "no \"" << text << "\" in " << output;
        const Bytes &bytes = std::get<Output>(*event).bytes;
        output.append(bytes.begin(), bytes.end());
    }
}

// The children of this process that have ended but were not reaped.
std::vector<std::string> unreapedChildren()
{
    std::vector<std::string> zombies;
    // Compared with the whole line, so that parent 12 does not match a child of 123.
    const std::string parent = "PPid:\t" + std::to_string(::getpid());
    for (const auto &entry : fs::directory_iterator("/proc")) {
        // Entries of /proc that are not processes, or processes that vanish meanwhile, give no
        // lines and so are not counted.
        std::ifstream status(entry.path() / "status");
        std::string line;
        bool zombie = false;
        bool ours = false;
        while (std::getline(status, line)) {
            // State and PPid stand on separate lines, so each flag keeps its value until the whole
            // file is read.
            zombie = zombie || line.starts_with("State:\tZ");
            ours = ours || line == parent;
        }
        if (zombie && ours)
            zombies.push_back(entry.path().filename());
    }
    return zombies;
}

// Test names may not contain slashes, so the shell's path is shortened for them.
const char *shellName(const std::string &shell)
{
    return shell == "/bin/zsh" ? "zsh" : "sh";
}

class ShellTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running.
        if (!fs::exists(GetParam()))
            GTEST_SKIP() << GetParam() << " is not installed";
    }
    const std::string &shell() const { return GetParam(); }
    test::TempFolder folder_;
};

// One command line with the joined output and the status it must give. The status is the exit
// code, or the signal's number when a signal ended the shell: "exit 3" gives 3 and a KILL gives 9.
struct LineCase {
    std::string name;
    std::string line;
    std::string output;
    int status;
};

class ShellLineTest : public testing::TestWithParam<std::tuple<std::string, LineCase>> {};

TEST_P(ShellLineTest, GivesItsOutputThenItsStatus)
{
    const auto &[shell, row] = GetParam();
    if (!fs::exists(shell))
        GTEST_SKIP() << shell << " is not installed";
    const test::TempFolder folder;
    ShellCommand command(row.line, folder.path(), shell);
    command.start();
    const Received run = readToEnd(command);
    EXPECT_EQ(run.output, row.output);
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{Finished{row.status, false}}));
    EXPECT_EQ(unreapedChildren(), std::vector<std::string>());
}

// Two shells times eight lines make sixteen tests. Output and errors must share one stream to keep
// their order, and cat must see the end of its input at once or the line would hang. The million
// bytes exceed a pipe's usual capacity, so they need reading while the shell runs. In the last row
// "$@" expands to nothing, so printf prints only the count, "0|".
INSTANTIATE_TEST_SUITE_P(
    Lines, ShellLineTest,
    testing::Combine(
        testing::Values("/bin/zsh", "/bin/sh"),
        testing::Values(LineCase{"echo", "echo hi", "hi\n", 0}, LineCase{"exitStatus", "exit 3", "", 3},
                        LineCase{"errorsInterleaved", "echo one; echo two >&2; echo three; echo four >&2",
                                 "one\ntwo\nthree\nfour\n", 0},
                        LineCase{"inputIsEmpty", "cat; echo end", "end\n", 0},
                        LineCase{"missingCommand", "corvane-no-such-command 2>/dev/null", "", 127},
                        LineCase{"killedBySignal", "kill -KILL $$", "", 9},
                        LineCase{"largeOutput", "head -c 1000000 /dev/zero | tr '\\0' x; echo",
                                 std::string(1'000'000, 'x') + "\n", 0},
                        LineCase{"lineIsTheOnlyArgument", "printf '%s|' \"$#\" \"$@\"", "0|", 0})),
    [](const auto &info) {
        return std::string(shellName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_P(ShellTest, SeesTermDumbTheEnvironmentAndTheFolder)
{
    ::setenv("CORVANE_SHELL_TEST", "inherited value", 1);
    // pwd -P resolves links in the path, which is why the expected folder is the canonical one.
    ShellCommand command("printf '%s|%s|%s' \"$TERM\" \"$CORVANE_SHELL_TEST\" \"$(pwd -P)\"", folder_.path(),
                         shell());
    command.start();
    const Received run = readToEnd(command);
    ::unsetenv("CORVANE_SHELL_TEST");
    EXPECT_EQ(run.output, "dumb|inherited value|" + fs::canonical(folder_.path()).string());
}

TEST_P(ShellTest, MissingFolderOnlyFailsToStart)
{
    ShellCommand command("echo never", folder_ / "missing", shell());
    command.start();
    const Received run = readToEnd(command);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{FailedToStart{"No such file or directory"}}));
}

TEST_P(ShellTest, StopEndsTheShellWithTheTerminationSignal)
{
    ShellCommand command("echo ready; sleep 30", folder_.path(), shell());
    command.start();
    waitForOutput(command, "ready");
    command.stop();
    // The second stop shows that repeating it is harmless: there is still one ending, with signal
    // 15, SIGTERM.
    command.stop();
    const Received run = readToEnd(command);
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{Finished{15, true}}));
    EXPECT_EQ(unreapedChildren(), std::vector<std::string>());
}

TEST_P(ShellTest, ShellThatIgnoresTerminationIsKilledAfterTwoSeconds)
{
    // An ignored signal stays ignored across exec, so sleep survives TERM as well and only the
    // KILL, signal 9, can end the shell.
    ShellCommand command("trap '' TERM; echo ready; sleep 30; echo survived", folder_.path(), shell());
    command.start();
    waitForOutput(command, "ready");
    const auto stoppedAt = Clock::now();
    command.stop();
    const Received run = readToEnd(command);
    // "ready" was already consumed, so empty output means the shell never got as far as
    // "survived".
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{Finished{9, true}}));
    EXPECT_GE(Clock::now() - stoppedAt, ShellCommand::killAfterStop);
    EXPECT_EQ(unreapedChildren(), std::vector<std::string>());
}

TEST_P(ShellTest, BackgroundChildHoldingThePipeDoesNotHoldBackTheEnd)
{
    // The background subshell inherits the output pipe and keeps it open for 2 s. The end must
    // therefore come from the shell's exit and not from the pipe closing, which the 1500 ms limit
    // tells apart.
    ShellCommand command("(sleep 2; echo late) & echo now", folder_.path(), shell());
    command.start();
    const Received run = readToEnd(command);
    EXPECT_EQ(run.output, "now\n");
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{Finished{0, false}}));
    EXPECT_LT(run.lastOutputToEnd, 1500ms) << "the end waited for the background child";
}

// A stop before the start only marks the command; the shell still runs, and a later stop ends it.
TEST_P(ShellTest, StopBeforeStartOnlyMarksTheCommand)
{
    ShellCommand command("echo ready; sleep 30", folder_.path(), shell());
    command.stop();
    command.start();
    waitForOutput(command, "ready");
    command.stop();
    EXPECT_EQ(readToEnd(command).endings, (std::vector<ShellCommand::Event>{Finished{15, true}}));
}

TEST_P(ShellTest, StopAfterTheEndChangesNothing)
{
    ShellCommand command("exit 4", folder_.path(), shell());
    command.start();
    const Received run = readToEnd(command);
    command.stop();
    EXPECT_EQ(run.endings, (std::vector<ShellCommand::Event>{Finished{4, false}}));
    // Reading past the end gives nullopt again instead of blocking, even after the late stop.
    EXPECT_EQ(command.next(), std::nullopt);
}

TEST_P(ShellTest, DroppedCommandKeepsRunningAndIsReaped)
{
    const fs::path done = folder_ / "done";
    {
        // The object is destroyed while the shell still sleeps, so the file can appear only if the
        // shell outlives it.
        ShellCommand command("sleep 0.5; echo done > done", folder_.path(), shell());
        command.start();
    }
    EXPECT_TRUE(test::eventually([&] { return fs::exists(done); }, 10s));
    // The file appears before the shell has exited, so reaping gets its own wait. The result is
    // ignored because the next line repeats the check and prints the processes left over.
    test::eventually([&] { return unreapedChildren().empty(); }, 10s, 50ms);
    EXPECT_EQ(unreapedChildren(), std::vector<std::string>());
}

// A name from a pane, however hostile, reaches the command as one argument when quoted into the line.
TEST_P(ShellTest, QuotedNameReachesTheCommandAsTyped)
{
    // Holds both a quote that could close the quoting and a command substitution. If either took
    // effect, a file named "ran" would appear in the folder.
    const std::string name = "x'; touch ran; '$(touch ran)";
    ShellCommand command("printf '<%s>' " + ShellQuoting::quoteName(name), folder_.path(), shell());
    command.start();
    EXPECT_EQ(readToEnd(command).output, "<" + name + ">");
    EXPECT_FALSE(fs::exists(folder_ / "ran"));
}

TEST_P(ShellTest, ReadsOnANamedThread)
{
    // The sleep keeps the command running while the thread names are listed. The expected name has
    // 15 characters, the most Linux keeps for a thread.
    ShellCommand command("echo ready; sleep 30", folder_.path(), shell());
    command.start();
    waitForOutput(command, "ready");
    const std::vector<std::string> names = test::threadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "app.corvane.com"), names.end());
    command.stop();
    // Reads up to the ending, so the shell is gone before its folder is removed.
    readToEnd(command);
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellTest, testing::Values("/bin/zsh", "/bin/sh"),
                         [](const auto &info) { return std::string(shellName(info.param)); });

TEST(ShellCommand, PrefersZshAndFallsBackToSh)
{
    EXPECT_EQ(ShellCommand::defaultShell(), fs::exists("/bin/zsh") ? "/bin/zsh" : "/bin/sh");
}

// A shell that cannot be run gives the same single event as a missing folder, with no Finished
// after it.
TEST(ShellCommand, MissingShellOnlyFailsToStart)
{
    const test::TempFolder folder;
    ShellCommand command("echo never", folder.path(), (folder / "no-shell").string());
    command.start();
    EXPECT_EQ(readToEnd(command).endings,
              (std::vector<ShellCommand::Event>{FailedToStart{"No such file or directory"}}));
}

} // namespace
} // namespace corvane
