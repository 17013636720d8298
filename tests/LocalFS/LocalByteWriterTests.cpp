/*
 * Checks how LocalByteWriter opens, fills and finishes a file, and what it leaves behind when it
 * refuses. A new file is 0600 while it is written, and finish gives it its final mode from the
 * umask and any limit set by limitFinishedMode. An existing file is cut to the offset and keeps
 * its mode, unless it is a private one being resumed or a limit was set. The later tests make
 * system calls fail, change user or mount a tiny file system, then look at the folder to see what
 * survived.
 */
#include "LocalFS/LocalByteWriter.h"

#include "LocalFS/ProcessUmask.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::describe;
using test::modeOf;
using test::readFile;
using test::writeFile;

// Passes the text's bytes as a view without copying them, and with a stop token that never asks
// for a stop.
void write(LocalByteWriter &writer, std::string_view text)
{
    writer.write(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), {});
}

class LocalByteWriterTest : public ::testing::Test {
protected:
    std::string path(const std::string &relative) const { return (folder / relative).string(); }

    // The "category: message" of the failure of opening a writer, or "opened".
    std::string openFailure(const std::string &item, std::int64_t offset)
    {
        try {
            // The writer lives only until the return, so an opening that succeeds has its effect
            // on the file and is closed again at once.
            LocalByteWriter writer(item, offset);
            return "opened";
        } catch (const TransferError &error) {
            // A local failure carries no protocol code; each refusal that passes through here is
            // checked for that.
            EXPECT_EQ(error.protocolCode(), std::nullopt);
            return describe(error);
        }
    }

    test::TempFolder folder;
    std::stop_token noStop;
    // What an ordinary new file gets: with a umask of 022 this is 0644.
    const mode_t normalMode = 0666 & ~processUmask();
};

TEST_F(LocalByteWriterTest, ANewFileStaysPrivateUntilFinished)
{
    LocalByteWriter writer(path("new"), 0);
    EXPECT_TRUE(writer.createdByThis());
    write(writer, "hello");
    // Checked after data was written and before finish: until then nobody but the owner can read a
    // half-written file.
    EXPECT_EQ(modeOf(path("new")), 0600u);
    writer.finish(noStop);
    EXPECT_EQ(modeOf(path("new")), normalMode);
    writer.close();
    EXPECT_EQ(readFile(folder / "new"), "hello");
}

TEST_F(LocalByteWriterTest, OverwritingEmptiesAFileAndKeepsItsMode)
{
    // The old text is longer than the new, so a file that was not emptied would show its tail.
    writeFile(folder / "existing", "old content that is longer");
    ::chmod(path("existing").c_str(), 0640);
    LocalByteWriter writer(path("existing"), 0);
    EXPECT_FALSE(writer.createdByThis());
    EXPECT_FALSE(writer.promotesAtFinish());
    write(writer, "new");
    writer.finish(noStop);
    writer.close();
    EXPECT_EQ(readFile(folder / "existing"), "new");
    EXPECT_EQ(modeOf(path("existing")), 0640u);
}

// A private file stays private, whatever its name; a working file the caller names as such is widened.
TEST_F(LocalByteWriterTest, OnlyFilesGivenAFinishedModeAreWidenedWhenOpenedExisting)
{
    // Named like a working file and just as private, yet opened at offset 0 without a limit it
    // must stay 0600.
    const std::string partial = path("movie.mkv.corvane-part-0F4E2A6C-8D61-4C1B-9C3A-2B7E5D9A1F00");
    for (const std::string &item : {path("private"), partial}) {
        writeFile(item, "x");
        ::chmod(item.c_str(), 0600);
    }
    // The unnamed writer is destroyed at the end of this statement, before the mode is looked at.
    LocalByteWriter(partial, 0).finish(noStop);
    EXPECT_EQ(modeOf(partial), 0600u) << "a name is not a request";
    LocalByteWriter working(path("private"), 0);
    // Setting a limit is the request to widen. 0777 holds nothing back, so the result is the
    // normal mode.
    working.limitFinishedMode(0777);
    working.finish(noStop);
    EXPECT_EQ(modeOf(path("private")), normalMode);
}

// A row gives the mode found at finish and the limit set on the writer. Only a file that is 0600
// at that point is widened; any other mode can just be narrowed.
struct FinishedModeRow {
    const char *name;
    mode_t startMode; // the file's mode when finish comes
    mode_t limit;
    mode_t expected; // before the umask is applied to a widened file
};

class LocalByteWriterLimitTest : public LocalByteWriterTest,
                                 public testing::WithParamInterface<FinishedModeRow> {};

