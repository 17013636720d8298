/*
 * Checks the comparison of two directory listings, which yields for each side a map from file name
 * to the way that file differs. Each table row is compared twice, the second time with the sides
 * exchanged, so an expectation has to hold in both directions. The file and folder helpers build
 * the entries around one fixed time, and a row states only what departs from it. The last test
 * covers the name sets derived from the two maps.
 */
#include "TransferCore/Sync/DirectoryComparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using DirectoryComparison::Difference;
using Kind = RemoteEntry::Kind;
using Marks = std::unordered_map<std::string, Difference>;

const Date noon = Date(1'700'000'000s);

RemoteEntry file(std::string name, std::optional<std::int64_t> size, std::optional<Date> modifiedAt = noon)
{
    return RemoteEntry{std::move(name), Kind::file, size, modifiedAt, std::nullopt};
}

RemoteEntry folder(std::string name)
{
    return RemoteEntry{std::move(name), Kind::directory, std::nullopt, noon, std::nullopt};
}

// The tolerance is in seconds. A name missing from an expected map is either alike on both sides
// or takes no part, as folders do; the label doubles as the test's name.
struct ComparisonCase {
    const char *label;
    std::vector<RemoteEntry> left;
    std::vector<RemoteEntry> right;
    double tolerance;
    Marks expectedLeft;
    Marks expectedRight;
};

class DirectoryComparisonTest : public testing::TestWithParam<ComparisonCase> {};

TEST_P(DirectoryComparisonTest, MarksTheDifferingNamesOnEachSide)
{
    const auto result = DirectoryComparison::compare(GetParam().left, GetParam().right, GetParam().tolerance);
    EXPECT_EQ(result.left, GetParam().expectedLeft);
    EXPECT_EQ(result.right, GetParam().expectedRight);
    // Swapping the sides swaps the result.
    const auto swapped =
        DirectoryComparison::compare(GetParam().right, GetParam().left, GetParam().tolerance);
    EXPECT_EQ(swapped.left, GetParam().expectedRight);
    EXPECT_EQ(swapped.right, GetParam().expectedLeft);
}

// Size is judged before time: 10 against 12 bytes gives differentSize although the times are an
// hour apart too. The tolerance is inclusive, so 2 s apart is alike at 2 and 2.5 s is not. A size
// or time unknown on either side is no evidence of a difference. A file facing a folder of the
// same name is onlyHere, while the folder's side stays unmarked. With b listed twice, the first
// entry (size 1) is compared; taking the second would report differentSize. Canonically equal
// spellings match as one name, yet each map keeps its own side's spelling as the key.
INSTANTIATE_TEST_SUITE_P(
    Rows, DirectoryComparisonTest,
    testing::Values(
        ComparisonCase{"empty", {}, {}, 2, {}, {}},
        ComparisonCase{"foldersTakeNoPart", {folder("a")}, {folder("a"), folder("b")}, 2, {}, {}},
        ComparisonCase{"sizeBeforeTime",
                       {file("a.txt", 10)},
                       {file("a.txt", 12, noon + 1h)},
                       2,
                       {{"a.txt", Difference::differentSize}},
                       {{"a.txt", Difference::differentSize}}},
        ComparisonCase{
            "timesExactlyAtTheToleranceAreAlike", {file("a", 5)}, {file("a", 5, noon + 2s)}, 2, {}, {}},
        ComparisonCase{"timesBeyondTheTolerance",
                       {file("a", 5)},
                       {file("a", 5, noon + 2500ms)},
                       2,
                       {{"a", Difference::differentTime}},
                       {{"a", Difference::differentTime}}},
        ComparisonCase{"zeroToleranceMarksAnyTimeDifference",
                       {file("a", 5)},
                       {file("a", 5, noon + 1us)},
                       0,
                       {{"a", Difference::differentTime}},
                       {{"a", Difference::differentTime}}},
        ComparisonCase{"missingSizeIsNoDifference", {file("a", std::nullopt)}, {file("a", 5)}, 2, {}, {}},
        ComparisonCase{"missingEverythingIsAlike",
                       {file("a", std::nullopt, std::nullopt)},
                       {file("a", std::nullopt, std::nullopt)},
                       2,
                       {},
                       {}},
        ComparisonCase{
            "missingTimeWithEqualSizes", {file("a", 5, std::nullopt)}, {file("a", 5, noon + 1h)}, 2, {}, {}},
        ComparisonCase{
            "fileAgainstFolder", {file("x", 1)}, {folder("x")}, 2, {{"x", Difference::onlyHere}}, {}},
        ComparisonCase{"caseIsSignificant",
                       {file("Readme", 1)},
                       {file("readme", 1)},
                       2,
                       {{"Readme", Difference::onlyHere}},
                       {{"readme", Difference::onlyHere}}},
        ComparisonCase{"firstOfTwoEqualNamesCounts", {file("b", 1), file("b", 2)}, {file("b", 1)}, 2, {}, {}},
        ComparisonCase{"canonicalSpellingsAreOneNameEachKeptAsListed",
                       {file("cafe\u0301", 1)},
                       {file("caf\u00e9", 2)},
                       2,
                       {{"cafe\u0301", Difference::differentSize}},
                       {{"caf\u00e9", Difference::differentSize}}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(DirectoryComparisonNamesTest, AreTheKeysOfEachSide)
{
    // b differs in size and so appears in both name sets, a and c each exist on one side only, and
    // same is in neither set.
    const std::vector<RemoteEntry> left{file("a", 1), file("b", 1), file("same", 1)};
    const std::vector<RemoteEntry> right{file("b", 2), file("c", 1), file("same", 1)};
    const auto result = DirectoryComparison::compare(left, right, 2);
    EXPECT_EQ(result.leftNames(), (NameSet{"a", "b"}));
    EXPECT_EQ(result.rightNames(), (NameSet{"b", "c"}));
}

} // namespace
} // namespace corvane
