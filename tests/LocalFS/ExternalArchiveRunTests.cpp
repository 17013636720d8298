// The archiver's runner and the checks around an extraction, proved with a fake archiver: a shell script that
// stands in for bsdtar and misbehaves on demand (runs too long, prints too much, fails, writes more than it
// listed, writes links and pipes). Each script that runs long ends in `exec`, so the process the runner
// signals is the one that sleeps; it writes its process id first, so the test can see it is gone.

#include "LocalFS/ExternalArchive.h"

#include "TransferCore/TransferError.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::caught;
using test::TempFolder;

// A test writes a script with fake, runs it through ExternalArchive::run or unpack, then asks
// childAlive whether that process is gone. The script and its pid file lie in the test's own
// temporary folder, so tests do not see one another's process ids.
class FakeArchiverTest : public testing::Test {
protected:
    // Writes `body` as a /bin/sh script and returns its path.
    std::string fake(const std::string &body)
    {
        const fs::path path = temp / "fake-bsdtar";
        // The shell expands $$ to its own process id, and exec keeps that id, so the file also
        // names the sleep or yes that replaces the shell. The path stands in single quotes and so
        // must not contain one.
        test::writeFile(path, "#!/bin/sh\necho $$ > '" + pidFile().string() + "'\n" + body + "\n");
        // A plain written file has no execute bit, and without it the script could not be started
        // as a program.
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    fs::path pidFile() const { return temp / "pid"; }

    // Whether the process that wrote the pid file still exists.
    bool childAlive() const
    {
        // Signal 0 is not delivered; it just asks whether the process exists. A child that has
        // ended but was not waited for still counts as existing, so false also means the runner
        // collected it. An unreadable file leaves pid at 0, and the test for pid > 0 matters
        // because kill(0, 0) would ask about the test's own process group and succeed.
        std::ifstream file(pidFile());
        pid_t pid = 0;
        file >> pid;
        return pid > 0 && ::kill(pid, 0) == 0;
    }

    // The defaults, 300 seconds and 134,217,728 bytes (128 MiB), are far beyond what a quick
    // script needs. A test lowers the one limit it wants to reach.
    static ExternalArchive::Run listing(double seconds = 300, std::int64_t limit = 134'217'728)
    {
        return {{"-tf", "archive.tar"}, ExternalArchive::Run::Output::read, limit, {}, seconds};
    }

    std::string folder(const std::string &name)
    {
        fs::create_directories(temp / name);
        return (temp / name).string();
    }

    TempFolder temp;
};

TEST_F(FakeArchiverTest, ReturnsStandardOutputWithTheLocaleSetAndNoInput)
{
    // The cat proves that standard input is at its end: with an open, silent input it would wait
    // until the time limit. Octal 351 is the single byte E9, which is not valid UTF-8 before a
    // line break, so it comes back as U+FFFD.
    const std::string archiver = fake(R"(printf '%s|%s|' "$LC_ALL" "$1"; cat; printf 'caf\351\n')");
    EXPECT_EQ(ExternalArchive::run(archiver, listing()), "C.UTF-8|-tf|caf\uFFFD\n");
}

// The failure text is compared as a whole, so a case also proves that nothing is added to it.
struct ExitCase {
    std::string name;
    std::string script;
    std::string failure;
};

class ExitStatusTest : public FakeArchiverTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatusTest, FailsWithTheTrimmedErrorTextOrTheStatus)
{
    const auto failure =
        caught<ExternalArchive::Failure>([&] { ExternalArchive::run(fake(GetParam().script), listing()); });
    // An assertion here, not an expectation: the next line dereferences the result, which is empty
    // when nothing was thrown.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), GetParam().failure);
}

// Text on standard error wins if anything is left after trimming: the second case loses its outer
// white space but keeps the line break between "first" and "second". White space alone falls back
// to the exit status, and standard output ("a.txt") is never quoted as the reason. A death by
// signal is worded like an exit, with the signal's number, 9 for KILL.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ExitStatusTest,
    testing::Values(ExitCase{"oneLine", R"(printf 'bsdtar: Error opening archive\n' >&2; exit 1)",
                             "bsdtar: Error opening archive"},
                    ExitCase{"linesKeptInside", R"(printf '\n  first\nsecond \n\n' >&2; exit 2)",
                             "first\nsecond"},
                    ExitCase{"onlyWhiteSpace", R"(printf ' \n\t\n' >&2; exit 1)", "bsdtar exited with 1"},
                    ExitCase{"silent", "exit 3", "bsdtar exited with 3"},
                    ExitCase{"outputButFailure", R"(printf 'a.txt\n'; exit 4)", "bsdtar exited with 4"},
                    ExitCase{"killedBySignal", "kill -KILL $$", "bsdtar exited with 9"}),
    [](const auto &info) { return info.param.name; });

