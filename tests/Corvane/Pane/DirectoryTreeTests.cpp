// The folder tree's model on folders of this computer: how roots are named, which entries of a folder become
// its children and in what order, a failed listing, at most one listing per folder however it is unfolded,
// folding while a folder is listed, and results that arrive after their node or tree has gone.

#include "Corvane/Pane/DirectoryTree.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/DirectoryTreeTestSupport.h"
#include "tests/Corvane/Pane/RecordingFileService.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::settles;

// Checks the folder tree without a view: the tests unfold, fold and reset a DirectoryTreeModel
// directly and look at its nodes, rows and loads. Listings run in the background, so a test waits
// with settles() before it relies on a node's children. Where timing matters, a
// RecordingFileService holds the listing of one path, the test acts while it is held and then
// releases it, and the service's count shows whether the folder was listed again. The
// parameterised tests run one body over named cases.
std::vector<std::string> childNames(const DirectoryTreeNode &node)
{
    std::vector<std::string> names;
    // A node not listed yet gives no names, just like an empty folder, so a test that must tell
    // the two apart looks at children() itself.
    if (node.children())
        for (const auto &child : *node.children())
            names.push_back(child->name());
    return names;
}

// -- Root names --

struct RootCase {
    const char *label;
    std::string path;
    std::string name;
};

// Each case pairs a path with the name its root should get: "/srv/www/" is called "www", while
// "//" has no last component and is called "/".
class RootNameTest : public testing::TestWithParam<RootCase> {};

