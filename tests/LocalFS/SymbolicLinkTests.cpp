// Aliases as symbolic links on the real disk: names count up past anything already there, a dangling link
// included, the link leads to the item, and nothing is ever replaced.

#include "LocalFS/SymbolicLink.h"
#include "TransferCore/TransferError.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Gives each test a file and a folder to link to, and an empty "to" folder that receives the
// links.
class SymbolicAliasTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "from" / "Photos");
        fs::create_directories(folder / "to");
        test::writeFile(folder / "from" / "report.pdf", "%PDF");
    }

    std::string target() const { return (folder / "from" / "report.pdf").string(); }
    std::string to() const { return (folder / "to").string(); }

    test::TempFolder folder;
};

TEST_F(SymbolicAliasTest, CountsUpPastTakenNamesADanglingLinkIncluded)
{
    test::writeFile(folder / "to" / "Link to report.pdf", "a file, not an alias");
    // fs::exists follows links and would call this name free, so a dangling link shows whether the
    // name itself is checked. With the plain name and (2) both taken, the next link must be (3).
    fs::create_symlink(folder / "nowhere", folder / "to" / "Link to report.pdf (2)");

    const std::string made = SymbolicLink::make(target(), to(), "report.pdf");
    EXPECT_EQ(made, to() + "/Link to report.pdf (3)");
    EXPECT_TRUE(fs::is_symlink(made));
    // The link stores the target path exactly as given, and the canonical comparison shows that it
    // also resolves.
    EXPECT_EQ(fs::read_symlink(made), fs::path(target()));
    EXPECT_EQ(fs::canonical(made), fs::canonical(target()));
    EXPECT_EQ(test::readFile(folder / "to" / "Link to report.pdf"), "a file, not an alias");
    EXPECT_EQ(fs::read_symlink(folder / "to" / "Link to report.pdf (2)"), folder / "nowhere");

    EXPECT_EQ(SymbolicLink::make(target(), to(), "report.pdf"), to() + "/Link to report.pdf (4)");
    // Counting is separate for each name, so the first link to Photos has no number although
    // report.pdf has reached (4).
    EXPECT_EQ(SymbolicLink::make((folder / "from" / "Photos").string(), to(), "Photos"),
              to() + "/Link to Photos");
    EXPECT_TRUE(fs::is_directory(folder / "to" / "Link to Photos"));
}

TEST_F(SymbolicAliasTest, FailsWithTheSystemsTextWhereNoLinkCanBeMade)
{
    // 252 characters fit the usual limit of 255, but the prefix "Link to " adds 8 and makes 260.
    const std::string longName(252, 'n');
    try {
        SymbolicLink::make(target(), to(), longName);
        ADD_FAILURE() << "a name too long for the file system was made";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::localFilesystem);
        EXPECT_EQ(error.message(), "File name too long");
    }
    EXPECT_THROW(SymbolicLink::make(target(), (folder / "missing").string(), "report.pdf"), TransferError);
    // Neither failure may leave anything behind in the folder.
    EXPECT_TRUE(fs::is_empty(folder / "to"));
}

} // namespace
} // namespace corvane
