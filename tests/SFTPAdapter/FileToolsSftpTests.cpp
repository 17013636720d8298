// Digests, content comparison and content search through the SFTP file service on the test sshd, against
// the standard tools and the local disk.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/ContentComparison.h"
#include "TransferCore/FileTools/FileDigest.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/FileTools/SearchFixtureTree.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Result = ContentComparison::Result;
using Outcome = ContentComparison::Outcome;

class ServerFileToolsSftpTests : public test::SftpServerTest {};

TEST_F(ServerFileToolsSftpTests, DigestsEqualTheStandardTools)
{
    const std::string path = folder->makeFile("data.bin", test::randomBytes(1'500'001, 5));
    const std::string empty = folder->makeFile("empty", "");
    const FileDigest digest;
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
    changed[350'000] ^= 1;
    test::writeFile(local / "same.bin", contents);
    test::writeFile(local / "changed.bin", contents);
    folder->makeFile("same.bin", contents);
    folder->makeFile("changed.bin", changed);
    test::writeFile(local / "only here", "x");
    LocalFileService disk;
    const ContentComparison comparison{FileDigest{.chunkSize = 65'536}};
    const auto pair = [&](const std::string &name, bool serverLeft = false) {
        const std::string onDisk = local / name;
        const std::string onServer = *folder / name;
        return ContentComparison::Pair{
            name, serverLeft ? onServer : onDisk, serverLeft ? onDisk : onServer, {}};
    };

    const auto outcomes = comparison.compare({pair("same.bin"), pair("changed.bin"), pair("only here")}, disk,
                                             *session, {}, {});
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0], (Outcome{"same.bin", Result::identical()}));
    EXPECT_EQ(outcomes[1], (Outcome{"changed.bin", Result::differs()}));
    EXPECT_EQ(outcomes[2].result.kind, Result::Kind::notCompared);
    EXPECT_TRUE(outcomes[2].result.reason.starts_with(*folder / "only here" + " could not be read: "))
        << outcomes[2].result.reason;

    // Missing on the server's side, which is the left one here: its reason comes first.
    const auto missingLeft = comparison.compare({pair("only here", true)}, *session, disk, {}, {});
    ASSERT_EQ(missingLeft.size(), 1U);
    EXPECT_TRUE(missingLeft[0].result.reason.starts_with(*folder / "only here" + " could not be read: "));

    std::stop_source stop;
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

TEST_F(ServerFileToolsSftpTests, ContentSearchFindsWhatGrepFinds)
{
    const std::filesystem::path root = folder->path();
    test::makeSearchFixtureTree(root);
    for (const auto &item : std::filesystem::recursive_directory_iterator(root))
        folder->giveToAccount(item.path().string());
    test::expectSearchEqualsGrep(*session, folder->path(), root);
}

} // namespace
} // namespace corvane
