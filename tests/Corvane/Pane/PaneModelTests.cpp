// The pane over a service whose listings the test answers, in any order: what each assignment announces,
// the hooks, late results, refreshes that keep the entries, the lock, and the history.

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneViewState.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/GatedPaneTest.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

using Field = PaneModel::Field;
using test::fileEntry;
using test::finishes;
using test::folderEntry;
using test::GatedPaneTest;
using test::listingOf;

TEST_F(GatedPaneTest, AssignmentsAnnounceOnlyRealChangesAndHooksFollowEveryAssignment)
{
    load({fileEntry("a"), fileEntry("b")});
    // The recorder is cleared ahead of the steps below, so a count stands for what that step
    // announced and not for the ones before it.
    test::ChangeRecorder recorder(*pane);

    // The same folder, also spelt with its accent decomposed, is no change and keeps the watcher.
    pane->setLocation("/caf\u00E9");
    // Taken after the move to the accented folder; the later counts of + 1 and + 2 are measured
    // from here.
    const int watchersBefore = watchersMade;
    recorder.clear();
    // Serves as a probe: a real change of folder switches this off, so finding it still on shows
    // the second spelling was taken as the same folder.
    pane->display().setShowsOnlyMarked(true);
    pane->setLocation("/cafe\u0301");
    EXPECT_EQ(recorder.count(Field::location), 0u);
    EXPECT_TRUE(pane->display().showsOnlyMarked());
    EXPECT_EQ(watchersMade, watchersBefore);

    // Another folder turns only-marked off, empties the last rename batch and renews the watcher.
    recorder.clear();
    // The rename batch is announced by a signal of its own on the operations object, so the change
    // recorder is not what counts it.
    QSignalSpy renameBatches(&pane->operations(), &PaneOperations::lastRenameBatchChanged);
    pane->setLocation("/elsewhere");
    EXPECT_EQ(recorder.count(Field::location), 1u);
    EXPECT_EQ(recorder.count(Field::showsOnlyMarked), 1u);
    EXPECT_EQ(renameBatches.count(), 1);
    EXPECT_FALSE(pane->display().showsOnlyMarked());
    EXPECT_EQ(watchersMade, watchersBefore + 1);

    // An equal content is stored silently but still counts as a new listing for the visible entries.
    recorder.clear();
    const std::int64_t version = pane->entries().contentVersion();
    pane->entries().setContent(pane->entries().content());
    EXPECT_EQ(recorder.count(Field::content), 0u);
    EXPECT_EQ(pane->entries().contentVersion(), version + 1);

    // Any assignment of the cursor leaves the ".." row; an equal one announces nothing else.
    pane->selection().selectParentRow();
    // Cleared after the step onto the parent row, so that step's own announcement does not count.
    recorder.clear();
    pane->selection().setCursor(pane->selection().cursor());
    EXPECT_FALSE(pane->selection().isOnParentRow());
    // Compares the whole list, so an announcement of the cursor itself would fail the test too.
    EXPECT_EQ(recorder.fields, std::vector<Field>{Field::isOnParentRow});

    // Requests to the view: each one speaks, the same one twice as well, and none is a stored change.
    recorder.clear();
    test::RequestRecorder requests(*pane);
    pane->request(PaneModel::Request::remove);
    pane->request(PaneModel::Request::remove);
    EXPECT_EQ(requests.count(PaneModel::Request::remove), 2);
    EXPECT_TRUE(recorder.fields.empty());

    // isRemote renews the watcher on every assignment, and a server pane has none.
    pane->setIsRemote(false);
    // One of the two watchers came with "/elsewhere" and one with this assignment, though the pane
    // had a local watcher already.
    EXPECT_EQ(watchersMade, watchersBefore + 2);
    EXPECT_TRUE(pane->folderWatch().hasWatcher());
    pane->setIsRemote(true);
    EXPECT_FALSE(pane->folderWatch().hasWatcher());
    // Still + 2: turning remote drops the watcher and makes no other.
    EXPECT_EQ(watchersMade, watchersBefore + 2);
}

