/*
 * Exercises the comment that FinderComment keeps in a file's user.xdg.comment extended attribute,
 * on a real file in a temporary folder. The fixture creates that file before each test and skips
 * the test where user attributes are refused. Results are read back through FinderComment and, in
 * places, through the raw attribute calls or a Python process, so a mistake that read and write
 * share would still show.
 */
#include "LocalFS/FinderComment.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <system_error>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class FinderCommentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(folder / "item", "x");
        // The probe is removed again, so a test starts with an item that carries no attribute of
        // the fixture's.
        if (setxattr(item().c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        removexattr(item().c_str(), "user.probe");
    }
    std::string item() const { return (folder / "item").string(); }

    test::TempFolder folder;
};

TEST_F(FinderCommentTest, WritesReadsAndRemovesTheAttribute)
{
    EXPECT_EQ(FinderComment::read(item()), std::nullopt);
    FinderComment::write("Quarterly figures — draft", item());
    EXPECT_EQ(FinderComment::read(item()), "Quarterly figures — draft");
    // The same attribute desktop file managers read.
    EXPECT_EQ(test::shellOutput("/usr/bin/python3 -c 'import os, sys; sys.stdout.buffer.write("
                                "os.getxattr(sys.argv[1], \"user.xdg.comment\"))' '" +
                                item() + "'"),
              "Quarterly figures — draft");
    FinderComment::write("", item());
    // With a size of 0 getxattr only reports the value's length, so an attribute left behind empty
    // would give 0 here, not -1.
    EXPECT_EQ(getxattr(item().c_str(), "user.xdg.comment", nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
}

TEST_F(FinderCommentTest, AnEmptyCommentOnAnItemWithoutOneSucceeds)
{
    EXPECT_NO_THROW(FinderComment::write("", item()));
    EXPECT_EQ(FinderComment::read(item()), std::nullopt);
}

TEST_F(FinderCommentTest, AValueThatIsNotTextReadsAsNothing)
{
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    ASSERT_EQ(setxattr(item().c_str(), "user.xdg.comment", "\xff\xfe", 2, 0), 0);
    EXPECT_EQ(FinderComment::read(item()), std::nullopt);
}

TEST_F(FinderCommentTest, FollowsALinkToItsTarget)
{
    fs::create_symlink(folder / "item", folder / "link");
    FinderComment::write("through the link", (folder / "link").string());
    EXPECT_EQ(FinderComment::read(item()), "through the link");
}

TEST_F(FinderCommentTest, AFailedWriteIsThePlatformsError)
{
    try {
        FinderComment::write("x", (folder / "missing").string());
        FAIL() << "wrote a comment on nothing";
    } catch (const std::system_error &error) {
        // Error codes are equal only when number and category both match.
        EXPECT_EQ(error.code(), std::error_code(ENOENT, std::generic_category()));
        EXPECT_EQ(error.code().message(), "No such file or directory");
    }
    EXPECT_EQ(FinderComment::read((folder / "missing").string()), std::nullopt);
}

} // namespace
} // namespace corvane
