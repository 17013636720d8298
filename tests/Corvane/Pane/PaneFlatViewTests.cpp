// Flat listings of a pane: branch views walked over real folders of this computer (nested, with a link that
// loops back, with a folder that cannot be read), their steps, notes and limits, Stop and abandoning, going
// back, walking again, and finished lists of found items.

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/GatedPaneTest.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;

// Names run from the prefix plus 0 upward, and each file holds its own index as text, so none is
// empty. A count of 0 still creates the folder, which is how a test gets an empty one.
void makeFiles(const fs::path &folder, int count, const std::string &prefix = "f")
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        std::ofstream(folder / (prefix + std::to_string(i))) << i;
}

// Spins the event loop until the walk ends and gives false after 20 seconds. It is also true at
// once when no walk runs, so a walk must have been started before the call.
bool walkEnds(const PaneModel &pane)
{
    return QTest::qWaitFor([&] { return !pane.flat().isWalking(); }, 20000);
}

// Lets every background task end and every result it posted arrive, so that a dropped result is seen to be
// dropped.
void settleBackgroundWork()
{
    // The workers must end first: only then has everything they post been queued for the loop
    // below. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // More than one round, because handling one posted event may post another.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class LocalFlatTest : public test::PaneTest {
protected:
    std::unique_ptr<PaneModel> paneOn(const fs::path &folder, std::shared_ptr<FileService> service = nullptr)
    {
        // Without a service of its own a test reads the real disk.
        if (!service)
            service = std::make_shared<LocalFileService>();
        auto pane = std::make_unique<PaneModel>("Local", service, folder.string(), *defaults);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        return pane;
    }

    test::TempFolder temp;
};

