/*
 * Checks how LocalByteReader opens a file at an offset, reads it in chunks and refuses what it
 * cannot transfer. An empty chunk is the sign of the end, and every reading test relies on it.
 * Failures arrive as TransferError from the constructor or from read, and are compared as
 * "category: message" text. The refusals are a table in which each row builds its own obstacle in
 * a fresh folder; the case of another user's file stands apart because it needs root.
 */
#include "LocalFS/LocalByteReader.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::describe;

std::string text(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class LocalByteReaderTest : public ::testing::Test {
protected:
    std::string path(const std::string &relative) const { return (folder / relative).string(); }

    test::TempFolder folder;
    // A default-made token has no stop source behind it, so it never asks for a stop.
    std::stop_token noStop;
};

TEST_F(LocalByteReaderTest, ReadsFromTheOffsetToTheEndThenEmpty)
{
    test::writeFile(folder / "f", "0123456789");
    // From offset 3 the ten bytes leave seven: the first read takes four, and the second asks for
    // 100 and gets the last three.
    LocalByteReader reader(path("f"), 3);
    EXPECT_EQ(text(reader.read(4, noStop)), "3456");
    EXPECT_EQ(text(reader.read(100, noStop)), "789");
    EXPECT_TRUE(reader.read(100, noStop).empty());
    reader.close();
    // A second close does no harm, and a read after it gives the empty chunk of the end, not an
    // error.
    reader.close();
    EXPECT_TRUE(reader.read(100, noStop).empty());
}

// A read asks for no more than the file held when it was opened (plus a margin); a file that grew or shrank
// since is still read exactly to its end.
TEST_F(LocalByteReaderTest, AFileThatChangedSizeAfterOpeningIsReadToItsEnd)
{
    // The grown text goes more than three smallest reads past the ten bytes seen at opening, so a
    // reader that trusted the old size would stop short.
    const std::string grown = std::string(10, 'a') + std::string(3 * LocalByteReader::smallestRead + 5, 'b');
    for (const auto &[name, atOpen, atRead] : {std::tuple{"grown", std::string(10, 'a'), grown},
                                               std::tuple{"shrunk", grown, std::string(10, 'a')}}) {
        test::writeFile(folder / name, atOpen);
        LocalByteReader reader(path(name), 0);
        // The change has to come after the reader is made and before its first read, since the
        // size seen at opening is what is being tested.
        test::writeFile(folder / name, atRead);
        std::string read;
        // The loop stops only at an empty chunk; one shorter than asked for does not mean the end.
        for (Bytes chunk = reader.read(1 << 20, noStop); !chunk.empty(); chunk = reader.read(1 << 20, noStop))
            read += text(chunk);
        EXPECT_EQ(read, atRead) << name;
    }
}

TEST_F(LocalByteReaderTest, AnOffsetPastTheEndReadsAsTheEnd)
{
    test::writeFile(folder / "f", "12345");
    // Opening succeeds although offset 10 lies beyond the five bytes; the read is what meets the
    // end.
    LocalByteReader reader(path("f"), 10);
    EXPECT_TRUE(reader.read(100, noStop).empty());
}

TEST_F(LocalByteReaderTest, AStopRequestedBeforeAReadCancelsIt)
{
    test::writeFile(folder / "f", "12345");
    LocalByteReader reader(path("f"), 0);
    std::stop_source stop;
    // The file has five bytes to give, so only the stop can keep this read from returning them.
    stop.request_stop();
    try {
        reader.read(10, stop.get_token());
        FAIL() << "read despite the stop";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
    }
}

// One thing that cannot be opened: prepare builds it in an empty folder, and item is its path
// relative to that folder.
struct OpenRefusal {
    const char *name;
    std::function<void(const fs::path &folder)> prepare;
    const char *item;
    const char *expected; // "category: message" with <p> for the item's path
};

class LocalByteReaderRefusalTest : public ::testing::TestWithParam<OpenRefusal> {};

// A pipe with no writer would block an ordinary open; the reader refuses it at once.
TEST_P(LocalByteReaderRefusalTest, RefusesWithItsText)
{
    const OpenRefusal &row = GetParam();
    test::TempFolder folder;
    row.prepare(folder.path());
    const std::string item = (folder / row.item).string();
    try {
        LocalByteReader reader(item, 0);
        FAIL() << "opened";
    } catch (const TransferError &error) {
        // The path differs on each run, so it is put into the expected text here.
        EXPECT_EQ(describe(error), test::substituted(row.expected, "<p>", item));
        EXPECT_EQ(error.protocolCode(), std::nullopt);
    }
}

// The category follows the cause of the failure: a missing file is notFound, a path that leads
// through a file is permissionDenied, and a loop of links or anything but a regular file is
// localFilesystem.
INSTANTIATE_TEST_SUITE_P(
    Opening, LocalByteReaderRefusalTest,
    ::testing::Values(
        OpenRefusal{"missing", [](const fs::path &) {}, "missing",
                    "notFound: could not open <p> for reading: No such file or directory"},
        OpenRefusal{"pipe", [](const fs::path &f) { ::mkfifo((f / "pipe").c_str(), 0600); }, "pipe",
                    "localFilesystem: <p> is not a regular file, so it is not transferred"},
        OpenRefusal{"folder", [](const fs::path &f) { fs::create_directory(f / "sub"); }, "sub",
                    "localFilesystem: <p> is not a regular file, so it is not transferred"},
        OpenRefusal{"linkLoop",
                    [](const fs::path &f) {
                        // The first argument is the target: a leads to b and b back to a, so
                        // neither resolves.
                        fs::create_symlink(f / "b", f / "a");
                        fs::create_symlink(f / "a", f / "b");
                    },
                    "a",
                    "localFilesystem: could not open <p> for reading: Too many levels of symbolic links"},
        OpenRefusal{"throughAFile", [](const fs::path &f) { test::writeFile(f / "file", "x"); }, "file/x",
                    "permissionDenied: could not open <p> for reading: Not a directory"}),
    [](const ::testing::TestParamInfo<OpenRefusal> &info) { return std::string(info.param.name); });

TEST_F(LocalByteReaderTest, AnotherUsersPrivateFileIsPermissionDenied)
{
    // Root may read any file, so the open has to run as someone else. The folder is set to 0755 so
    // that this user can enter it and is stopped by the file's own 0600.
    CORVANE_REQUIRE_ROOT();
    ::chmod(folder.path().c_str(), 0755);
    test::writeFile(folder / "private", "secret");
    ::chmod(path("private").c_str(), 0600);
    EXPECT_EQ(test::runAsOtherUser([&] {
                  LocalByteReader reader(path("private"), 0);
                  return text(reader.read(10, noStop));
              }),
              "error permissionDenied: could not open " + path("private") +
                  " for reading: Permission denied");
}

} // namespace
} // namespace corvane
