/*
 * Checks that a path is tidied purely as text: the paths in the table need not exist, and no link
 * on a disk is followed.
 */
#include "TransferCore/PathText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct StandardizedCase {
    std::string name;
    std::string path;
    std::string expected;
};

class StandardizedPathTest : public testing::TestWithParam<StandardizedCase> {};

TEST_P(StandardizedPathTest, ResolvesDotSegmentsAsText)
{
    EXPECT_EQ(PathText::standardized(GetParam().path), GetParam().expected);
}

// An absolute path cannot climb above its root, so "/../x/../.." ends as "/". A relative path
// keeps the parents it cannot resolve: in "a/../.." the first ".." cancels "a" and the second
// remains. Dots inside a longer name, as in "..b", are ordinary characters.
INSTANTIATE_TEST_SUITE_P(Paths, StandardizedPathTest,
                         testing::Values(StandardizedCase{"plain", "/a/b", "/a/b"},
                                         StandardizedCase{"dotsAndTrailingSlash", "/a/./b/../c/", "/a/c"},
                                         StandardizedCase{"doubleSlashes", "//a//b", "/a/b"},
                                         StandardizedCase{"aboveTheRoot", "/../x/../..", "/"},
                                         StandardizedCase{"root", "/", "/"},
                                         StandardizedCase{"relativeKeepsLeadingParents", "a/../..", ".."},
                                         StandardizedCase{"relativeToNothing", "a/..", ""},
                                         StandardizedCase{"parentAfterParent", "../../b", "../../b"},
                                         StandardizedCase{"dotDotInsideName", "/a/..b/c..", "/a/..b/c.."}),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