TEST_F(GatedPaneTest, LockAndOrderAssignmentsAlwaysReachTheTabsModel)
{
    pane->tabState().setLock(TabLock::locked);
    // Locking records the folder the pane is in at that moment.
    EXPECT_EQ(pane->tabState().lockedLocation(), "/srv");
    EXPECT_EQ(locationChanges, 1);

    pane->setLocation("/srv/www");
    pane->tabState().setLock(TabLock::lockedAllowingChanges);
    pane->tabState().setLock(TabLock::lockedAllowingChanges);
    EXPECT_EQ(pane->tabState().lockedLocation(), "/srv") << "a recorded locked folder stays";
    // One change from the first lock plus two from the assignments above; the plain setLocation
    // between them adds none.
    EXPECT_EQ(locationChanges, 3) << "also the assignment of the same lock";
    pane->tabState().setLock(TabLock::unlocked);
    EXPECT_FALSE(pane->tabState().lockedLocation().has_value());

    test::ChangeRecorder recorder(*pane);
    locationChanges = 0;
    // These are the values the pane already has, so no field is announced, yet the callback behind
    // `locationChanges` still runs once for each assignment.
    pane->display().setSortKey(PaneSortKey::name);
    pane->display().setViewMode(PaneViewMode::full);
    EXPECT_TRUE(recorder.fields.empty());
    EXPECT_EQ(locationChanges, 2);

    // A new key starts ascending; the same key again turns the direction round.
    pane->display().sortBy(PaneSortKey::size);
    EXPECT_EQ(pane->display().sortKey(), PaneSortKey::size);
    EXPECT_TRUE(pane->display().sortAscending());
    pane->display().sortBy(PaneSortKey::size);
    EXPECT_FALSE(pane->display().sortAscending());
    // Size was left descending, so this shows that a new key does not take over the direction of
    // the old one.
    pane->display().sortBy(PaneSortKey::name);
    EXPECT_TRUE(pane->display().sortAscending());
}

TEST_F(GatedPaneTest, OnlyTheLatestListingIsAppliedWhateverOrderTheyFinishIn)
{
    const QFuture<void> first = pane->navigation().reload(false);
    pane->setLocation("/srv/two");
    const QFuture<void> second = pane->navigation().reload(false);
    // Both requests must have reached the service before one is answered, or the answers could not
    // arrive in the wrong order.
    ASSERT_TRUE(service->awaitListings(2));

    service->answerListingOf("/srv/two", listingOf({fileEntry("new")}));
    ASSERT_TRUE(finishes(second));
    // The stale answer carries another name and three unreadable names, so applying it would show
    // in both the names and the count checked below.
    service->answerListingOf("/srv", listingOf({fileEntry("old")}, 3));
    // A load that was overtaken still finishes its future, so whoever waits on it is not left
    // hanging.
    ASSERT_TRUE(finishes(first));

    EXPECT_EQ(pane->entries().listedNames(), std::vector<std::string>{"new"});
    EXPECT_EQ(pane->entries().unreadableNames(), 0);
    EXPECT_EQ(pane->selection().cursor().name, "new");
}

TEST_F(GatedPaneTest, AnEmptyFolderIsEmptyAndAFailureIsShownWithItsCategory)
{
    load({});
    EXPECT_EQ(pane->entries().content().kind, PaneContent::Kind::empty);
    EXPECT_FALSE(pane->selection().cursor().name.has_value());

    const QFuture<void> failing = pane->navigation().reload(true);
    ASSERT_TRUE(service->awaitListings(2));
    // Answers are addressed by a zero-based index: load took listing 0, so the failing reload is
    // listing 1.
    service->answerListing(1,
                           TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "no entry"));
    ASSERT_TRUE(finishes(failing));
    EXPECT_EQ(
        pane->entries().content(),
        (PaneContent{PaneContent::Kind::failed, {}, TransferErrorCategory::permissionDenied, "no entry"}));

    // Keeping entries while the pane shows a failure is a plain load: loading first, then the first entry.
    const QFuture<void> again = pane->navigation().reload(true);
    EXPECT_EQ(pane->entries().content().kind, PaneContent::Kind::loading);
    // The failure was answered directly and not through answerWith, so the count of answered
    // listings is set by hand before the helper is used again.
    answered = 2;
    answerWith({fileEntry("x"), fileEntry("y")}, again);
    EXPECT_EQ(pane->selection().cursor().name, "x");
}

