/*
 * Tests how a folder change is repeated from another folder. BrowsingStep::between compares the
 * old and new path as plain text and gives a step down, a step up or a jump. Steps down and up
 * also carry the folder reached by applying the same step to the other one.
 */
#include "TransferCore/Tabs/BrowsingStep.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct StepCase {
    const char *name;
    const char *from;
    const char *to;
    const char *other;
    BrowsingStep expected;
};

class BrowsingStepTest : public testing::TestWithParam<StepCase> {};

TEST_P(BrowsingStepTest, RepeatsTheRelativeStepFromTheOtherFolder)
{
    const StepCase &row = GetParam();
    EXPECT_EQ(BrowsingStep::between(row.from, row.to, row.other), row.expected);
}

using S = BrowsingStep;

// Going up counts the leftover components without the empty ones: from /a/b//c/ to /a these are b
// and c, so /x/y/z goes up two levels to /x. The other folder stops at the root, though the count
// keeps its full 2. Going down keeps the remainder as written, such as b/, while the joined path
// loses the slash. A match has to end at a component, so src2 is not below src.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrowsingStepTest,
    testing::Values(
        StepCase{"intoOneFolder", "/Users/me/src", "/Users/me/src/app", "/Volumes/Backup/src",
                 S::down("app", "/Volumes/Backup/src/app")},
        StepCase{"intoTwoLevels", "/Users/me/src", "/Users/me/src/app/model", "/srv",
                 S::down("app/model", "/srv/app/model")},
        StepCase{"intoAFolderFromTheRoot", "/", "/usr", "/home/u", S::down("usr", "/home/u/usr")},
        StepCase{"intoAFolderWhileTheOtherIsAtTheRoot", "/a", "/a/b", "/", S::down("b", "/b")},
        StepCase{"intoAFolderFromAFolderEndingInASlash", "/a/", "/a/b", "/x", S::down("b", "/x/b")},
        StepCase{"trailingSlashOfTheNewFolderAddsNoComponent", "/a", "/a/b/", "/x", S::down("b/", "/x/b")},
        StepCase{"onlyASlashAddedIsAStepToTheSameFolder", "/a", "/a/", "/x", S::down("", "/x")},
        StepCase{"upOneLevel", "/Users/me/src/app", "/Users/me/src", "/Volumes/Backup/src/app",
                 S::up(1, "/Volumes/Backup/src")},
        StepCase{"upTwoLevels", "/Users/me/src/app/model", "/Users/me/src", "/srv/a/b/c", S::up(2, "/srv/a")},
        StepCase{"toTheRootCountsTheComponentsLeft", "/Users/me", "/", "/srv/www/site/logs",
                 S::up(2, "/srv/www")},
        StepCase{"upBeyondTheRootStaysThere", "/Users/me", "/", "/srv", S::up(2, "/")},
        StepCase{"upFromTheRootStaysAtTheRoot", "/a/b", "/a", "/", S::up(1, "/")},
        StepCase{"emptyComponentsAreNoLevels", "/a/b//c/", "/a", "/x/y/z", S::up(2, "/x")},
        StepCase{"unrelatedFolderIsAJump", "/Users/me", "/Applications", "/srv", S::jump()},
        StepCase{"sameFolderIsAJump", "/Users/me", "/Users/me", "/srv", S::jump()},
        StepCase{"siblingWithTheSameBeginningIsAJump", "/Users/me/src", "/Users/me/src2", "/srv", S::jump()},
        StepCase{"caseMattersInTheBeginning", "/Users/Me", "/Users/me/src", "/srv", S::jump()},
        StepCase{"nothingIsNormalised", "/Users/me/./src", "/Users/me/src/app", "/srv", S::jump()}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
