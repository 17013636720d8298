/*
 * Compares pairs of files by digest and checks the outcome given for each pair, in the order
 * asked. The fixture writes a left and a right folder, and each test names pairs in them and
 * passes a service for either side. Hooks on a service make its checksum call fail or be cancelled
 * part-way, which shows when the comparison falls back to reading, when it gives up on one pair
 * and when it stops. The size total is tested apart, without files.
 */
#include "TransferCore/FileTools/ContentComparison.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

using Pair = ContentComparison::Pair;
using Result = ContentComparison::Result;
using Outcome = ContentComparison::Outcome;

class ContentComparisonTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(folder / "left/same.txt", "same contents\n");
        test::writeFile(folder / "right/same.txt", "same contents\n");
        // Both files are six bytes long and differ in the last one, so sizes alone cannot tell
        // them apart.
        test::writeFile(folder / "left/one byte.bin", "abcdef");
        test::writeFile(folder / "right/one byte.bin", "abcdeF");
        test::writeFile(folder / "left/empty", "");
        test::writeFile(folder / "right/empty", "");
        // Has no left counterpart, so reading its pair fails on the left side.
        test::writeFile(folder / "right/only right", "r");
    }

    Pair pair(const std::string &name) const
    {
        return {name, folder / "left" / name, folder / "right" / name, std::nullopt};
    }

    test::TempFolder folder;
    LocalFileService local;
    ContentComparison comparison{FileDigest{.chunkSize = 4096}};
};

TEST_F(ContentComparisonTest, ComparesEachPairByItsDigests)
{
    std::vector<std::string> progress;
    const auto outcomes =
        comparison.compare({pair("same.txt"), pair("one byte.bin"), pair("empty"), pair("only right")}, local,
                           local, [&](const std::string &name) { progress.push_back(name); }, {});
    ASSERT_EQ(outcomes.size(), 4U);
    EXPECT_EQ(outcomes[0], (Outcome{"same.txt", Result::identical()}));
    EXPECT_EQ(outcomes[1], (Outcome{"one byte.bin", Result::differs()}));
    EXPECT_EQ(outcomes[2], (Outcome{"empty", Result::identical()}));
    EXPECT_EQ(outcomes[3].result.kind, Result::Kind::notCompared);
    // Just the start is compared, since the rest of the reason comes from the service's error.
    EXPECT_TRUE(outcomes[3].result.reason.starts_with(pair("only right").leftPath + " could not be read: "))
        << outcomes[3].result.reason;
    // Progress names the pair that could not be read as well, so a caller counting names reaches
    // the number of pairs.
    EXPECT_EQ(progress, (std::vector<std::string>{"same.txt", "one byte.bin", "empty", "only right"}));
    // An empty progress function is accepted here; with no pairs there would be nothing to report
    // anyway.
    EXPECT_TRUE(comparison.compare({}, local, local, {}, {}).empty());
}

TEST_F(ContentComparisonTest, ReadsTheFileWhenTheServiceCannotHashIt)
{
    test::HookedFileService failingChecksums;
    // The error is a plain local failure, not an unsupported operation, so the fall back to
    // reading must not depend on the service declaring that it cannot hash.
    failingChecksums.before = [](std::string_view call, const std::string &) {
        if (call == "checksum")
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "could not hash");
    };
    const auto outcomes =
        comparison.compare({pair("same.txt"), pair("one byte.bin")}, failingChecksums, local, {}, {});
    EXPECT_EQ(outcomes,
              (std::vector<Outcome>{{"same.txt", Result::identical()}, {"one byte.bin", Result::differs()}}));
    // The file is opened once on the failing side, which proves that the digest came from reading
    // it.
    EXPECT_EQ(failingChecksums.calls.startingWith("openReader " + pair("same.txt").leftPath).size(), 1U);
}

TEST_F(ContentComparisonTest, AStopMarksThePairBeingHashedAndEveryLaterOne)
{
    test::HookedFileService hooked;
    std::stop_source stop;
    hooked.before = [&](std::string_view call, const std::string &path) {
        // The stop and the cancelled error come together, as when a running hash is interrupted.
        // The first pair is already done and keeps its result.
        if (call == "checksum" && path.ends_with("one byte.bin")) {
            stop.request_stop();
            throw TransferError::cancelled();
        }
    };
    const auto outcomes =
        comparison.compare({pair("same.txt"), pair("one byte.bin"), pair("empty"), pair("same.txt")}, hooked,
                           hooked, {}, stop.get_token());
    const Result stopped = Result::notCompared("the comparison was stopped");
    // The last pair repeats the first, yet it is marked stopped: an earlier result for the same
    // files is not reused.
    EXPECT_EQ(outcomes, (std::vector<Outcome>{{"same.txt", Result::identical()},
                                              {"one byte.bin", stopped},
                                              {"empty", stopped},
                                              {"same.txt", stopped}}));
}

TEST(ContentComparisonTotal, AddsKnownSizesSaturatingAndNeedsThemAll)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ContentComparison::totalBytes({}), 0);
    // One unknown size makes the whole total unknown, rather than giving 30 for the two that are
    // known. No pairs at all is a known total of 0.
    EXPECT_EQ(
        ContentComparison::totalBytes({{"a", "", "", 10}, {"b", "", "", std::nullopt}, {"c", "", "", 20}}),
        std::nullopt);
    EXPECT_EQ(ContentComparison::totalBytes({{"a", "", "", 10}, {"c", "", "", 20}}), 30);
    // Adding 1 to the largest value would overflow a signed integer, so the sum stays at the
    // largest value.
    EXPECT_EQ(ContentComparison::totalBytes({{"a", "", "", largest}, {"b", "", "", 1}}), largest);
}

} // namespace
} // namespace corvane