TEST_F(GatedPaneTest, ARefreshKeepsTheCursorOnItsEntryOrANeighbourAndDropsVanishedMarks)
{
    load({fileEntry("a"), fileEntry("b"), fileEntry("c"), fileEntry("d")});
    pane->marks().selectNames({"b", "d"});
    pane->selection().focusEntry("c");
    test::ChangeRecorder recorder(*pane);

    // The same listing: nothing is replaced.
    answerWith({fileEntry("a"), fileEntry("b"), fileEntry("c"), fileEntry("d")},
               pane->navigation().reload(true));
    EXPECT_EQ(recorder.count(Field::content), 0u);
    EXPECT_EQ(pane->selection().cursor().name, "c");

    // The entry under the cursor went: the cursor takes the next one of the old order.
    answerWith({fileEntry("a"), fileEntry("b"), fileEntry("d")}, pane->navigation().reload(true));
    // The old order was a, b, c, d with the cursor on c, so d follows it.
    EXPECT_EQ(pane->selection().cursor().name, "d");
    EXPECT_EQ(pane->selection().cursor().marks, (decltype(pane->selection().cursor().marks){"b", "d"}));

    // The last entry went: the one before it, and its mark with it.
    answerWith({fileEntry("a"), fileEntry("b")}, pane->navigation().reload(true));
    // In the old order a, b, d nothing follows d, so the cursor falls back to b.
    EXPECT_EQ(pane->selection().cursor().name, "b");
    EXPECT_EQ(pane->selection().cursor().marks, (decltype(pane->selection().cursor().marks){"b"}));

    // A refresh that arrives after the pane moved on is dropped.
    const QFuture<void> late = pane->navigation().reload(true);
    // The request has to be out before the pane moves; otherwise the reload would not be a late
    // one for "/srv".
    ASSERT_TRUE(service->awaitListings(answered + 1));
    pane->setLocation("/other");
    service->answerPendingListings(listingOf({fileEntry("z")}));
    ASSERT_TRUE(finishes(late));
    // setLocation alone lists nothing, so the pane keeps its former entries, and "z" does not
    // replace them.
    EXPECT_EQ(pane->entries().listedNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GatedPaneTest, ALockedTabRefusesOtherFoldersAndLeavesEverythingAsItWas)
{
    load({fileEntry("a")});
    pane->tabState().setLock(TabLock::locked);
    // A probe for the refusals below: a change of location clears the filter, so a filter still at
    // "a" shows that none was begun.
    pane->display().setFilter("a");
    const std::size_t listings = service->listingCount();
    test::RequestRecorder requests(*pane);

    // A refusal returns a future that is already finished, with no listing asked for, so callers
    // need not treat it as a special case.
    EXPECT_TRUE(pane->navigation().navigate("/elsewhere").isFinished());
    EXPECT_TRUE(pane->navigation().goToEnclosingFolder().isFinished());
    EXPECT_EQ(requests.count(PaneModel::Request::lockRefusal), 2);
    EXPECT_EQ(pane->location(), "/srv");
    EXPECT_EQ(pane->display().filter(), "a");
    EXPECT_TRUE(pane->history().earlier().empty());
    EXPECT_EQ(service->listingCount(), listings);

    // Its own folder is listed again, through the whole change.
    answerWith({fileEntry("a")}, pane->navigation().changeLocation("/srv"));
    // The filter is gone although the folder is the same: changeLocation runs the whole change,
    // unlike navigate to the current folder, which does nothing.
    EXPECT_EQ(pane->display().filter(), "");
    EXPECT_EQ(requests.count(PaneModel::Request::lockRefusal), 2);

    // A tab locked but allowed to wander moves, and is saved under the folder it was locked at.
    pane->tabState().setLock(TabLock::lockedAllowingChanges);
    answerWith({}, pane->navigation().navigate("/srv/www"));
    EXPECT_EQ(pane->location(), "/srv/www");
    // The pane stands in "/srv/www", but the saved tab holds "/srv", the folder recorded when the
    // lock was first set.
    EXPECT_EQ(pane->savedTab(), (SavedTab{"/srv", TabLock::lockedAllowingChanges, std::nullopt}));
}

TEST_F(GatedPaneTest, HistoryStepsAndRecentLocations)
{
    // With no history in either direction both steps finish at once and leave the location alone.
    EXPECT_TRUE(pane->navigation().goBack().isFinished());
    EXPECT_TRUE(pane->navigation().goForward().isFinished());
    EXPECT_EQ(pane->location(), "/srv");

    pane->display().setFilter("x");
    // Set, like the filter, to show that moving to another folder also ends a pending rename.
    pane->viewState().setInlineRenameName("old");
    answerWith({}, pane->navigation().navigate("/a"));
    EXPECT_EQ(pane->display().filter(), "") << "a location change clears the filter";
    EXPECT_FALSE(pane->viewState().inlineRenameName().has_value());
    EXPECT_EQ(pane->localLocation(), "/a");
    EXPECT_EQ(moves.back(), (std::pair<std::string, std::string>{"/srv", "/a"}));
    answerWith({}, pane->navigation().navigate("/b"));
    answerWith({}, pane->navigation().goBack());
    EXPECT_EQ(pane->location(), "/a");
    // The path was /srv, /a, /b and one step back: what lies before /a is in `earlier`, and the /b
    // just left has gone to `later`.
    EXPECT_EQ(pane->history().earlier(), std::vector<std::string>{"/srv"});
    EXPECT_EQ(pane->history().later(), std::vector<std::string>{"/b"});
    answerWith({}, pane->navigation().goForward());
    EXPECT_EQ(pane->location(), "/b");
    EXPECT_TRUE(pane->history().later().empty());

    const std::size_t listings = service->listingCount();
    EXPECT_TRUE(pane->navigation().navigate("/b").isFinished());
    EXPECT_EQ(service->listingCount(), listings) << "the current folder again neither lists nor records";
    EXPECT_EQ(pane->history().earlier(), (std::vector<std::string>{"/srv", "/a"}));

    // Fifteen folders, some visited twice: the ten most recent others, newest first, each once.
    for (int round = 0; round < 15; ++round)
        answerWith({}, pane->navigation().navigate("/f" + std::to_string(round)));
    answerWith({}, pane->navigation().navigate("/f13"));
    answerWith({}, pane->navigation().navigate("/f14"));
    // The last visits were f12, f13, f14, f13, f14. The current f14 is left out, f13 counts once,
    // and f12 down to f4 fill the ten places, so f3 and older are cut off.
    EXPECT_EQ(
        pane->navigation().recentLocations(),
        (std::vector<std::string>{"/f13", "/f12", "/f11", "/f10", "/f9", "/f8", "/f7", "/f6", "/f5", "/f4"}));
}

TEST_F(GatedPaneTest, OpeningEntersOnlySafeFoldersAndGoingUpFocusesTheFolderLeft)
{
    // One entry that may be opened and three that may not: a folder named "..", a plain file and a
    // symbolic link.
    load({folderEntry("www"), folderEntry(".."), fileEntry("notes.txt"),
          RemoteEntry{"link", RemoteEntry::Kind::symlink, std::nullopt, std::nullopt, std::nullopt}});
    for (const char *refused : {"..", "notes.txt", "link"}) {
        const auto entry =
            std::find_if(pane->entries().content().entries.begin(), pane->entries().content().entries.end(),
                         [&](const RemoteEntry &e) { return e.name == refused; });
        // The refusal goes by name as well as by kind, since ".." is listed as a folder here. The
        // future is finished at once because nothing is loaded.
        EXPECT_TRUE(pane->navigation().open(*entry).isFinished()) << refused;
    }
    EXPECT_EQ(pane->location(), "/srv");

    answerWith({fileEntry("index.html")}, pane->navigation().open(folderEntry("www")));
    EXPECT_EQ(pane->location(), "/srv/www");
    answerWith({folderEntry("www"), fileEntry("notes.txt")}, pane->navigation().goToEnclosingFolder());
    EXPECT_EQ(pane->location(), "/srv");
    EXPECT_EQ(pane->selection().cursor().name, "www");
    // Going up is recorded like any other move, so the folder just left is now the last of the
    // earlier ones.
    EXPECT_EQ(pane->history().earlier(), (std::vector<std::string>{"/srv", "/srv/www"}));

    answerWith({folderEntry("srv")}, pane->navigation().goToEnclosingFolder());
    EXPECT_EQ(pane->location(), "/");
    EXPECT_EQ(pane->selection().cursor().name, "srv");
    EXPECT_FALSE(pane->navigation().canGoUp());
    // At the root there is no folder above, so going up is a finished no-op, in line with canGoUp.
    EXPECT_TRUE(pane->navigation().goToEnclosingFolder().isFinished());
    EXPECT_EQ(pane->tabState().displayTitle(), "/");
}

TEST_F(GatedPaneTest, FreeSpaceOfAServerPaneIgnoresAnswersForAFolderItLeft)
{
    const ConnectionProfile profile =
        ConnectionProfile({.id = Uuid::random(),
                           .name = "Web",
                           .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                           .username = "u",
                           .authMethod = AuthMethod::password,
                           .remotePath = "",
                           .environment = ServerEnvironment::development});
    const QFuture<void> attached = pane->navigation().attachService(service, "/home/u", profile);
    // Attaching asks for free space apart from the listing, so the two are answered separately and
    // in either order.
    ASSERT_TRUE(service->awaitFreeSpaces(1));
    service->answerFreeSpace(0, 4096);
    answerWith({fileEntry("a")}, attached);
    // The attach can finish before the free space is stored, so the value has a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->folderWatch().remoteFreeBytes().has_value(); }, 5000));
    EXPECT_EQ(pane->folderWatch().remoteFreeBytes(), 4096);
    EXPECT_TRUE(pane->isRemote());
    EXPECT_EQ(pane->remoteTitle(), "Web");

    const QFuture<void> moved = pane->navigation().navigate("/home/u/www");
    ASSERT_TRUE(service->awaitFreeSpaces(2));
    const QFuture<void> movedAgain = pane->navigation().navigate("/home/u/logs");
    ASSERT_TRUE(service->awaitFreeSpaces(3));
    // Three listings in all: one from the attach and one for each of the two moves.
    ASSERT_TRUE(service->awaitListings(3));
    // The stale answer is given first, so the pane has the chance to take the 1 before the right
    // value arrives.
    service->answerFreeSpaceOf("/home/u/www", 1); // for a folder already left
    service->answerFreeSpaceOf("/home/u/logs", 2048);
    answerWith({}, movedAgain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->folderWatch().remoteFreeBytes() == 2048; }, 5000));
    // Lets work still under way finish, so that a late 1 would have overwritten the 2048 before
    // the last check.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(pane->folderWatch().remoteFreeBytes(), 2048);
    EXPECT_EQ(pane->localLocation(), "/srv") << "a server pane never moves the local folder";
}

} // namespace
} // namespace corvane
