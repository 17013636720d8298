// Splitting and joining between the local disk and the test sshd, in both directions.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/SplitJoin.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/FileTools/CmpTool.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

class SplitJoinSftpTests : public test::SftpServerTest {
protected:
    // Part sizes in these tests are not multiples of the chunk size, so parts end inside a chunk:
    // 300,000 is four chunks of 65,536 and 37,856 bytes more.
    const SplitJoin tool{.chunkSize = 65'536, .digest = FileDigest{.chunkSize = 65'536}};
    const test::TempFolder local;
    LocalFileService disk;
};

TEST_F(SplitJoinSftpTests, SplitsOntoTheServerAndJoinsBackFromIt)
{
    const std::string contents = test::randomBytes(1'000'001, 21);
    test::writeFile(local / "movie.mkv", contents);
    const auto parts = tool.split(local / "movie.mkv", folder->path(), 300'000, disk, session.get(), {}, {});
    ASSERT_EQ(parts.size(), 4U);
    // The last part holds the remainder: 1,000,001 less three parts of 300,000.
    EXPECT_EQ(parts[3], (SplitJoin::Part{*folder / "movie.mkv.004", 100'001}));
    EXPECT_EQ(test::contentOf(*folder / "movie.mkv.002"), contents.substr(300'000, 300'000));
    // The checksum file is one line with the source's name and the CRC-32 of the whole file, not
    // of the parts.
    EXPECT_EQ(test::contentOf(*folder / "movie.mkv.crc"),
              "movie.mkv " + test::toolDigest("crc32", local / "movie.mkv") + "\n");

    // Joined from the server onto the local disk, and on the server itself.
    EXPECT_EQ(tool.join(parts[1].path, local / "joined.mkv", *session, &disk, {}, {}), 1'000'001);
    // The join was given the second part and still has to yield the whole file, so any part can
    // name the set.
    EXPECT_FALSE(test::cmpOffset(local / "movie.mkv", local / "joined.mkv"));
    EXPECT_EQ(tool.join(parts[0].path, *folder / "joined.mkv", *session, nullptr, {}, {}), 1'000'001);
    EXPECT_FALSE(test::cmpOffset(local / "movie.mkv", *folder / "joined.mkv"));
}

TEST_F(SplitJoinSftpTests, SplitsFromTheServerAndChecksAJoinOntoIt)
{
    const std::string contents = test::randomBytes(500'000, 22);
    const std::string source = folder->makeFile("data.bin", contents);
    const auto parts = tool.split(source, local.path(), 200'000, *session, &disk, {}, {});
    // 500,000 bytes make two parts of 200,000 and one of 100,000.
    ASSERT_EQ(parts.size(), 3U);
    for (const auto &part : parts)
        EXPECT_EQ(test::readFile(part.path).size(), static_cast<std::size_t>(part.bytes));

    // A damaged part fails the check on the server, which keeps no output and no working file.
    std::string damaged = test::readFile(local / "data.bin.002");
    // Flipping one bit always changes the byte and keeps the part's size, so only the checksum can
    // tell.
    damaged[1234] ^= 0x40;
    test::writeFile(local / "data.bin.002", damaged);
    const auto mismatch = test::caught<SplitJoin::Failure>(
        [&] { tool.join(local / "data.bin.001", *folder / "joined.bin", disk, session.get(), {}, {}); });
    // Stops the test here if nothing was thrown, since the next line dereferences the result.
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->kind(), SplitJoin::Failure::Kind::checksumMismatch);
    // The source made at the start lies in this folder too, so it is the one name allowed; a
    // partial joined.bin or a leftover working file would fail the comparison.
    for (const auto &entry : std::filesystem::directory_iterator(folder->path()))
        EXPECT_EQ(entry.path().filename(), "data.bin");
}

} // namespace
} // namespace corvane
