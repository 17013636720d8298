/*
 * Exercises FinderTags, which keeps a file's tags as comma-separated names in the user.xdg.tags
 * extended attribute. The tests put a value in place with storeRaw, change it with setTag, and
 * look at the stored bytes with getfattr, so parsing and writing are checked apart from each
 * other. setTag takes a list of paths and answers nullopt or one sentence naming the items that
 * failed. allCarry answers for the whole list, and together the two make the toggle that a menu
 * needs.
 */
#include "LocalFS/FinderTags.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class FinderTagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            test::writeFile(folder / name, "x");
        if (setxattr(path("a.txt").c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        removexattr(path("a.txt").c_str(), "user.probe");
    }

    std::string path(const std::string &name) const { return (folder / name).string(); }

    // Goes past FinderTags, so a test can start from lists with duplicates, empty pieces or bytes
    // that are not text. A failed ASSERT here returns from this helper only; the test itself
    // carries on.
    void storeRaw(const std::string &name, const std::string &value) const
    {
        ASSERT_EQ(setxattr(path(name).c_str(), "user.xdg.tags", value.data(), value.size(), 0), 0);
    }

    // The attribute's value as the attr tools print it; empty when the item has none.
    std::string getfattr(const std::string &name) const
    {
        return test::runCommand(
                   {"getfattr", "--absolute-names", "--only-values", "-n", "user.xdg.tags", path(name)})
            .standardOutput;
    }

    test::TempFolder folder;
};

struct StoredCase {
    std::string name;
    std::string value;
    Names expected;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class FinderTagsStoredFormTest : public FinderTagsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(FinderTagsStoredFormTest, ReadsTheNamesInTheirStoredOrder)
{
    storeRaw("a.txt", GetParam().value);
    EXPECT_EQ(FinderTags::tagNames(path("a.txt")), GetParam().expected);
}

// ",Red,,Blue," splits into five pieces, of which the three empty ones are dropped. A space after
// a comma belongs to the name, and one byte that is not UTF-8 discards the whole list, "Red"
// included.
INSTANTIATE_TEST_SUITE_P(FinderTags, FinderTagsStoredFormTest,
                         testing::Values(StoredCase{"OneName", "Red", {"Red"}},
                                         StoredCase{
                                             "SeveralInOrder", "Red,Blue,Work", {"Red", "Blue", "Work"}},
                                         StoredCase{"EmptyPiecesDropped", ",Red,,Blue,", {"Red", "Blue"}},
                                         StoredCase{"SpacesKept", "Red, Blue", {"Red", " Blue"}},
                                         StoredCase{"NotUtf8ReadsAsNone", "Red,\xff", {}},
                                         StoredCase{"UnicodeName", "Grün", {"Grün"}}),
                         [](const auto &info) { return info.param.name; });

TEST_F(FinderTagsTest, AddingACarriedTagMovesItToTheEndOnce)
{
    EXPECT_EQ(FinderTags::tagNames(path("a.txt")), Names{});
    EXPECT_EQ(FinderTags::setTag("Red", true, {path("a.txt")}), std::nullopt);
    EXPECT_EQ(getfattr("a.txt"), "Red");
    storeRaw("a.txt", "Red,Blue,Work");
    // The old copy is taken out and the name appended, so Red,Blue,Work becomes Blue,Work,Red with
    // no second Red.
    EXPECT_EQ(FinderTags::setTag("Red", true, {path("a.txt")}), std::nullopt);
    EXPECT_EQ(getfattr("a.txt"), "Blue,Work,Red");
}

TEST_F(FinderTagsTest, RemovingTakesEveryCopyAndKeepsTheOthersInOrder)
{
    storeRaw("a.txt", "Red,Blue,Red,Work");
    EXPECT_EQ(FinderTags::setTag("Red", false, {path("a.txt")}), std::nullopt);
    EXPECT_EQ(getfattr("a.txt"), "Blue,Work");
    // Taking the last name away removes the attribute; taking one that is not there changes nothing.
    EXPECT_EQ(FinderTags::setTag("Blue", false, {path("a.txt")}), std::nullopt);
    EXPECT_EQ(FinderTags::setTag("Work", false, {path("a.txt")}), std::nullopt);
    // An attribute left with an empty value would give 0 here; -1 with ENODATA means it is gone.
    EXPECT_EQ(getxattr(path("a.txt").c_str(), "user.xdg.tags", nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(FinderTags::setTag("Work", false, {path("a.txt")}), std::nullopt);
}

TEST_F(FinderTagsTest, ATagOnlySomeCarryIsAddedToAllThenTakenFromAll)
{
    storeRaw("b.txt", "Green");
    const Names both{path("a.txt"), path("b.txt")};
    // The menu's choice: a tag every item carries is removed, any other is added.
    const auto choose = [&](const std::string &tag) {
        // First choice: a.txt has no tag, so allCarry is false and Green is added to both, and
        // b.txt still holds it once. Second choice: allCarry is true, so Green is removed from
        // both.
        return FinderTags::setTag(tag, !FinderTags::allCarry(tag, both), both);
    };
    EXPECT_FALSE(FinderTags::allCarry("Green", both));
    EXPECT_EQ(choose("Green"), std::nullopt);
    EXPECT_EQ(getfattr("a.txt"), "Green");
    EXPECT_EQ(getfattr("b.txt"), "Green");
    EXPECT_TRUE(FinderTags::allCarry("Green", both));
    EXPECT_FALSE(FinderTags::allCarry("green", both)) << "names compare exactly";
    EXPECT_EQ(choose("Green"), std::nullopt);
    EXPECT_EQ(FinderTags::tagNames(path("a.txt")), Names{});
    EXPECT_EQ(FinderTags::tagNames(path("b.txt")), Names{});
}

TEST_F(FinderTagsTest, AnEmptyListCarriesNothingAndChangesNothing)
{
    // "Every item carries it" could be taken as true of no items; here it is false, so the menu's
    // rule would choose to add.
    EXPECT_FALSE(FinderTags::allCarry("Red", {}));
    EXPECT_EQ(FinderTags::setTag("Red", true, {}), std::nullopt);
}

TEST_F(FinderTagsTest, FailuresAreNamedTogetherAndNothingIsRolledBack)
{
    // The link's target is never created, so following the link fails just as the missing file
    // does.
    fs::create_symlink(folder / "gone", folder / "dangling");
    const Names three{path("a.txt"), path("dangling"), path("missing.txt")};
    // The sentence gives the failed items by file name, not full path, in the order of the list.
    // The tag set on a.txt stays.
    EXPECT_EQ(FinderTags::setTag("Orange", true, three),
              "The tag could not be changed on dangling, missing.txt.");
    EXPECT_EQ(getfattr("a.txt"), "Orange");
    EXPECT_FALSE(FinderTags::allCarry("Orange", three)) << "an item that cannot be read carries none";
}

TEST_F(FinderTagsTest, ALinkCarriesItsTargetsTags)
{
    fs::create_symlink(folder / "a.txt", folder / "link");
    EXPECT_EQ(FinderTags::setTag("Purple", true, {path("link")}), std::nullopt);
    // Read from the target's own path, which shows that the tag was stored there and not on the
    // link.
    EXPECT_EQ(getfattr("a.txt"), "Purple");
}

} // namespace
} // namespace corvane
