/*
 * Runs digest and verify on temporary files and checks them against command-line tools in both
 * directions: digests must equal the tools' own, lists written here must pass their check, and
 * lists they write must parse and verify. A single digest reports trouble by throwing, while
 * verify gives each line an outcome. A hooked service lets a stop arrive in the middle of a
 * verification.
 */
#include "TransferCore/FileTools/FileDigest.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Algorithm = FileDigest::Algorithm;
using Outcome = FileDigest::Outcome;

class FileDigestToolsTest : public testing::TestWithParam<Algorithm> {};

TEST_P(FileDigestToolsTest, EqualsTheStandardTools)
{
    const test::TempFolder folder;
    test::writeFile(folder / "empty", "");
    test::writeFile(folder / "small", "x");
    // This is 45 whole chunks of 65,536 bytes and a last one of 50,881, so state must carry across
    // chunks and a partial end.
    test::writeFile(folder / "large", test::randomBytes(3'000'001, 28));
    LocalFileService local;
    const FileDigest digest{.chunkSize = 65'536};
    for (const char *name : {"empty", "small", "large"}) {
        const std::string path = folder / name;
        EXPECT_EQ(digest.digest(path, GetParam(), local, {}),
                  test::toolDigest(std::string(toString(GetParam())), path))
            << name;
    }
}

// toString supplies both the name passed to toolDigest and the test's suffix, so its results must
// stay free of characters GoogleTest rejects in names, such as hyphens.
INSTANTIATE_TEST_SUITE_P(Algorithms, FileDigestToolsTest,
                         testing::Values(Algorithm::sha256, Algorithm::md5, Algorithm::crc32),
                         [](const auto &info) { return std::string(toString(info.param)); });

TEST(FileDigest, RendersCrcWithLeadingZerosAndReportsProgress)
{
    const test::TempFolder folder;
    test::writeFile(folder / "x31", "x31");
    test::writeFile(folder / "a", std::string(1000, 'a'));
    LocalFileService local;
    std::vector<std::int64_t> totals;
    const FileDigest digest{.chunkSize = 300};
    const std::string crc = digest.digestWithProgress(
        folder / "a", Algorithm::crc32, local, [&](std::int64_t total) { totals.push_back(total); }, {});
    EXPECT_EQ(crc, test::toolDigest("crc32", folder / "a"));
    // Totals are cumulative, one for each chunk: three of 300 bytes, then the remaining 100.
    // Reaching the end of the file adds no further report.
    EXPECT_EQ(totals, (std::vector<std::int64_t>{300, 600, 900, 1000}));
    // This content was picked for a checksum with two leading zeros; dropping them would leave six
    // digits instead of eight.
    EXPECT_EQ(digest.digest(folder / "x31", Algorithm::crc32, local, {}), "001685F0");
}

TEST(FileDigest, PassesOnTheServiceErrorAndStops)
{
    const test::TempFolder folder;
    LocalFileService local;
    const FileDigest digest;
    const auto missing =
        test::caught<TransferError>([&] { digest.digest(folder / "none", Algorithm::md5, local, {}); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->category(), TransferErrorCategory::notFound);

    test::writeFile(folder / "file", "contents");
    std::stop_source stop;
    stop.request_stop();
    // The file exists and is readable, so the error can come from the stop alone. It must be
    // thrown, not turned into a digest of part of the content.
    const auto stopped = test::caught<TransferError>(
        [&] { digest.digest(folder / "file", Algorithm::md5, local, stop.get_token()); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->category(), TransferErrorCategory::cancelled);
}

// A folder of files and the checksum lines of them, each listed as `sha256sum` would list it.
class VerifyTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(folder / "a b.txt", "alpha\n");
        test::writeFile(folder / "sub/c.bin", test::randomBytes(100'000, 3));
        test::writeFile(folder / "d.txt", "delta\n");
    }

    std::string run(const std::string &command)
    {
        // The folder goes to the shell as $0, outside the command text, so its path needs no
        // escaping. The && keeps the command from running elsewhere if cd fails.
        return test::runCommand({"sh", "-c", "cd \"$0\" && " + command, folder.path().string()})
            .standardOutput;
    }

    test::TempFolder folder;
    LocalFileService local;
    FileDigest digest{.chunkSize = 4096};
};

TEST_F(VerifyTest, FilesWeWritePassTheStandardTools)
{
    for (const Algorithm algorithm : {Algorithm::sha256, Algorithm::md5}) {
        std::vector<FileDigest::Line> lines;
        for (const char *name : {"a b.txt", "sub/c.bin", "d.txt"})
            lines.push_back({digest.digest(folder / name, algorithm, local, {}), name});
        test::writeFile(folder / "list", FileDigest::fileText(lines, algorithm));
        const std::string tool = algorithm == Algorithm::sha256 ? "sha256sum" : "md5sum";
        // With --quiet the tool prints nothing for files that match, and echo runs when it exits
        // with success, so this exact output means that the whole list passed.
        EXPECT_EQ(run(tool + " -c --quiet list && echo passed"), "passed\n") << tool;
    }
}

TEST_F(VerifyTest, VerifiesWhatTheStandardToolsWriteBinaryMarkersAndCrlfIncluded)
{
    const std::string binary = run("sha256sum -b 'a b.txt' sub/c.bin d.txt");
    const std::string crlf = run("md5sum 'a b.txt' sub/c.bin d.txt | sed 's/$/\\r/'");
    // These two checks make sure the input really has the binary marker and the CRLF endings.
    // Without them the test could pass on plain lists and prove nothing about either form.
    ASSERT_NE(binary.find(" *a b.txt"), std::string::npos);
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    const std::vector<FileDigest::Verification> allMatched{
        {"a b.txt", Outcome::matched()}, {"sub/c.bin", Outcome::matched()}, {"d.txt", Outcome::matched()}};
    EXPECT_EQ(digest.verify(FileDigest::parse(binary, Algorithm::sha256), folder.path(), Algorithm::sha256,
                            local, {}, {}),
              allMatched);
    EXPECT_EQ(
        digest.verify(FileDigest::parse(crlf, Algorithm::md5), folder.path(), Algorithm::md5, local, {}, {}),
        allMatched);
}

TEST_F(VerifyTest, GivesEachLineItsOutcome)
{
    const std::string alpha = digest.digest(folder / "a b.txt", Algorithm::sha256, local, {});
    std::string upper = alpha;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // In order: a right digest in upper case, another file's digest, a file that does not exist, a
    // name that climbs out of the folder, and a folder instead of a file.
    const std::vector<FileDigest::Line> lines{
        {upper, "a b.txt"}, {alpha, "d.txt"}, {alpha, "gone.txt"}, {alpha, "../a b.txt"}, {alpha, "sub"}};
    std::vector<std::string> started;
    const auto verifications = digest.verify(lines, folder.path(), Algorithm::sha256, local,
                                             [&](const std::string &path) { started.push_back(path); }, {});
    ASSERT_EQ(verifications.size(), 5U);
    EXPECT_EQ(verifications[0].outcome, Outcome::matched());
    // The outcome carries the listed digest first and the computed one second.
    EXPECT_EQ(verifications[1].outcome,
              Outcome::differed(alpha, digest.digest(folder / "d.txt", Algorithm::sha256, local, {})));
    EXPECT_EQ(verifications[2].outcome, Outcome::missing());
    EXPECT_EQ(verifications[3].outcome, Outcome::unreadable("that name would point outside this folder"));
    // For a folder just the kind and the presence of a reason are fixed, not its wording.
    EXPECT_EQ(verifications[4].outcome.kind, Outcome::Kind::unreadable);
    EXPECT_FALSE(verifications[4].outcome.reason.empty());
    // The callback runs for each line in list order, even where the name is refused or the file is
    // missing.
    EXPECT_EQ(started, (std::vector<std::string>{"a b.txt", "d.txt", "gone.txt", "../a b.txt", "sub"}));
}

TEST_F(VerifyTest, AStopLeavesTheLinesAfterItUnchecked)
{
    std::vector<FileDigest::Line> lines;
    for (const char *name : {"a b.txt", "sub/c.bin", "d.txt"})
        lines.push_back({digest.digest(folder / name, Algorithm::crc32, local, {}), name});
    test::HookedFileService hooked;
    std::stop_source stop;
    // The stop comes while the second file is being read.
    hooked.before = [&](std::string_view call, const std::string &path) {
        if (call == "read" && path.ends_with("c.bin"))
            stop.request_stop();
    };
    std::vector<std::string> started;
    const auto verifications = digest.verify(
        lines, folder.path(), Algorithm::crc32, hooked,
        [&](const std::string &path) { started.push_back(path); }, stop.get_token());
    // The first result survives the stop. The file being read becomes unchecked, not unreadable,
    // since nothing is wrong with it. The third gets the same outcome without being started, so
    // its name is absent from the list below.
    EXPECT_EQ(verifications, (std::vector<FileDigest::Verification>{{"a b.txt", Outcome::matched()},
                                                                    {"sub/c.bin", Outcome::unchecked()},
                                                                    {"d.txt", Outcome::unchecked()}}));
    EXPECT_EQ(started, (std::vector<std::string>{"a b.txt", "sub/c.bin"}));
}

} // namespace
} // namespace corvane
