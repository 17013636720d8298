// A pane's file operations on this computer's disk: making, copying beside, renaming, permissions,
// deleting, the Trash and moving into a folder, with the texts the user reads, and nothing overwritten.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/PaneOperationTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;
using test::resultOf;
using Text = PaneOperations::OperationText;

// Checks what pane operations do to a real temporary folder and which text each one answers with;
// an empty text means success. openPane builds and lists a pane over the plain local disk or over
// a FailingDisk, whose refusals and rename count the test controls through its own pointer.
// Entries passed to an operation come from the pane's current listing, so files have to be written
// before openPane or listed by an operation first. Afterwards the disk is read directly to show
// what was changed and what was left alone.
class PaneOperationsTest : public test::PaneTest {
protected:
    // A pane on the temporary folder, listed, over `service` (the plain local disk when none).
    PaneModel &openPane(std::shared_ptr<FileService> service = nullptr)
    {
        if (!service)
            service = std::make_shared<LocalFileService>();
        pane = std::make_unique<PaneModel>("Local", std::move(service), folder.path().string(), *defaults);
        // Listed right away, because entry() looks in this listing and does not reload it.
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        return *pane;
    }

    void write(const std::string &name, const std::string &content) const
    {
        // The temporary stream closes at the end of the statement, so the content is on the disk
        // before an operation looks at it.
        std::ofstream(folder / name, std::ios::binary) << content;
    }

    // The entry of the listing named `name`.
    RemoteEntry entry(const std::string &name) const
    {
        // Reads through the member pane, which is the same object as the reference the tests hold.
        for (const RemoteEntry &listed : pane->entries().content().entries) {
            if (listed.name == name)
                return listed;
        }
        ADD_FAILURE() << name << " is not listed";
        return test::fileEntry(name);
    }

    std::vector<std::string> names() const { return pane->entries().visibleEntries().names; }

    // Declared before pane, so that the pane is destroyed while its folder still exists.
    test::TempFolder folder;
    std::unique_ptr<PaneModel> pane;
};

TEST_F(PaneOperationsTest, MakesFoldersAndEmptyFilesAndRefusesWhatCannotBeMade)
{
    write("taken", "x");
    fs::create_directory(folder / "a folder");
    PaneModel &pane = openPane();

    // A slash would make this a path into another folder, so it is refused before the disk is
    // touched.
    EXPECT_EQ(resultOf(pane.operations().makeFolder("a/b")), "That name cannot be used for a folder.");
    EXPECT_EQ(resultOf(pane.operations().makeFolder(" ")), Text()) << "one space is a name";
    EXPECT_TRUE(fs::is_directory(folder / " "));
    const Text existing = resultOf(pane.operations().makeFolder("taken"));
    ASSERT_TRUE(existing.has_value());
    EXPECT_EQ(*existing, "taken: a file or folder of that name already exists. Choose another name.");

    EXPECT_EQ(resultOf(pane.operations().makeFile("..")), "That name cannot be used for a file.");
    EXPECT_EQ(resultOf(pane.operations().makeFile("a folder")), "a folder already exists.");
    // The link's target does not exist. A check that followed the link would call the name free,
    // so the link itself has to be what is looked at.
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_EQ(resultOf(pane.operations().makeFile("dangling")), "dangling already exists.")
        << "a dangling link is something";
    // The refused makeFolder above must leave the file of that name as it was.
    EXPECT_EQ(test::contentOfFile(folder / "taken"), "x");

    EXPECT_EQ(resultOf(pane.operations().makeFile("new.txt")), Text());
    EXPECT_TRUE(fs::is_regular_file(folder / "new.txt"));
    EXPECT_EQ(fs::file_size(folder / "new.txt"), 0u);
    EXPECT_EQ(pane.selection().cursor().name, "new.txt") << "the cursor is on the new file, listed again";

    // Only on this computer: the refusal comes before the name is looked at.
    pane.setIsRemote(true);
    EXPECT_EQ(resultOf(pane.operations().makeFile("a/b")),
              "A new file can only be made in a folder on this computer.");
    EXPECT_EQ(
        resultOf(pane.operations().copyBeside("taken", "copy")),
        "A copy beside the original can only be made in a folder on this computer. Copy to the other pane "
        "instead.");
}