TEST_P(LocalByteWriterLimitTest, FinishNeverLeavesTheFileMoreOpenThanItsLimit)
{
    const FinishedModeRow &row = GetParam();
    // The file is made by this writer, and its mode is then changed by path behind the writer's
    // back, so finish has to go by the mode it finds.
    LocalByteWriter writer(path("partial"), 0);
    ::chmod(path("partial").c_str(), row.startMode);
    writer.limitFinishedMode(static_cast<std::uint16_t>(row.limit));
    write(writer, "data");
    writer.finish(noStop);
    // Only a widened file depends on the umask. With 022 a limit of 0640 gives 0640 & 0644 = 0640;
    // with 077 it gives 0640 & 0600 = 0600. The row that starts at 0644 is compared as it stands.
    const mode_t expected = row.startMode == 0600 ? row.expected & normalMode : row.expected;
    EXPECT_EQ(modeOf(path("partial")), expected);
}

// A limit of 0777 still gives no execute bits, as 0666 is the most a file is widened to. A limit
// of 0400 takes away even the owner's right to write.
INSTANTIATE_TEST_SUITE_P(Limits, LocalByteWriterLimitTest,
                         testing::Values(FinishedModeRow{"ownerOnlySource", 0600, 0600, 0600},
                                         FinishedModeRow{"groupReadableSource", 0600, 0640, 0640},
                                         FinishedModeRow{"openSource", 0600, 0777, 0666},
                                         FinishedModeRow{"alreadyOpenIsNarrowed", 0644, 0600, 0600},
                                         FinishedModeRow{"readOnlySource", 0600, 0400, 0400}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LocalByteWriterTest, FinishTwiceFlushesTwiceAndWidensOnce)
{
    LocalByteWriter writer(path("new"), 0);
    writer.finish(noStop);
    // The first finish uses up the widening, so the 0600 set by hand next must survive the second.
    EXPECT_FALSE(writer.promotesAtFinish());
    ::chmod(path("new").c_str(), 0600);
    writer.finish(noStop);
    EXPECT_EQ(modeOf(path("new")), 0600u);
}

TEST_F(LocalByteWriterTest, ResumingCutsToTheConfirmedOffsetAndWritesOn)
{
    writeFile(folder / "partial", std::string(100, 'a') + std::string(50, 'b'));
    ::chmod(path("partial").c_str(), 0600);
    // Of the 150 bytes the first 100 are confirmed. The 50 after them are cut off, and "cc" lands
    // at offset 100, which makes 102 bytes.
    LocalByteWriter writer(path("partial"), 100);
    // A private file resumed at an offset above 0 is widened without a limit being set, unlike one
    // opened at 0.
    EXPECT_TRUE(writer.promotesAtFinish());
    write(writer, "cc");
    writer.finish(noStop);
    writer.close();
    EXPECT_EQ(readFile(folder / "partial"), std::string(100, 'a') + "cc");
    EXPECT_EQ(modeOf(path("partial")), normalMode);
}

TEST_F(LocalByteWriterTest, RefusalsLeaveEverythingAsItWas)
{
    writeFile(folder / "short", std::string(50, 's'));
    writeFile(folder / "target", "target");
    fs::create_symlink(folder / "target", folder / "link");
    fs::create_directory(folder / "sub");

    // Resuming past the end would leave a gap of 50 bytes that were never written, so the writer
    // refuses.
    EXPECT_EQ(openFailure(path("short"), 100),
              "localFilesystem: " + path("short") +
                  " is shorter (50 bytes) than the 100 confirmed, so it cannot be resumed");
    // An offset above 0 asks for a file that must be there already, so none is created and the
    // category is notFound.
    EXPECT_EQ(openFailure(path("missing"), 100),
              "notFound: could not open " + path("missing") + " for writing: No such file or directory");
    // At offset 0 the file would be created, so the same system error now speaks of the folder and
    // comes out as localFilesystem.
    EXPECT_EQ(openFailure(path("no/new"), 0), "localFilesystem: could not open " + path("no/new") +
                                                  " for writing: No such file or directory");
    // A link as the last part of the path is not followed, at offset 0 or when resuming, even
    // though its target is an ordinary file.
    for (const std::int64_t offset : {0, 3})
        EXPECT_EQ(openFailure(path("link"), offset), "localFilesystem: could not open " + path("link") +
                                                         " for writing: Too many levels of symbolic links");
    EXPECT_EQ(openFailure(path("sub"), 0),
              "localFilesystem: could not open " + path("sub") + " for writing: Is a directory");

    // The short file must keep all its bytes, the link's target its text, and no file may have
    // appeared under the missing name.
    EXPECT_EQ(readFile(folder / "short"), std::string(50, 's'));
    EXPECT_EQ(readFile(folder / "target"), "target");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// A pipe that has a reader opens without blocking, and is then refused for not being a regular file.
TEST_F(LocalByteWriterTest, APipeIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // O_NONBLOCK lets this open return although nobody writes yet; without it the test would hang
    // here. The descriptor stays open until the writer has been refused.
    const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(openFailure(path("pipe"), 0),
              "localFilesystem: " + path("pipe") + " is not a regular file, so nothing is written to it");
    ::close(reader);
}

TEST_F(LocalByteWriterTest, AnotherUsersFileIsNeverOverwritten)
{
    // Root could write to this file, so the refusal comes from the writer's own look at the owner
    // and not from the kernel.
    CORVANE_REQUIRE_ROOT();
    writeFile(folder / "theirs", "their data");
    ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(openFailure(path("theirs"), 0),
              "permissionDenied: " + path("theirs") + " belongs to someone else, so it is not overwritten");
    EXPECT_EQ(readFile(folder / "theirs"), "their data");
}

TEST_F(LocalByteWriterTest, AFolderOthersMayNotWriteIsPermissionDenied)
{
    CORVANE_REQUIRE_ROOT();
    ::chmod(folder.path().c_str(), 0755);
    // 0755 lets the other user enter the folder but not create anything in it.
    EXPECT_EQ(test::runAsOtherUser([&] { return openFailure(path("new"), 0); }),
              "permissionDenied: could not open " + path("new") + " for writing: Permission denied");
}

TEST_F(LocalByteWriterTest, WritingAfterCloseFailsAndEmptyDataIsNoCall)
{
    LocalByteWriter writer(path("new"), 0);
    // Empty data is accepted and changes nothing; after close, a write that has data is an error.
    write(writer, "");
    writer.close();
    try {
        write(writer, "late");
        FAIL() << "wrote after close";
    } catch (const TransferError &error) {
        EXPECT_EQ(describe(error), "localFilesystem: write after close");
    }
    // Unlike write, sync and finish are quiet after close. finish no longer widens either, so a
    // file closed too early stays 0600, and it is not deleted.
    writer.sync(noStop);
    writer.finish(noStop);
    EXPECT_EQ(modeOf(path("new")), 0600u);
    EXPECT_TRUE(fs::exists(folder / "new"));
}

// The look at what was opened fails for both; only the file the writer made goes. (The C library asks the
// kernel for that look as newfstatat, ThreadSanitizer's interceptor as fstat: both fail.)
TEST_F(LocalByteWriterTest, AFailedOpeningRemovesOnlyTheFileItCreated)
{
    writeFile(folder / "existing", "kept");
    // The first function sets up the failing calls and the second runs under them. Both happen in
    // a child process, so the checks below can still look at the files normally.
    const std::string result = test::runInChild(
        [] { return test::failSystemCall(__NR_newfstatat, EIO) && test::failSystemCall(__NR_fstat, EIO); },
        [&] { return openFailure(path("new"), 0) + " | " + openFailure(path("existing"), 0); });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    // A failed look at the file is reported in the same words as a file of the wrong kind.
    EXPECT_EQ(result, "localFilesystem: " + path("new") +
                          " is not a regular file, so nothing is written to it | localFilesystem: " +
                          path("existing") + " is not a regular file, so nothing is written to it");
    EXPECT_FALSE(fs::exists(folder / "new"));
    // The text is still there although offset 0 would empty the file, so the cut has to come after
    // the look.
    EXPECT_EQ(readFile(folder / "existing"), "kept");
}

// A file that is there already is cut to the offset; a failure to cut it leaves it as it was.
TEST_F(LocalByteWriterTest, AFailedCutOfAnExistingFileLeavesIt)
{
    writeFile(folder / "existing", "kept");
    const std::string result = test::runInChild([] { return test::failSystemCall(__NR_ftruncate, EIO); },
                                                [&] { return openFailure(path("existing"), 0); });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    EXPECT_EQ(result, "localFilesystem: could not position " + path("existing") + " at 0");
    // The file is emptied by ftruncate and not by the open itself; otherwise the text would be
    // lost before the failure.
    EXPECT_EQ(readFile(folder / "existing"), "kept");
}

TEST_F(LocalByteWriterTest, AFullDeviceIsQuotaOrSpace)
{
    fs::create_directory(folder / "small");
    const std::string result = test::runOnPrivateTmpfs(path("small"), "size=64k", [&] {
        LocalByteWriter writer(path("small/big"), 0);
        // One MiB is sixteen times the 64 KiB the file system holds, so the write has to run out
        // of space.
        write(writer, std::string(1 << 20, 'x'));
        return std::string("wrote everything");
    });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    // The lack of space must surface as a category of its own, quotaOrSpace, and not as the
    // general localFilesystem.
    EXPECT_EQ(result, "error quotaOrSpace: No space left on device");
}

} // namespace
} // namespace corvane
