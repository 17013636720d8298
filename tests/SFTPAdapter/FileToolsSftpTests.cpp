// Digests, content comparison and content search through the SFTP file service on the test sshd, against
// the standard tools and the local disk.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/ContentComparison.h"
#include "TransferCore/FileTools/FileComparison.h"
#include "TransferCore/FileTools/FileDigest.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/FileTools/CmpTool.h"
#include "tests/TransferCore/FileTools/SearchFixtureTree.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Result = ContentComparison::Result;
using Outcome = ContentComparison::Outcome;

// The fixture adds nothing of its own. Tests use the inherited `folder`, whose files can be opened
// both by their disk path and through the server, and the inherited `session`, which is passed
// wherever a file service is expected.
class ServerFileToolsSftpTests : public test::SftpServerTest {};

TEST_F(ServerFileToolsSftpTests, DigestsEqualTheStandardTools)
{
    // The length is odd, so it is no multiple of an even chunk size and the last read comes up
    // short.
    const std::string path = folder->makeFile("data.bin", test::randomBytes(1'500'001, 5));
    const std::string empty = folder->makeFile("empty", "");
    const FileDigest digest;
    // Looping over the enumeration brings a new algorithm under test by itself, provided its
    // `toString` name is one that `toolDigest` accepts.
    for (const auto algorithm : allCases<DigestAlgorithm>()) {
        const std::string name(toString(algorithm));
        EXPECT_EQ(digest.digest(path, algorithm, *session, {}), test::toolDigest(name, path)) << name;
        EXPECT_EQ(digest.digest(empty, algorithm, *session, {}), test::toolDigest(name, empty)) << name;
    }
}

TEST_F(ServerFileToolsSftpTests, ComparesLocalFilesWithTheirServerCopies)
{
    const test::TempFolder local;
    const std::string contents = test::randomBytes(700'000, 9);
    std::string changed = contents;
    // One flipped bit leaves the size unchanged, so only the contents can tell the copies apart.
    // With 65,536-byte chunks, offset 350,000 falls in the sixth of eleven, neither the first nor
    // the last.
    changed[350'000] ^= 1;
    test::writeFile(local / "same.bin", contents);
    test::writeFile(local / "changed.bin", contents);
    folder->makeFile("same.bin", contents);
    folder->makeFile("changed.bin", changed);
    test::writeFile(local / "only here", "x");
    LocalFileService disk;
    const ContentComparison comparison{FileDigest{.chunkSize = 65'536}};
    // The left path belongs to the first service given to `compare` and the right path to the
    // second. A pair built with `serverLeft` therefore needs the session passed before the disk.
    const auto pair = [&](const std::string &name, bool serverLeft = false) {
        const std::string onDisk = local / name;
        const std::string onServer = *folder / name;
        return ContentComparison::Pair{
            name, serverLeft ? onServer : onDisk, serverLeft ? onDisk : onServer, {}};
    };

    const auto outcomes = comparison.compare({pair("same.bin"), pair("changed.bin"), pair("only here")}, disk,
                                             *session, {}, {});
    ASSERT_EQ(outcomes.size(), 3U);
    // Outcomes are read by position, so they have to come back in the order of the pairs,
    // including those that could not be compared.
    EXPECT_EQ(outcomes[0], (Outcome{"same.bin", Result::identical()}));
    EXPECT_EQ(outcomes[1], (Outcome{"changed.bin", Result::differs()}));
    EXPECT_EQ(outcomes[2].result.kind, Result::Kind::notCompared);
    // Only the beginning is fixed, since the text after the colon describes the underlying
    // failure. A file that cannot be read ends its own pair and does not make `compare` throw.
    EXPECT_TRUE(outcomes[2].result.reason.starts_with(*folder / "only here" + " could not be read: "))
        << outcomes[2].result.reason;

    // Missing on the server's side, which is the left one here: its reason comes first.
    const auto missingLeft = comparison.compare({pair("only here", true)}, *session, disk, {}, {});
    ASSERT_EQ(missingLeft.size(), 1U);
    EXPECT_TRUE(missingLeft[0].result.reason.starts_with(*folder / "only here" + " could not be read: "));

    std::stop_source stop;
    // The callback receives a pair's name before that pair is settled: stopping at "changed.bin"
    // leaves it uncompared, while the finished first pair keeps its result. The name "same.bin"
    // occurs twice to show that a later pair does not inherit the earlier outcome.
    const auto stopped = comparison.compare(
        {pair("same.bin"), pair("changed.bin"), pair("same.bin")}, disk, *session,
        [&](const std::string &name) {
            if (name == "changed.bin")
                stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(stopped,
              (std::vector<Outcome>{{"same.bin", Result::identical()},
                                    {"changed.bin", Result::notCompared("the comparison was stopped")},
                                    {"same.bin", Result::notCompared("the comparison was stopped")}}));
}

TEST_F(ServerFileToolsSftpTests, ByteComparisonFindsWhatCmpFinds)
{
    const test::TempFolder local;
    const std::string contents = test::randomBytes(900'001, 3);
    std::string late = contents;
    // The difference sits near the end. With 262,144-byte chunks it lies in the fourth and last
    // one, 112,568 bytes in, so a correct offset needs the lengths of the earlier chunks added up.
    late[899'000] ^= 1;
    const std::pair<std::string, std::string> pairs[] = {
        {contents, contents}, {contents, late}, {contents.substr(0, 500'000), contents}, {"", ""}, {"", "x"}};
    LocalFileService disk;
    for (std::size_t index = 0; index < std::size(pairs); ++index) {
        const std::string name = "pair-" + std::to_string(index);
        test::writeFile(local / name, pairs[index].first);
        const std::string onServer = folder->makeFile(name, pairs[index].second);
        // Both paths are opened from the local disk here, the server's file included. An empty
        // result means that no differing byte was found.
        const auto expected = test::cmpOffset(local / name, onServer);
        const auto verdict =
            FileComparison::compareBytes(local / name, disk, onServer, *session, 262'144, {}, {});
        // Unequal lengths are checked first because they decide the verdict alone. The
        // 500,000-byte prefix, for example, has no differing byte within the common part, so an
        // offset would say nothing useful.
        if (pairs[index].first.size() != pairs[index].second.size())
            EXPECT_EQ(verdict.kind, FileComparison::Verdict::Kind::differentSizes) << name;
        else if (expected)
            EXPECT_EQ(verdict, FileComparison::Verdict::firstDifference(*expected)) << name;
        else
            EXPECT_EQ(verdict, FileComparison::Verdict::identical(FileComparison::Method::bytes)) << name;
        // The server first, with a chunk that does not divide the files.
        const auto reversed =
            FileComparison::compareBytes(onServer, *session, local / name, disk, 4093, {}, {});
        // Kind and offset must not depend on which side is left or on the chunk size. With
        // 4,093-byte chunks the last read of 900,001 bytes holds 3,634.
        EXPECT_EQ(reversed.kind, verdict.kind) << name;
        EXPECT_EQ(reversed.offset, verdict.offset) << name;
    }
}

TEST_F(ServerFileToolsSftpTests, ContentSearchFindsWhatGrepFinds)
{
    const std::filesystem::path root = folder->path();
    test::makeSearchFixtureTree(root);
    // The iteration yields subfolders as well as files, but not `root` itself.
    for (const auto &item : std::filesystem::recursive_directory_iterator(root))
        folder->giveToAccount(item.path().string());
    test::expectSearchEqualsGrep(*session, folder->path(), root);
}

} // namespace
} // namespace corvane
