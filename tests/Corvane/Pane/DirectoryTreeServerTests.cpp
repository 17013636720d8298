// The folder tree over a folder of the test sshd, listed through the SFTP service: unfolding lists the
// server's subfolders, and a server folder holding a name that is not UTF-8 shows the service's failure on
// its row.

#include "Corvane/Pane/DirectoryTree.h"

#include "tests/Corvane/Pane/DirectoryTreeTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Unfolds a tree over folders made on a test server and checks which rows come of it. The base
// fixture supplies `folder`, where the names are made, and `session`, which the tree takes as its
// file service. The root has to be listed first, since the other nodes are picked out of its
// children.
class ServerTreeTest : public test::SftpServerTest {
protected:
    test::TestApplication application;
};

std::vector<std::string> childNames(const DirectoryTreeNode &node)
{
    std::vector<std::string> names;
    for (const auto &child : node.children().value())
        names.push_back(child->name());
    return names;
}

TEST_F(ServerTreeTest, UnfoldingListsTheServersSubfoldersAndShowsAFolderThatFails)
{
    folder->makeFolder("www");
    folder->makeFolder("www/img");
    folder->makeFolder("logs 10");
    folder->makeFolder("logs 9");
    folder->makeFolder("odd");
    // In UTF-8 the byte E9 opens a three-byte character, and the dot after it cannot continue one,
    // so the name is invalid.
    folder->makeFile("odd/caf\xe9.txt", "x");
    folder->makeFile("notes.txt", "x");

    DirectoryTreeModel tree(folder->path());
    tree.expand(tree.root(), session);
    ASSERT_TRUE(test::settles(tree.root()));
    ASSERT_FALSE(tree.root().failure().has_value()) << *tree.root().failure();
    EXPECT_EQ(childNames(tree.root()), (std::vector<std::string>{"logs 9", "logs 10", "odd", "www"}));

    DirectoryTreeNode &www = *tree.root().children()->back();
    tree.expand(www, session);
    ASSERT_TRUE(test::settles(www));
    EXPECT_EQ(childNames(www), std::vector<std::string>{"img"});
    EXPECT_EQ(www.children()->front()->path(), *folder / "www/img");

    // Index 2 follows from the order checked above: "logs 9", "logs 10", "odd", "www".
    DirectoryTreeNode &odd = *tree.root().children()->at(2);
    tree.expand(odd, session);
    ASSERT_TRUE(test::settles(odd));
    ASSERT_TRUE(odd.failure().has_value()) << "the strict listing refuses a name it cannot read";
    EXPECT_FALSE(odd.failure()->empty());
    EXPECT_TRUE(odd.children()->empty());
    EXPECT_FALSE(www.failure().has_value());
    std::vector<std::string> shown;
    // Rows run depth first, so "img" comes right after "www"; "odd" is unfolded too but has no
    // children to add. The root's name is the part of its path after the last slash.
    for (const DirectoryTreeRow &row : visibleRows(tree))
        shown.push_back(row.node->name());
    EXPECT_EQ(shown, (std::vector<std::string>{folder->path().substr(folder->path().rfind('/') + 1), "logs 9",
                                               "logs 10", "odd", "www", "img"}));
}

} // namespace
} // namespace corvane