TEST_F(FakeArchiverTest, KeepsAboutSixtyFourKilobytesOfErrorOutputAndDrainsTheRest)
{
    // Four MiB on standard error: a runner that stopped reading would leave the script blocked for good.
    const std::string archiver = fake("head -c 4194304 /dev/zero | tr '\\0' e >&2; exit 1");
    // A runner that stopped reading would hit the 30 second limit, and its message would then fail
    // the checks below.
    const auto failure =
        caught<ExternalArchive::Failure>([&] { ExternalArchive::run(archiver, listing(30)); });
    ASSERT_TRUE(failure);
    EXPECT_GE(failure->description().size(), 65'536u);
    // The upper bound leaves room for a last read that goes past 65,536 bytes, yet is far below
    // the 4,194,304 written.
    EXPECT_LE(failure->description().size(), 2 * 65'536u);
    // Nothing but the script's own letters may be in the text, so no note about the cut is
    // expected.
    EXPECT_EQ(failure->description().find_first_not_of('e'), std::string::npos);
}

TEST_F(FakeArchiverTest, TimeLimitStopsTheArchiver)
{
    const auto started = std::chrono::steady_clock::now();
    const auto failure =
        caught<ExternalArchive::Failure>([&] { ExternalArchive::run(fake("exec sleep 60"), listing(1)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "bsdtar took longer than 1 seconds and was stopped");
    // Well under the 60 seconds of the sleep, so the script was stopped and did not just finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(childAlive());
}

TEST_F(FakeArchiverTest, AnArchiverThatIgnoresTerminationIsKilled)
{
    // An ignored signal stays ignored across exec, so the sleep does not react to TERM either, and
    // the runner has to go on to KILL. The trap needs its own line before the exec, which never
    // returns to the shell.
    const auto failure = caught<ExternalArchive::Failure>(
        [&] { ExternalArchive::run(fake("trap '' TERM\nexec sleep 60"), listing(1)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "bsdtar took longer than 1 seconds and was stopped");
    EXPECT_FALSE(childAlive());
}

TEST_F(FakeArchiverTest, OutputLimitStopsTheArchiver)
{
    // yes prints without end, so the 1000 byte limit is reached long before the 30 seconds. The
    // message shows 1000 bytes as 1 KB, counting in thousands.
    const auto failure = caught<ExternalArchive::Failure>(
        [&] { ExternalArchive::run(fake("exec yes archive-entry"), listing(30, 1000)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(),
              "the archive's listing is longer than 1 KB, which Corvane will not read");
    EXPECT_FALSE(childAlive());
}

TEST_F(FakeArchiverTest, ACheckTextStopsTheArchiver)
{
    int calls = 0;
    ExternalArchive::Run run = listing();
    // An empty result lets the run go on and a text ends it, becoming the failure's description.
    // The first call returns nothing and the second the text, so a count of exactly 2 proves that
    // the check is repeated during the run and not asked again after it gave up.
    run.check = [&calls]() -> std::optional<std::string> {
        return ++calls < 2 ? std::nullopt : std::optional<std::string>("the check gave up");
    };
    const auto failure =
        caught<ExternalArchive::Failure>([&] { ExternalArchive::run(fake("exec sleep 60"), run); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "the check gave up");
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(childAlive());
}

TEST_F(FakeArchiverTest, AStopEndsTheRunAsCancelled)
{
    std::stop_source stop;
    // Declared after the stop source it refers to, so it is joined before that source is
    // destroyed.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(300ms); // the scenario: the stop comes while the archiver runs
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // A cancelled run throws TransferError, not the Failure that the limits and the check above
    // throw.
    const auto error = caught<TransferError>(
        [&] { ExternalArchive::run(fake("exec sleep 60"), listing(), stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(childAlive());
}

TEST_F(FakeArchiverTest, AMissingArchiverIsTheLocalDisksError)
{
    // A program that cannot be started is a TransferError too, since no archiver ran that could
    // have reported anything about the archive.
    const auto error =
        caught<TransferError>([&] { ExternalArchive::run((temp / "no-such-bsdtar").string(), listing()); });
    ASSERT_TRUE(error);
    EXPECT_NE(error->message().find("no-such-bsdtar"), std::string::npos) << error->message();
}

// A fake for unpack: lists one small file, then runs `extraction` for "-xf" with the destination in $D.
std::string unpackingScript(const std::string &extraction)
{
    // The first argument tells the calls apart: the plain listing, the detailed listing and the
    // extraction, whose fourth argument is the destination. Both listings name the same a.txt of 5
    // bytes, so nothing is refused beforehand and the outcome rests on what the extraction writes.
    return "case \"$1\" in\n"
           "-tf) echo a.txt ;;\n"
           "--numeric-owner) echo '-rw-r--r--  0 0      0           5 Jan  1  1970 a.txt' ;;\n"
           "-xf) D=\"$4\"\n" +
           extraction + "\n;;\nesac";
}

struct UnpackCase {
    std::string name;
    std::string extraction;
    std::string failure;
};

class FakeUnpackTest : public FakeArchiverTest, public testing::WithParamInterface<UnpackCase> {};

TEST_P(FakeUnpackTest, WhatWasWrittenIsCheckedAndTheFoldersOpenedUp)
{
    const std::string archive = (temp / "small.tar").string();
    // The fake never opens the archive, so its text does not matter.
    test::writeFile(archive, "stand-in");
    const std::string destination = folder("out");
    const auto failure = caught<ExternalArchive::Failure>([&] {
        ExternalArchive::unpack(archive, destination, {}, fake(unpackingScript(GetParam().extraction)));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), GetParam().failure);
    EXPECT_FALSE(childAlive());
    // Folders left at mode 500 could not be emptied by their owner, so even a failed unpack must
    // give back full owner access. Links are skipped because is_directory follows them, and the
    // link to / would have the root folder's permissions checked.
    for (const auto &item : fs::recursive_directory_iterator(destination)) {
        if (item.is_directory() && !item.is_symlink()) {
            EXPECT_EQ(fs::status(item.path()).permissions() & fs::perms::owner_all, fs::perms::owner_all)
                << item.path();
        }
    }
}

// The first case sleeps after writing, so a check during the run must catch it, and its message
// names the limit; the second ends at once, and its message names the total found. In hardLink, $0
// is the script itself, which gives a.txt a second link to a regular file. The last case keeps the
// archiver's own text, "disk full", although a locked folder was left behind.
INSTANTIATE_TEST_SUITE_P(
    Extractions, FakeUnpackTest,
    testing::Values(
        // A sparse file costs no disk, but counts at its full size.
        UnpackCase{"growsWhileRunning", "truncate -s 2000000000 \"$D/a.txt\"; exec sleep 60",
                   "the archive unpacked to more than 1.07 GB, far more than it said it held"},
        UnpackCase{"grewBeforeItEnded", "mkdir \"$D/in\"; truncate -s 2000000000 \"$D/in/a.txt\"",
                   "the archive unpacked to 2 GB, far more than it said it held"},
        UnpackCase{"hardLink", "ln \"$0\" \"$D/a.txt\"",
                   R"(the archive contains "a.txt", which is a hard link; Corvane does not unpack those)"},
        UnpackCase{
            "symbolicLink", "mkdir \"$D/sub\"; ln -s / \"$D/sub/a.txt\"",
            R"(the archive contains "sub/a.txt", which is a symbolic link; Corvane does not unpack those)"},
        UnpackCase{
            "pipeInLockedFolder", "mkdir \"$D/locked\"; mkfifo \"$D/locked/a.txt\"; chmod 500 \"$D/locked\"",
            R"(the archive contains "locked/a.txt", which is not a file or a folder (a pipe, a device or a )"
            "socket); Corvane does not unpack those"},
        UnpackCase{"controlCharacterName", "mkdir \"$D/sub\"; printf x > \"$D/sub/$(printf 'a\\tb')\"",
                   R"(the archive contains "sub/a\tb", which contains the control character "\t")"},
        UnpackCase{"failsAfterWriting",
                   "mkdir \"$D/half\"; chmod 500 \"$D/half\"; echo 'disk full' >&2; exit 1", "disk full"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
