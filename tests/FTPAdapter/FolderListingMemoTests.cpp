// The kept folder listings of an FTP session: which names they answer for, and when they stop answering.

#include "FTPAdapter/FolderListingMemo.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;
using Clock = FolderListingMemo::Clock;

// Leaves the fields other than name and kind at their defaults.
RemoteEntry entryOf(std::string name, Kind kind)
{
    RemoteEntry entry;
    entry.name = std::move(name);
    entry.kind = kind;
    return entry;
}

// Starts each test with one kept listing of "/up" that holds a file, a folder and a link.
class FolderListingMemoTest : public testing::Test {
protected:
    void SetUp() override
    {
        memo.keep("/up",
                  ListingResult{{entryOf("file", Kind::file), entryOf("folder", Kind::directory),
                                 entryOf("link", Kind::symlink)},
                                0},
                  madeAt);
    }

    FolderListingMemo memo;
    // Passed to the memo explicitly as the current time, so age is tested by adding to it and no
    // test has to wait.
    const Clock::time_point madeAt = Clock::now();
};

// `find` has three outcomes: an entry, an answer without an entry (the name was not in the
// listing), and no answer at all, after which the caller has to ask the server.
TEST_F(FolderListingMemoTest, AnswersForWhatTheServerCannotSizeAndForAbsentNames)
{
    const auto folder = memo.find("/up", "folder", madeAt);
    ASSERT_TRUE(folder && folder->entry);
    EXPECT_EQ(folder->entry->kind, Kind::directory);
    ASSERT_TRUE(memo.find("/up", "link", madeAt));
    const auto absent = memo.find("/up", "new", madeAt);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->entry);
    // A plain file the server could not size may be gone since the listing.
    EXPECT_FALSE(memo.find("/up", "file", madeAt));
    EXPECT_FALSE(memo.find("/elsewhere", "new", madeAt));
}

TEST_F(FolderListingMemoTest, StopsAnsweringWhenOldChangedOrForgotten)
{
    // The limit is exclusive: a listing exactly `maxAge` old no longer answers.
    EXPECT_FALSE(memo.find("/up", "new", madeAt + FolderListingMemo::maxAge));

    // Silences this one name; the rest of the folder's listing keeps answering.
    memo.markChanged("/up", "folder");
    EXPECT_FALSE(memo.find("/up", "folder", madeAt));
    EXPECT_TRUE(memo.find("/up", "link", madeAt));

    memo.keep("/up", ListingResult{{entryOf("folder", Kind::directory)}, 0}, madeAt);
    EXPECT_TRUE(memo.find("/up", "folder", madeAt)) << "a new listing answers for every name again";

    memo.forget("/up");
    EXPECT_FALSE(memo.find("/up", "new", madeAt));
}

TEST_F(FolderListingMemoTest, KeepsOnlyTheNewestFolders)
{
    // Together with "/up" this makes `maxFolders` + 1 listings, so one must go. The times are all
    // equal, which leaves the order of the `keep` calls to decide that it is "/up".
    for (std::size_t index = 0; index < FolderListingMemo::maxFolders; ++index)
        memo.keep("/other-" + std::to_string(index), ListingResult{}, madeAt);
    EXPECT_FALSE(memo.find("/up", "new", madeAt));
    EXPECT_TRUE(memo.find("/other-0", "new", madeAt));
}

} // namespace
} // namespace corvane