TEST_F(LocalFlatTest, ABranchGrowsInStepsOf200AndEndsWithTheCompletedNote)
{
    // 450 files at three depths, a link that loops back to the top, and a folder with no files.
    makeFiles(temp / "top", 150);
    // The prefixes differ from folder to folder, so a listed name shows which folder its file came
    // from.
    makeFiles(temp / "top" / "photos" / "2019", 200, "p");
    makeFiles(temp / "top" / "zz", 100, "z");
    fs::create_directories(temp / "top" / "empty");
    // Following this link would list the same files again below photos/loop. The total of 150 +
    // 200 + 100 = 450 holds only if the walk passes it by.
    fs::create_directory_symlink(temp / "top", temp / "top" / "photos" / "loop");
    auto pane = paneOn(temp / "top");

    std::vector<std::size_t> steps;
    QObject context;
    // Connected before the walk starts, or the first, empty step would be missed. `context` is
    // declared after `steps` and so is destroyed first, which cuts the connection while the vector
    // still exists.
    QObject::connect(pane.get(), &PaneModel::changed, &context, [&](PaneModel::Field field) {
        if (field == PaneModel::Field::content)
            steps.push_back(pane->entries().content().entries.size());
    });
    pane->flat().showBranch();
    EXPECT_EQ(pane->flat().title(), "Everything under top");
    EXPECT_EQ(pane->flat().branchRoot(), (temp / "top").string());
    EXPECT_EQ(pane->flat().origin(), (temp / "top").string());
    EXPECT_TRUE(pane->flat().isWalking());
    EXPECT_EQ(pane->entries().content().kind, PaneContent::Kind::loading);
    ASSERT_TRUE(walkEnds(*pane));

    // 0 is the loading state set at the start, 200 and 400 are full steps, and the last 50 files
    // arrive when the walk ends.
    EXPECT_EQ(steps, (std::vector<std::size_t>{0, 200, 400, 450}));
    EXPECT_EQ(pane->flat().walkNote(), "450 items.");
    EXPECT_EQ(pane->flat().paths().size(), 450u);
    // The key is the path relative to the branch root, with slashes, and the value is the full
    // path on disk.
    EXPECT_EQ(pane->flat().paths().at("photos/2019/p7"), (temp / "top" / "photos" / "2019" / "p7").string());
    // The folders walked through, the empty one and the link must not appear as entries
    // themselves.
    for (const RemoteEntry &entry : pane->entries().content().entries)
        EXPECT_EQ(entry.kind, RemoteEntry::Kind::file) << entry.name;
    EXPECT_TRUE(pane->selection().cursor().name.has_value()) << "the cursor lands on the first visible entry";

    // The filter sees the folders in the relative names; operations resolve through flatPaths.
    pane->display().setFilter("2019/");
    // The files there are called p0 to p199, so only a match against the whole relative name can
    // find these 200.
    EXPECT_EQ(pane->entries().visibleEntries().entries.size(), 200u);
    pane->display().setFilter({});
    const auto some = pane->entries().visibleEntries().entries.front();
    EXPECT_EQ(pane->fullPath(some), pane->flat().paths().at(some.name));

    // A reload walks again, with the same title and origin.
    const std::int64_t generation = pane->flat().walkGeneration();
    // The generation was read before this call. A higher number afterwards proves that a new walk
    // began and that the old result was not just shown again.
    pane->navigation().reload(true);
    EXPECT_TRUE(pane->flat().isWalking());
    EXPECT_GT(pane->flat().walkGeneration(), generation);
    ASSERT_TRUE(walkEnds(*pane));
    EXPECT_EQ(pane->flat().walkNote(), "450 items.");
    EXPECT_EQ(pane->flat().title(), "Everything under top");

    // Found items replace the branch; going up returns to the folder of the first flat listing.
    pane->flat().showFoundItems({{"zz/z1", (temp / "top/zz/z1").string(), test::fileEntry("z1", 1)}},
                                "Search results");
    // Found items have no root to walk from, so the branch root goes, while the origin stays that
    // of the branch they replaced.
    EXPECT_FALSE(pane->flat().branchRoot().has_value());
    EXPECT_EQ(pane->flat().origin(), (temp / "top").string());
    // From a flat listing this leads to the origin, "top" itself, and not to the parent of "top".
    ASSERT_TRUE(finishes(pane->navigation().goToEnclosingFolder()));
    EXPECT_FALSE(pane->flat().title().has_value());
    EXPECT_TRUE(pane->flat().paths().empty());
    EXPECT_EQ(pane->location(), (temp / "top").string());
    EXPECT_EQ(pane->entries().content().entries.size(), 153u) << "150 files and three folders, listed afresh";
}

// How a walk ends, by the shape of the tree.
struct EndingCase {
    // Becomes part of the test's name, so it must be unique in the suite and consist of letters,
    // digits and underscores.
    const char *name;
    // Gets a path that does not exist yet and has to create it, since the pane loads it right
    // afterwards.
    std::function<void(const fs::path &top)> make;
    const char *note;
    // Files the pane must list in the end; 0 also means that the content must be of the empty
    // kind.
    std::size_t listed;
};

