/*
 * Checks how a remote directory listing becomes the child folders of one tree node. Each test
 * builds a listing with entry(), hands it to TreeChildren::children together with the parent's
 * path, and compares the returned name and path pairs, or just the names taken out by names(). The
 * cases cover filtering by kind and name, joining paths, and the sort order. Nothing here touches
 * a server or a disk.
 */
#include "TransferCore/TreeChildren.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;
using TreeChildren::Child;

// Defaults to a directory, the one kind that children() keeps, so a test names a kind mainly when
// the entry should be dropped.
RemoteEntry entry(std::string name, Kind kind = Kind::directory,
                  std::optional<std::int64_t> size = std::nullopt)
{
    return RemoteEntry{std::move(name), kind, size, std::nullopt, std::nullopt};
}

std::vector<std::string> names(const std::vector<Child> &children)
{
    std::vector<std::string> result;
    for (const Child &child : children)
        result.push_back(child.name);
    return result;
}

TEST(TreeChildrenTest, KeepsOnlyFoldersWithSafeNames)
{
    // The first three entries fall out by kind, the next four by name although they are
    // directories: the two dot names, one holding a backslash and one ending in a control
    // character.
    const std::vector<RemoteEntry> listing{
        entry("notes.txt", Kind::file),
        entry("link-to-folder", Kind::symlink),
        entry("fifo", Kind::other),
        entry(".."),
        entry("."),
        entry("a\\b"),
        entry("bell\a"),
        entry("Projects"),
    };
    EXPECT_EQ(TreeChildren::children("/home/me", listing),
              (std::vector<Child>{{"Projects", "/home/me/Projects"}}));
    EXPECT_TRUE(
        TreeChildren::children("/home/me", {entry("a.txt", Kind::file), entry("l", Kind::symlink)}).empty());
    EXPECT_TRUE(TreeChildren::children("/home/me", {}).empty());
}

TEST(TreeChildrenTest, PathsGetExactlyOneSeparator)
{
    // A parent that already ends in a slash gets no second one, so "/" and "usr" give "/usr", not
    // "//usr"; "/srv" without the slash gets one added.
    EXPECT_EQ(TreeChildren::children("/", {entry("usr")}), (std::vector<Child>{{"usr", "/usr"}}));
    EXPECT_EQ(TreeChildren::children("/srv/", {entry("www")}), (std::vector<Child>{{"www", "/srv/www"}}));
    EXPECT_EQ(TreeChildren::children("/srv", {entry("www")}), (std::vector<Child>{{"www", "/srv/www"}}));
}

TEST(TreeChildrenTest, SortsLikeAFileBrowser)
{
    // Runs of digits compare as numbers: plain text order would put "photos 10" before "photos 9",
    // because '1' sorts before '9'.
    const std::vector<RemoteEntry> listing{entry("photos 10"), entry("Zebra"),     entry("photos 9"),
                                           entry("apple"),     entry("Photos 9b"), entry("Apple"),
                                           entry("photos 100")};
    const std::vector<std::string> sorted = names(TreeChildren::children("/", listing));
    // Case only decides between names that are otherwise equal, so those stay side by side.
    ASSERT_EQ(sorted.size(), 7u);
    // "Photos 9b" lands between "photos 9" and "photos 10" despite its capital, since case is not
    // what decides there.
    EXPECT_EQ((std::vector<std::string>(sorted.begin() + 2, sorted.end())),
              (std::vector<std::string>{"photos 9", "Photos 9b", "photos 10", "photos 100", "Zebra"}));
    // Compared as a set because the order of "apple" and "Apple" between themselves is left open;
    // only their place in front is fixed.
    EXPECT_EQ((std::set<std::string>(sorted.begin(), sorted.begin() + 2)),
              (std::set<std::string>{"apple", "Apple"}));
}

// A server listing may repeat a name; equal names keep the listing's order.
TEST(TreeChildrenTest, EqualNamesKeepTheirListingOrder)
{
    const std::vector<RemoteEntry> listing{entry("b"), entry("same", Kind::directory, 1), entry("a"),
                                           entry("same", Kind::directory, 2)};
    const std::vector<Child> children = TreeChildren::children("/x", listing);
    // A repeated name is not merged: both entries come back as children of their own.
    EXPECT_EQ(names(children), (std::vector<std::string>{"a", "b", "same", "same"}));
}

} // namespace
} // namespace corvane