TEST_F(PaneOperationsTest, CopiesAWholeTreeBesideItselfWithoutReplacingAnything)
{
    fs::create_directories(folder / "tree" / "inner");
    write("tree/inner/file.txt", "inside");
    // The link's target is relative, which matters for what the copy's link leads to.
    fs::create_symlink("inner/file.txt", folder / "tree" / "link");
    ::chmod((folder / "tree" / "inner" / "file.txt").c_str(), 0640);
    write("other", "keep me");
    PaneModel &pane = openPane();

    EXPECT_EQ(resultOf(pane.operations().copyBeside("tree", "tree copy")), Text());
    EXPECT_EQ(test::contentOfFile(folder / "tree copy" / "inner" / "file.txt"), "inside");
    EXPECT_TRUE(fs::is_symlink(folder / "tree copy" / "link")) << "a link stays a link";
    // The target is copied word for word. Being relative, it is resolved from the copy, so the new
    // link leads to the copy's own inner/file.txt and not back into the original tree.
    EXPECT_EQ(fs::read_symlink(folder / "tree copy" / "link"), "inner/file.txt");
    // The mode travels with the content: 640 was set on the source, while a new file under the
    // common umask of 022 would show 644.
    EXPECT_EQ(
        test::runCommand({"stat", "-c", "%a", (folder / "tree copy/inner/file.txt").string()}).standardOutput,
        "640\n");
    EXPECT_EQ(pane.selection().cursor().name, "tree copy");

    // A folder does not replace or merge with a plain file of the wanted name.
    EXPECT_EQ(resultOf(pane.operations().copyBeside("tree", "other")), "other already exists.");
    EXPECT_EQ(test::contentOfFile(folder / "other"), "keep me");
    EXPECT_EQ(resultOf(pane.operations().copyBeside("tree", "a/b")), "That name cannot be used.");
    // The text names the source, which is what is missing, and not the new name.
    const Text missing = resultOf(pane.operations().copyBeside("missing", "copy"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, "missing: it is not there (any more). Refresh the folder to see what is there now.");
}

TEST_F(PaneOperationsTest, RenamesOnlyOntoAFreeName)
{
    write("a.txt", "first");
    write("b.txt", "second");
    write("readme", "r");
    // The test keeps its own pointer to the disk, to change refusals between operations and to
    // read the rename count.
    auto disk = std::make_shared<test::FailingDisk>();
    PaneModel &pane = openPane(disk);
    const std::string before = test::sha256Of(folder / "b.txt");

    EXPECT_EQ(resultOf(pane.operations().rename(entry("a.txt"), "b.txt")), "b.txt already exists.");
    EXPECT_EQ(test::sha256Of(folder / "b.txt"), before);
    EXPECT_TRUE(fs::exists(folder / "a.txt"));
    // Zero shows that the refusal came from the pane's check, before the service was asked to
    // rename anything.
    EXPECT_EQ(disk->renames(), 0);

    // A check that fails refuses instead of renaming.
    disk->uncheckable = {"c.txt"};
    // The failed check's message becomes the operation's text unchanged.
    EXPECT_EQ(resultOf(pane.operations().rename(entry("a.txt"), "c.txt")),
              "no permission to look at " + (folder / "c.txt").string());
    EXPECT_EQ(disk->renames(), 0);

    // A slash would turn the rename into a move to another folder.
    EXPECT_EQ(resultOf(pane.operations().rename(entry("a.txt"), "x/y")), "That name cannot be used.");
    EXPECT_EQ(resultOf(pane.operations().rename(entry("a.txt"), "d.txt")), Text());
    EXPECT_EQ(test::contentOfFile(folder / "d.txt"), "first");
    EXPECT_EQ(pane.selection().cursor().name, "d.txt");

    // A change of letter case alone is not checked (a file system that ignores case would find the file).
    disk->uncheckable = {"README"};
    EXPECT_EQ(resultOf(pane.operations().rename(entry("readme"), "README")), Text());
    EXPECT_TRUE(fs::exists(folder / "README"));
}

TEST_F(PaneOperationsTest, SetsPermissionBits)
{
    write("script", "#!/bin/sh\n");
    PaneModel &pane = openPane();
    // The leading 0 makes the number octal; stat prints the same digits back.
    EXPECT_EQ(resultOf(pane.operations().setPermissions(0751, entry("script"))), Text());
    EXPECT_EQ(test::runCommand({"stat", "-c", "%a", (folder / "script").string()}).standardOutput, "751\n");
    // An entry made by hand stands for a file that vanished after it was listed. The file system's
    // not-found error becomes a hint to refresh.
    const Text missing = resultOf(pane.operations().setPermissions(0600, test::fileEntry("gone")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, "gone: it is not there (any more). Refresh the folder to see what is there now.");
}

TEST_F(PaneOperationsTest, DeletesEveryItemItCanAndListsTheOthers)
{
    write("one", "1");
    write("two", "2");
    fs::create_directories(folder / "three" / "deep");
    write("three/deep/x", "x");
    auto disk = std::make_shared<test::FailingDisk>();
    // The refusal falls on the middle item, so the missing three below shows that deleting went on
    // after the failure.
    disk->undeletable = {"two"};
    PaneModel &pane = openPane(disk);

    EXPECT_EQ(resultOf(pane.operations().deletePermanently({entry("one"), entry("two"), entry("three")})),
              "Could not delete 1 item: two: cannot delete " + (folder / "two").string());
    EXPECT_FALSE(fs::exists(folder / "one"));
    EXPECT_TRUE(fs::exists(folder / "two"));
    EXPECT_FALSE(fs::exists(folder / "three")) << "a folder goes with what is inside";
    // The pane is listed again even when some items failed, so one and three are gone from the
    // view too.
    EXPECT_EQ(names(), std::vector<std::string>{"two"}) << "listed again";
}

// Moves to the Trash through a volume that answers as chosen, on this computer or on a server.
struct TrashCase {
    const char *name;
    // The error the volume answers with. Left empty, FailingDisk would pass the call on to the
    // real disk.
    std::optional<TransferErrorCategory> refusal;
    // Only marks the pane as remote; the service underneath is the same local disk in every row.
    bool server;
    // Whether the item must still be on the disk afterwards.
    bool stays;
    const char *text; // %s: the item's path
};

class PaneTrashTest : public PaneOperationsTest, public testing::WithParamInterface<TrashCase> {};

TEST_P(PaneTrashTest, AnswersAsTheVolumeDoes)
{
    const TrashCase &row = GetParam();
    write("item", "x");
    auto disk = std::make_shared<test::FailingDisk>();
    disk->trashRefusal = row.refusal;
    PaneModel &pane = openPane(disk);
    // Set after the first listing and before the operation, which decides by it what a missing
    // Trash means.
    pane.setIsRemote(row.server);

    const Text text = resultOf(pane.operations().moveToTrash({entry("item")}));

    std::string expected = row.text;
    // Fills in the item's path, known only at run time. The row with an empty text has no mark and
    // stays as it is.
    if (const std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, (folder / "item").string());
    // No text and an empty text compare equal here, so a row with "" expects success.
    EXPECT_EQ(text.value_or(""), expected);
    EXPECT_EQ(fs::exists(folder / "item"), row.stays);
}

// The first and third rows differ only in the server flag: without a Trash, an item on this
// computer is kept and the user is told, while on a server it is deleted for good. The last row
// shows that a server pane deletes only on unsupportedOperation; after a network error the item
// stays.
INSTANTIATE_TEST_SUITE_P(
    Volumes, PaneTrashTest,
    testing::Values(TrashCase{"localWithoutTrash", TransferErrorCategory::unsupportedOperation, false, true,
                              "Could not delete 1 item: item: this volume has no Trash (%s). It was not "
                              "deleted; \"Delete Without the Trash\" removes it for good."},
                    TrashCase{"permissionDenied", TransferErrorCategory::permissionDenied, false, true,
                              "Could not delete 1 item: item: the Trash refused %s. It was not deleted; "
                              "\"Delete Without the Trash\" removes it for good."},
                    TrashCase{"serverDeletesForGood", TransferErrorCategory::unsupportedOperation, true,
                              false, ""},
                    TrashCase{"serverKeepsOtherRefusals", TransferErrorCategory::network, true, true,
                              "Could not delete 1 item: item: the Trash refused %s. It was not deleted; "
                              "\"Delete Without the Trash\" removes it for good."}),
    [](const testing::TestParamInfo<TrashCase> &info) { return info.param.name; });

TEST_F(PaneOperationsTest, MovesToTheFreedesktopTrashWithItsInfoFile)
{
    test::TempFolder data;
    // Puts the Trash inside the temporary data folder, so the test leaves the user's own Trash
    // alone. It has to be in place before the operation runs, and it is undone before data goes
    // away.
    test::EnvironmentOverride dataHome("XDG_DATA_HOME", data.path().string());
    write("old notes.txt", "notes");
    PaneModel &pane = openPane();

    EXPECT_EQ(resultOf(pane.operations().moveToTrash({entry("old notes.txt")})), Text());
    EXPECT_FALSE(fs::exists(folder / "old notes.txt"));
    EXPECT_EQ(test::contentOfFile(data / "Trash" / "files" / "old notes.txt"), "notes");
    const std::string info = test::contentOfFile(data / "Trash" / "info" / "old notes.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    // The path is percent-encoded, so the space in old notes.txt appears as %20. The newline in
    // the searched text makes sure that nothing follows the name.
    EXPECT_NE(info.find("Path=" + folder.path().string() + "/old%20notes.txt\n"), std::string::npos) << info;
}

TEST_F(PaneOperationsTest, MovesIntoAFolderOnlyWhenEveryNameIsFree)
{
    fs::create_directories(folder / "in" / "dest");
    fs::create_directories(folder / "elsewhere");
    for (const char *name : {"a", "b", "c"})
        write(std::string("in/") + name, name);
    // The one clash: dest already holds a b with other content.
    write("in/dest/b", "already there");
    auto disk = std::make_shared<test::FailingDisk>();
    PaneModel &pane = openPane(disk);
    const std::string in = (folder / "in").string(), dest = (folder / "in" / "dest").string();
    const std::vector<std::string> sources{in + "/a", in + "/b", in + "/c"};

    // Taken after openPane's own listing, so an unchanged number after the refusal means that no
    // reload took place.
    const std::int64_t listings = pane.navigation().refreshGeneration();
    EXPECT_EQ(resultOf(pane.operations().moveIntoFolder(sources, dest)),
              "1 item of that name is already in " + dest + ": b. Nothing was moved.");
    // a and c were free, but not even they were moved: all names are checked before the first
    // rename.
    EXPECT_EQ(disk->renames(), 0);
    EXPECT_EQ(test::contentOfFile(folder / "in" / "dest" / "b"), "already there");
    EXPECT_EQ(pane.navigation().refreshGeneration(), listings) << "a refusal lists nothing again";

    // elsewhere holds no c, but the look at it fails. A name that could not be checked counts as a
    // reason to refuse, so a stays where it is as well.
    disk->uncheckable = {"c"};
    EXPECT_EQ(
        resultOf(pane.operations().moveIntoFolder({in + "/a", in + "/c"}, (folder / "elsewhere").string())),
        "c: no permission to look at " + (folder / "elsewhere" / "c").string() + ". Nothing was moved.");
    EXPECT_EQ(disk->renames(), 0);

    // in/a already lies in the destination. One such source is enough to refuse the whole call,
    // and the second path does not even exist.
    EXPECT_EQ(resultOf(pane.operations().moveIntoFolder({in + "/a", folder.path().string() + "/x"}, in)),
              "The source and the destination are the same folder.");
    // The last component is the name an item would get in the destination, and .. is not a name
    // but a way up.
    EXPECT_EQ(resultOf(pane.operations().moveIntoFolder({in + "/.."}, dest)),
              ".. cannot be used as a name here.");

    // The same move that was refused for c now goes through, so only the failed check had stopped
    // it.
    disk->uncheckable.clear();
    EXPECT_EQ(
        resultOf(pane.operations().moveIntoFolder({in + "/a", in + "/c"}, (folder / "elsewhere").string())),
        Text());
    EXPECT_EQ(test::contentOfFile(folder / "elsewhere" / "a"), "a");
    EXPECT_EQ(test::contentOfFile(folder / "elsewhere" / "c"), "c");

    // With no sources there is nothing to check or refuse, so the answer is success.
    EXPECT_EQ(resultOf(pane.operations().moveIntoFolder({}, dest)), Text());
    EXPECT_GT(pane.navigation().refreshGeneration(), listings) << "an empty move still lists the pane again";
}

TEST_F(PaneOperationsTest, AnEntryWithoutAFullPathInAFlatListingIsNamedAndRefused)
{
    write("kept", "k");
    PaneModel &pane = openPane();
    // Each found item carries the name it is shown under, here docs/kept, and its full path.
    // Operations in a flat listing need that recorded path, since the items do not all lie
    // directly in the pane's folder.
    pane.flat().showFoundItems({{"docs/kept", (folder / "kept").string(), test::fileEntry("kept")}},
                               "Search results");
    // Never handed to showFoundItems, so no full path is known for it.
    const RemoteEntry unrecorded = test::fileEntry("docs/unrecorded");

    // The item is named without a reason, as no service was asked about it.
    EXPECT_EQ(resultOf(pane.operations().deletePermanently({unrecorded})),
              "Could not delete 1 item: docs/unrecorded");
    // The new name x is fine; it is the entry without a path that causes the refusal.
    EXPECT_EQ(resultOf(pane.operations().rename(unrecorded, "x")), "That name cannot be used.");
    EXPECT_EQ(resultOf(pane.operations().setPermissions(0600, unrecorded)), "That name cannot be used.");
    EXPECT_TRUE(fs::exists(folder / "kept"));
}

TEST_F(PaneOperationsTest, TellsWhetherSomethingIsThereAndWhatTheServiceCanDo)
{
    write("here", "x");
    auto disk = std::make_shared<test::FailingDisk>();
    disk->uncheckable = {"hidden"};
    PaneModel &pane = openPane(disk);
    // Takes a full path and not a name in the listing.
    EXPECT_TRUE(resultOf(pane.operations().itemExists((folder / "here").string())));
    EXPECT_FALSE(resultOf(pane.operations().itemExists((folder / "gone").string())));
    // The file gone above gives the same answer, so false alone does not prove that a name is
    // free.
    EXPECT_FALSE(resultOf(pane.operations().itemExists((folder / "hidden").string())))
        << "a failed stat answers false";
    EXPECT_TRUE(pane.operations().fetchCapabilities().supports(Capability::rename));
}

} // namespace
} // namespace corvane