TEST_P(RootNameTest, NamesTheRootAsTheLastComponentOrTheWholePath)
{
    const test::TestApplication application;
    DirectoryTreeModel tree(GetParam().path);
    EXPECT_EQ(tree.root().name(), GetParam().name);
    // Only the name is shortened; path and id stay as given, so a trailing slash is kept in both.
    EXPECT_EQ(tree.root().path(), GetParam().path);
    EXPECT_EQ(tree.root().id(), GetParam().path);
    EXPECT_FALSE(tree.root().children().has_value()) << "nothing is listed yet";
    EXPECT_TRUE(tree.expanded().empty());

    // A new root is named by the same rule, folded and unlisted.
    DirectoryTreeModel moved("/somewhere/else");
    moved.resetRoot(GetParam().path);
    EXPECT_EQ(moved.root().name(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RootNameTest,
    testing::Values(RootCase{"FileSystemRoot", "/", "/"}, RootCase{"Folder", "/srv/www", "www"},
                    RootCase{"TrailingSlash", "/srv/www/", "www"}, RootCase{"DoubleSlashRoot", "//", "/"},
                    RootCase{"RelativeName", "notes", "notes"}, RootCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.label); });

// -- Which entries become children --

struct ChildrenCase {
    const char *label;
    std::function<void(const fs::path &folder)> make;
    std::vector<std::string> children;
};

class ChildrenTest : public testing::TestWithParam<ChildrenCase> {
protected:
    test::TestApplication application;
    test::TempFolder temp;
};

void touch(const fs::path &path)
{
    std::ofstream(path) << "x";
}

TEST_P(ChildrenTest, UnfoldingListsTheSubfoldersInTheFileBrowsersOrder)
{
    // The tree gets a folder of its own below the temporary one, so its entries are exactly what
    // the case makes.
    const fs::path folder = temp / "root";
    fs::create_directory(folder);
    GetParam().make(folder);
    DirectoryTreeModel tree(folder.string());

    tree.expand(tree.root(), std::make_shared<LocalFileService>());
    ASSERT_TRUE(settles(tree.root()));
    EXPECT_EQ(childNames(tree.root()), GetParam().children);
    EXPECT_FALSE(tree.root().failure().has_value());
    EXPECT_TRUE(tree.isExpanded(tree.root())) << "a folder with no subfolders stays unfolded";
    for (const auto &child : *tree.root().children()) {
        EXPECT_EQ(child->path(), (folder / child->name()).string());
        EXPECT_EQ(child->id(), child->path());
        EXPECT_FALSE(child->children().has_value()) << "only one level is listed";
    }
    EXPECT_TRUE(tree.loads().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ChildrenTest,
    testing::Values(ChildrenCase{"NumbersByValueLettersWithoutCase",
                                 [](const fs::path &folder) {
                                     // By plain bytes these would come out as "A", "File 10", "b",
                                     // "file 9", "Ä". The expected order ignores case, puts "Ä"
                                     // beside "A" and compares 9 with 10 as numbers.
                                     for (const char *name : {"File 10", "file 9", "b", "A", "Ä"})
                                         fs::create_directory(folder / name);
                                 },
                                 {"A", "Ä", "b", "file 9", "File 10"}},
                    ChildrenCase{"FilesOnlyGiveNoChildren",
                                 [](const fs::path &folder) {
                                     // A file without an extension is no more a folder than one
                                     // with it. The list of children is then present but empty,
                                     // which settles() needs in order to return true.
                                     touch(folder / "a.txt");
                                     touch(folder / "b");
                                 },
                                 {}},
                    ChildrenCase{"LinksToFoldersAndFilesAreLeftOut",
                                 [](const fs::path &folder) {
                                     fs::create_directory(folder / "real");
                                     fs::create_directory_symlink(folder / "real", folder / "link");
                                     touch(folder / "notes");
                                 },
                                 {"real"}},
                    ChildrenCase{"HiddenFoldersAppear",
                                 [](const fs::path &folder) {
                                     fs::create_directory(folder / ".git");
                                     fs::create_directory(folder / "src");
                                 },
                                 {".git", "src"}},
                    ChildrenCase{"UnsafeNamesAreDropped",
                                 [](const fs::path &folder) {
                                     // \x07 is a control character, and the escape ends at the
                                     // "n", which is no hex digit. The folder is dropped without
                                     // failing the listing, unlike a name that is not UTF-8.
                                     fs::create_directory(folder / "bell\x07name");
                                     fs::create_directory(folder / "plain");
                                 },
                                 {"plain"}},
                    ChildrenCase{"EmptyFolder", [](const fs::path &) {}, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// -- Failures, and one listing per folder --

class TreeOnDiskTest : public testing::Test {
protected:
    void SetUp() override { test::makeSampleFolders(temp / "root"); }

    std::string path(const std::string &relative) const { return (temp / relative).string(); }

    DirectoryTreeNode &child(const DirectoryTreeNode &node, const std::string &name) const
    {
        for (const auto &each : node.children().value())
            if (each->name() == name)
                return *each;
        throw std::runtime_error("no child " + name);
    }

    test::TestApplication application;
    test::TempFolder temp;
    std::shared_ptr<test::RecordingFileService> service =
        std::make_shared<test::RecordingFileService>(std::make_shared<LocalFileService>());
};

TEST_F(TreeOnDiskTest, AFailedListingIsRecordedOnItsFolderAloneAndNotTriedAgain)
{
    DirectoryTreeModel tree(path("root"));
    tree.expand(tree.root(), service);
    ASSERT_TRUE(settles(tree.root()));
    DirectoryTreeNode &broken = child(tree.root(), "broken");

    tree.expand(broken, service);
    ASSERT_TRUE(settles(broken));
    ASSERT_TRUE(broken.failure().has_value());
    EXPECT_NE(broken.failure()->find("UTF-8"), std::string::npos) << *broken.failure();
    EXPECT_TRUE(broken.children()->empty());
    EXPECT_FALSE(tree.root().failure().has_value()) << "the rest of the tree is unaffected";

    // Folding and unfolding would start a second attempt if the failure were not remembered. The
    // wait below gives such a listing time to reach the service before the calls are counted.
    tree.collapse(broken);
    tree.expand(broken, service);
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(service->listingsOf(broken.path()), 1u) << "a failed folder waits for a new root or tree";
    EXPECT_TRUE(broken.failure().has_value());
}

// One way of unfolding a folder again. The steps run twice, once while the first listing is held
// and once after it has been recorded, and must work in both states.
struct UnfoldingCase {
    const char *label;
    // Steps on the folder "a", with the root already listed; its listings are held until the steps end.
    std::function<void(DirectoryTreeModel &, DirectoryTreeNode &,
                       const std::shared_ptr<test::RecordingFileService> &)>
        steps;
};

// TreeOnDiskTest is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OneListingTest : public TreeOnDiskTest, public testing::WithParamInterface<UnfoldingCase> {};

TEST_P(OneListingTest, AFolderIsListedOnceHoweverItIsUnfolded)
{
    DirectoryTreeModel tree(path("root"));
    tree.expand(tree.root(), service);
    ASSERT_TRUE(settles(tree.root()));
    DirectoryTreeNode &folder = child(tree.root(), "a");

    // Held before the folder is unfolded, so the first run of the steps meets a listing that has
    // not finished.
    service->hold(folder.path());
    tree.expand(folder, service);
    GetParam().steps(tree, folder, service);
    service->releaseAll();
    ASSERT_TRUE(settles(folder));
    GetParam().steps(tree, folder, service);
    ASSERT_TRUE(test::backgroundWorkSettled()); // a second listing, were one started, has ended
    EXPECT_EQ(service->listingsOf(folder.path()), 1u);
    EXPECT_EQ(childNames(folder), std::vector<std::string>{"deep"});
    EXPECT_EQ(service->listingsOf(path("root")), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Unfoldings, OneListingTest,
    testing::Values(
        UnfoldingCase{"UnfoldedAgain", [](DirectoryTreeModel &tree, DirectoryTreeNode &folder,
                                          const auto &service) { tree.expand(folder, service); }},
        UnfoldingCase{"FoldedAndUnfolded",
                      [](DirectoryTreeModel &tree, DirectoryTreeNode &folder, const auto &service) {
                          tree.collapse(folder);
                          tree.expand(folder, service);
                      }},
        UnfoldingCase{"FoldedUnfoldedAndFoldedTwice",
                      [](DirectoryTreeModel &tree, DirectoryTreeNode &folder, const auto &service) {
                          // Each run unfolds the folder twice more, so with both runs and the
                          // first unfolding there are five calls of expand and still one listing.
                          // It ends folded, and the children are recorded all the same.
                          for (int round = 0; round < 2; ++round) {
                              tree.collapse(folder);
                              tree.expand(folder, service);
                              tree.collapse(folder);
                          }
                      }},
        UnfoldingCase{"RootResetToItself",
                      [](DirectoryTreeModel &tree, DirectoryTreeNode &folder, const auto &service) {
                          // Resetting to the same path must leave the nodes alone: `folder` is
                          // used on the next line and would dangle if the root were replaced. The
                          // test also checks that the root was listed only once.
                          tree.resetRoot(tree.root().path());
                          tree.expand(folder, service);
                      }}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(TreeOnDiskTest, FoldingWhileListingCancelsTheLoadButKeepsWhatItReturns)
{
    DirectoryTreeModel tree(path("root"));
    service->hold(path("root"));
    tree.expand(tree.root(), service);
    EXPECT_TRUE(tree.root().isLoading());
    EXPECT_TRUE(tree.loads().contains(tree.root().id()));

    // Folding ends the tree's interest in the load but not the call itself, so loads() empties
    // while isLoading() stays true until the service returns.
    tree.collapse(tree.root());
    EXPECT_FALSE(tree.isExpanded(tree.root()));
    EXPECT_TRUE(tree.loads().empty()) << "the load is cancelled and forgotten at once";
    EXPECT_TRUE(tree.root().isLoading()) << "the listing itself is still under way";

    service->release(path("root"));
    ASSERT_TRUE(settles(tree.root()));
    // Being asked to stop does not throw the result away: the names the held call returns are
    // recorded on the node although it is folded.
    EXPECT_TRUE(service->wasStoppedWhileHeld(path("root"))) << "the service's call was asked to stop";
    EXPECT_EQ(childNames(tree.root()), (std::vector<std::string>{"a", "b", "broken"}));
    EXPECT_FALSE(tree.isExpanded(tree.root()));

    // Unfolding again shows what was recorded, without listing again.
    tree.expand(tree.root(), service);
    EXPECT_TRUE(tree.loads().empty());
    EXPECT_EQ(service->listingsOf(path("root")), 1u);
}

TEST_F(TreeOnDiskTest, FoldingKeepsTheUnfoldedFoldersBelow)
{
    DirectoryTreeModel tree(path("root"));
    tree.expand(tree.root(), service);
    ASSERT_TRUE(settles(tree.root()));
    DirectoryTreeNode &a = child(tree.root(), "a");
    tree.expand(a, service);
    ASSERT_TRUE(settles(a));

    // The five rows are the root at depth 0, "a" at 1, "deep" at 2, then "b" and "broken" at 1, so
    // index 2 is "deep".
    const std::vector<DirectoryTreeRow> unfolded = visibleRows(tree);
    ASSERT_EQ(unfolded.size(), 5u);
    EXPECT_EQ(unfolded[2].node->name(), "deep");
    EXPECT_EQ(unfolded[2].depth, 2);

    // Only the root is folded. "a" stays marked as unfolded beneath it, which is why "deep" comes
    // back without another expand of "a".
    tree.collapse(tree.root());
    EXPECT_EQ(visibleRows(tree).size(), 1u);
    tree.expand(tree.root(), service);
    EXPECT_EQ(visibleRows(tree), unfolded);
}

TEST_F(TreeOnDiskTest, AResultForANodeOrTreeThatHasGoneIsDropped)
{
    auto tree = std::make_unique<DirectoryTreeModel>(path("root"));
    QObject watcher;
    int rootChanges = 0;
    QObject::connect(tree.get(), &DirectoryTreeModel::rootChanged, &watcher, [&] { ++rootChanges; });
    service->hold(path("root"));
    tree->expand(tree->root(), service);

    // A new root: the old one goes with its listing in flight.
    tree->resetRoot(path("root/a"));
    EXPECT_EQ(rootChanges, 1);
    EXPECT_TRUE(tree->loads().empty());
    EXPECT_TRUE(tree->expanded().empty());
    service->release(path("root"));
    // The node that asked has gone, so there is nothing to pass to settles(). The test waits on
    // the service and the background work instead, after which a stray result would have shown on
    // the new root.
    ASSERT_TRUE(service->awaitListingsOf(path("root"), 1));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(tree->root().children().has_value()) << "the new root is not listed by the old one's result";
    EXPECT_FALSE(tree->root().isLoading());

    // The whole tree goes while its root is listed.
    service->hold(path("root/a"));
    tree->expand(tree->root(), service);
    // Nothing of the tree is left to check afterwards. What matters is that the late result does
    // not reach the destroyed model; the service belongs to the fixture and outlives it.
    tree.reset();
    service->release(path("root/a"));
    ASSERT_TRUE(service->awaitListingsOf(path("root/a"), 1));
    ASSERT_TRUE(test::backgroundWorkSettled()); // the result arrives for nothing, and is dropped
}

} // namespace
} // namespace corvane