class WalkEndings : public LocalFlatTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(WalkEndings, EndsWithItsNote)
{
    GetParam().make(temp / "top");
    // "locked" folders cannot be read: the service refuses them as the disk would refuse another user.
    auto service = std::make_shared<test::HookedFileService>();
    // Set before the pane is made, because making it already lists a folder. The last part of the
    // path decides, so "locked" is refused at any depth. Refusing here works for root too, whom
    // permission bits would not stop.
    service->before = [](std::string_view call, const std::string &path) {
        if (call == "listDirectory" && fs::path(path).filename() == "locked")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "Permission denied");
    };
    auto pane = paneOn(temp / "top", service);
    pane->flat().showBranch();
    ASSERT_TRUE(walkEnds(*pane));
    EXPECT_EQ(pane->flat().walkNote(), GetParam().note);
    EXPECT_EQ(pane->entries().content().entries.size(), GetParam().listed);
    // A walk that found nothing ends as an empty pane even if a folder was refused; only the note
    // tells of the refusal.
    EXPECT_EQ(pane->entries().content().kind,
              GetParam().listed == 0 ? PaneContent::Kind::empty : PaneContent::Kind::entries);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WalkEndings,
    testing::Values(EndingCase{"UnreadableFolder",
                               [](const fs::path &top) {
                                   makeFiles(top, 3);
                                   // These five files must not show up in the count, as their
                                   // folder is never read.
                                   makeFiles(top / "locked", 5);
                               },
                               "3 items, and 1 folder could not be read \u2014 there may be more.", 3},
                    EndingCase{"UnreadableRoot", [](const fs::path &top) { makeFiles(top / "locked", 0); },
                               "0 items, and 1 folder could not be read \u2014 there may be more.", 0},
                    EndingCase{"DeeperThan16Levels",
                               [](const fs::path &top) {
                                   fs::path folder = top;
                                   // Nests d1/d2/.../d17 with one file in each and none in the top
                                   // folder. The files of d1 to d16 are listed, and the one in d17
                                   // lies a level too deep, which gives 16.
                                   for (int level = 1; level <= 17; ++level) {
                                       folder /= "d" + std::to_string(level);
                                       makeFiles(folder, 1);
                                   }
                               },
                               "16 items, stopped at the depth limit \u2014 deeper folders were not read.",
                               16},
                    EndingCase{"MoreThan20000Files",
                               [](const fs::path &top) {
                                   makeFiles(top / "a", 10'000);
                                   // Together 20,001 files, one more than the limit, so the walk
                                   // must cut off exactly one and say that it stopped.
                                   makeFiles(top / "b", 10'001);
                               },
                               "Stopped at 20000 items, which is the limit. Narrow the folder or the search.",
                               20'000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FlatEndNote, ReportsTheUnreadableCountOnlyForACompletedWalk)
{
    // The second argument is the number of unreadable folders, the third the number of items. The
    // 2 leaves no trace in this text or the next, since both already say that the list is partial.
    EXPECT_EQ(PaneFlatView::endNote(TreeWalk::Ending::cancelled, 2, 7),
              "Stopped after 7 items. This is part of the answer, not all of it.");
    EXPECT_EQ(PaneFlatView::endNote(TreeWalk::Ending::reachedDepthLimit, 2, 7),
              "7 items, stopped at the depth limit \u2014 deeper folders were not read.");
    EXPECT_EQ(PaneFlatView::endNote(TreeWalk::Ending::completed, 0, 12345), "12345 items.");
}

// Walks over a service whose listings the test answers: the walk waits where the test wants it to.
class GatedFlatTest : public test::GatedPaneTest {
protected:
    // The index also serves as the size. Callers pass another prefix for a second folder, so that
    // its files can be told from the first one's.
    std::vector<RemoteEntry> files(int count, const std::string &prefix = "f")
    {
        std::vector<RemoteEntry> made;
        for (int i = 0; i < count; ++i)
            made.push_back(test::fileEntry(prefix + std::to_string(i), i));
        return made;
    }

    // Starts a branch view of /srv and lets it find 150 files; it then waits on the listing of /srv/z.
    void walkUntilWaiting()
    {
        // The pane's own load is answered here. The waits below count on from `answered`, so +1
        // and +2 mean the walk's first and second listing.
        load({test::folderEntry("z")});
        pane->flat().showBranch();
        // The walk asks for /srv again, though the pane has just loaded it.
        ASSERT_TRUE(service->awaitListings(answered + 1));
        auto top = files(150);
        top.push_back(test::folderEntry("z"));
        service->answerListingOf("/srv", test::listingOf(top));
        // The paths fill as files are found, ahead of the entries: 150 is short of the first step
        // of 200, so the pane still shows its loading state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->flat().paths().size() == 150; }, 5000));
        // Makes sure that the listing of /srv/z is really open, so that a test can stop or drop
        // the walk in the middle of it.
        ASSERT_TRUE(service->awaitListings(answered + 2));
        EXPECT_EQ(pane->entries().content().kind, PaneContent::Kind::loading) << "fewer than 200 files found";
    }
};

TEST_F(GatedFlatTest, StopKeepsWhatWasFoundWithTheStoppedNote)
{
    walkUntilWaiting();
    const std::int64_t generation = pane->flat().walkGeneration();
    // The listing of /srv/z is still unanswered here, so the walk has to end without waiting for
    // it.
    pane->flat().stopWalk();
    ASSERT_TRUE(walkEnds(*pane));
    // Stopping belongs to the same walk: an unchanged generation shows that no other walk was
    // begun.
    EXPECT_EQ(pane->flat().walkGeneration(), generation);
    EXPECT_EQ(pane->entries().content().entries.size(), 150u);
    EXPECT_EQ(pane->flat().walkNote(), "Stopped after 150 items. This is part of the answer, not all of it.");
    EXPECT_TRUE(pane->flat().title().has_value());

    // What the stopped walk would still have found changes nothing.
    service->answerListingOf("/srv/z", test::listingOf(files(300, "z")));
    settleBackgroundWork();
    EXPECT_EQ(pane->entries().content().entries.size(), 150u);
    EXPECT_EQ(pane->flat().paths().size(), 150u);
}

TEST_F(GatedFlatTest, AnAbandonedWalkWritesNothingMore)
{
    walkUntilWaiting();
    // Unlike stopWalk(), which keeps the 150 files, the title and a note, clear() drops them all,
    // and the late answer must bring none of them back.
    pane->flat().clear();
    EXPECT_FALSE(pane->flat().isWalking());
    EXPECT_FALSE(pane->flat().title().has_value());
    service->answerListingOf("/srv/z", test::listingOf(files(300, "z")));
    settleBackgroundWork();
    EXPECT_TRUE(pane->flat().paths().empty());
    EXPECT_FALSE(pane->flat().walkNote().has_value());
    EXPECT_FALSE(pane->flat().isWalking());
}

TEST_F(GatedFlatTest, FoundItemsShowAtOnceAndAServerBranchIsNotWalkedAgain)
{
    load({test::folderEntry("a")});
    // Two records share a relative path but lie in different folders, and the third is a folder,
    // which a found list may hold although a branch view lists files only.
    const std::vector<TreeWalk::Found> found{{"a/x.txt", "/srv/a/x.txt", test::fileEntry("x.txt", 3)},
                                             {"a/x.txt", "/srv/b/a/x.txt", test::fileEntry("x.txt", 4)},
                                             {"c/d", "/srv/c/d", test::folderEntry("d")}};
    pane->flat().showFoundItems(found, "Search results");
    EXPECT_EQ(pane->flat().title(), "Search results");
    EXPECT_EQ(pane->entries().content().entries.size(), 3u) << "both records of one relative path are shown";
    // The map has one slot per relative name, so it can hold only two of the three records' paths.
    EXPECT_EQ(pane->flat().paths().at("a/x.txt"), "/srv/a/x.txt") << "the first record's path wins";
    EXPECT_EQ(pane->selection().cursor().name, pane->entries().visibleEntries().names.front());
    // Read before both reloads below, so the comparison at the end covers the two of them.
    const std::size_t listings = service->listingCount();
    pane->navigation().reload(true);
    EXPECT_FALSE(pane->flat().isWalking()) << "found items cannot be walked again";

    // A branch view that ended on a server pane stays as it is on reload.
    pane->setProfile(ConnectionProfile({.id = Uuid::random(),
                                        .name = "Server",
                                        .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                                        .username = "me",
                                        .remotePath = "/"}));
    // Sets the root without starting a walk, which gives the state of a finished branch view. On a
    // local pane a reload would now walk again; with the server profile set it must not.
    pane->flat().setBranchRoot("/srv");
    pane->navigation().reload(true);
    EXPECT_FALSE(pane->flat().isWalking());
    EXPECT_EQ(service->listingCount(), listings);
}

} // namespace
} // namespace corvane
