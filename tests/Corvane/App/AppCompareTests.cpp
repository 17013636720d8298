// Comparing the two panes and opening the file tools over a real application model in a private home: the
// comparison by name, size and time on listings set by hand (one row per rule), the comparison by content of
// a folder of this computer with one on the test sshd, judged against sha256sum of both sides, and the
// models the checksum, viewer, file-comparison and synchronisation commands set.

#include "Corvane/App/AppModel.h"
#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/FileTools/CompareModel.h"
#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;
using Names = std::vector<std::string>;

// Puts two panes into a known state, runs a comparison or file tool on them, and checks the marks,
// messages and sheet models that result. Rules on name, size and time use listings set by hand and
// finish within the call. Comparisons by content need real files that have been listed, announce
// their amount before returning, and set marks and the final notice only once their future is
// done. The server tests build their own application model, because their fixture comes from the
// sshd one. Marks are a set, so they are sorted into a list before being compared with an expected
// one.
Names sorted(const NameSet &names)
{
    Names list(names.begin(), names.end());
    std::ranges::sort(list);
    return list;
}

// Times are offsets from one fixed moment, so two files made with the default have equal times
// whenever the test runs. Passing nullopt for the offset leaves the entry without a time, and
// nullopt for the size leaves it without a size. The offset may be a fraction, which the row with
// 2.5 seconds depends on.
RemoteEntry file(std::string name, std::optional<std::int64_t> size, std::optional<double> secondsAfter = 0)
{
    RemoteEntry entry{std::move(name), RemoteEntry::Kind::file, size, std::nullopt, std::nullopt};
    if (secondsAfter)
        entry.modifiedAt =
            Date(std::chrono::seconds(1'700'000'000)) +
            std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(*secondsAfter));
    return entry;
}

// Has neither size nor time, so against a file of the same name only the kind can tell them apart.
RemoteEntry folderEntry(std::string name)
{
    return RemoteEntry{std::move(name), RemoteEntry::Kind::directory, std::nullopt, std::nullopt,
                       std::nullopt};
}

// An application model whose left and right current tabs are at hand.
class AppCompareTest : public testing::Test {
protected:
    void SetUp() override { model = std::make_unique<AppModel>(); }
    // The model goes first, while the application and the private home it was built in still
    // exist.
    void TearDown() override { model.reset(); }

    // Looked up on each call and not stored, so it follows the side's current tab.
    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    // Shows `entries` in `pane` as the listing of `location`, without reading anything.
    static void show(PaneModel &pane, const std::string &location, std::vector<RemoteEntry> entries)
    {
        // Nothing is navigated, so "/left" and "/right" need not exist on disk.
        pane.setLocation(location);
        pane.entries().setContent(PaneContent::listing(std::move(entries)));
    }

    // Members are built in this order and destroyed in reverse: the home is there before the
    // application starts and outlasts both it and the model.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

// -- By name, size and time --

struct NameSizeTimeCase {
    // Used as the last part of the test's name, so only letters and digits are allowed.
    std::string name;
    std::vector<RemoteEntry> left;
    std::vector<RemoteEntry> right;
    // Both lists of marks must be written in sorted order, since they are compared with the output
    // of sorted().
    Names leftMarks;
    Names rightMarks;
    // Holds just the count that opens the notice. It counts entries over both panes, so one pair
    // that differs gives "2".
    std::string noticeStart; // empty: the nothing-differs notice
};

class CompareDirectoriesTest : public AppCompareTest, public testing::WithParamInterface<NameSizeTimeCase> {};

TEST_P(CompareDirectoriesTest, MarksWhatDiffersInBothPanesAndCountsIt)
{
    const NameSizeTimeCase &row = GetParam();
    show(left(), "/left", row.left);
    show(right(), "/right", row.right);
    // Each listing in a row needs at least one entry, because front() on an empty vector is
    // undefined. Marking the first name in advance makes the first row meaningful: "a" starts out
    // marked on both sides and must end unmarked.
    left().marks().replaceMarks(NameSet{row.left.front().name}); // marks from before are replaced
    right().marks().replaceMarks(NameSet{row.right.front().name});

    // Works from the listings already in the panes and returns no future, so the results can be
    // read at once.
    model->tools().compareDirectories();

    EXPECT_EQ(sorted(left().selection().cursor().marks), row.leftMarks);
    EXPECT_EQ(sorted(right().selection().cursor().marks), row.rightMarks);
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    ASSERT_TRUE(model->messages().notice());
    if (row.noticeStart.empty())
        EXPECT_EQ(
            *model->messages().notice(),
            "Nothing differs by name, size or modification time. That is not proof the files are identical.");
    else
        EXPECT_EQ(
            *model->messages().notice(),
            QString::fromStdString(row.noticeStart) +
                " entries differ by name, size or modification time, and are selected. Size and time are a "
                "hint, not proof of different contents.");
}

// A file against a folder marks only the file, so "x" counts once. Times 2 seconds apart pass and
// 2.5 do not. Where one size is missing the times decide alone: "a" is 1 second apart and alike,
// "b" is 60 apart and marked on both sides, giving 2. Names found on one side only are marked
// there, so one on the left and two on the right give 3.
INSTANTIATE_TEST_SUITE_P(
    AppCompare, CompareDirectoriesTest,
    testing::Values(
        NameSizeTimeCase{"sameListingClearsTheMarks",
                         {file("a", 5), file("b", 7)},
                         {file("a", 5), file("b", 7)},
                         {},
                         {},
                         ""},
        NameSizeTimeCase{"fileOnOneSideFolderOnTheOther",
                         {file("x", 5), file("same", 1)},
                         {folderEntry("x"), file("same", 1)},
                         {"x"},
                         {},
                         "1"},
        NameSizeTimeCase{
            "timesExactlyTwoSecondsApartAreAlike", {file("a", 5, 0)}, {file("a", 5, 2)}, {}, {}, ""},
        NameSizeTimeCase{
            "timesTwoAndAHalfSecondsApartDiffer", {file("a", 5, 0)}, {file("a", 5, 2.5)}, {"a"}, {"a"}, "2"},
        NameSizeTimeCase{"missingSizeComparesByTimeOnly",
                         {file("a", std::nullopt, 0), file("b", std::nullopt, 0)},
                         {file("a", 9, 1), file("b", 9, 60)},
                         {"b"},
                         {"b"},
                         "2"},
        NameSizeTimeCase{
            "oneSizeDiffers", {file("a", 5), file("b", 5)}, {file("a", 6), file("b", 5)}, {"a"}, {"a"}, "2"},
        NameSizeTimeCase{"namesOnOneSideOnly",
                         {file("a", 5), file("left only", 1)},
                         {file("a", 5), file("right only", 1), file("other", 2)},
                         {"left only"},
                         {"other", "right only"},
                         "3"}),
    [](const testing::TestParamInfo<NameSizeTimeCase> &info) { return info.param.name; });

// One way of making a comparable pair of panes unfit for comparison, with the alert it must lead
// to.
struct RefusalCase {
    std::string name;
    // Runs after both listings and the mark are in place, and needs to change just one pane.
    std::function<void(PaneModel &left, PaneModel &right)> spoil;
    std::string alert;
};

class CompareDirectoriesRefusalTest : public AppCompareTest,
                                      public testing::WithParamInterface<RefusalCase> {};

TEST_P(CompareDirectoriesRefusalTest, AlertsAndLeavesTheMarks)
{
    // The sizes of "a" differ, 5 against 6. Had the comparison run, it would have marked "a" on
    // both sides and dropped the mark on "b", so finding only "b" marked shows that it did not
    // run.
    show(left(), "/left", {file("a", 5), file("b", 5)});
    show(right(), "/right", {file("a", 6), file("b", 5)});
    left().marks().replaceMarks(NameSet{"b"});
    GetParam().spoil(left(), right());

    model->tools().compareDirectories();

    EXPECT_EQ(model->messages().operationFailure(), QString::fromStdString(GetParam().alert));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_EQ(sorted(left().selection().cursor().marks), Names{"b"});
    EXPECT_TRUE(right().selection().cursor().marks.empty());
}

// Loading, failed and empty panes all get this alert. Empty is a content kind of its own here, not
// a listing with no rows.
const std::string notShowingFolders = "Both panes have to be showing a folder before they can be compared.";
// In this case the listing itself stays in place and only the count of unreadable names changes.
// One such name is enough to refuse, as it could match or differ from anything on the other side.
const std::string unreadable =
    "Some names in a folder could not be read, so the two folders cannot be compared reliably.";

INSTANTIATE_TEST_SUITE_P(
    AppCompare, CompareDirectoriesRefusalTest,
    testing::Values(
        RefusalCase{"rightLoading",
                    [](PaneModel &, PaneModel &r) { r.entries().setContent(PaneContent::loading()); },
                    notShowingFolders},
        RefusalCase{"leftFailed",
                    [](PaneModel &l, PaneModel &) {
                        // The pane's own error text, "no", does not show up in the alert, which is
                        // the same as for a pane still loading.
                        l.entries().setContent(PaneContent::failure(
                            TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "no")));
                    },
                    notShowingFolders},
        RefusalCase{"rightEmpty",
                    [](PaneModel &, PaneModel &r) { r.entries().setContent(PaneContent::empty()); },
                    notShowingFolders},
        RefusalCase{"unreadableNamesOnTheRight",
                    [](PaneModel &, PaneModel &r) { r.entries().setUnreadableNames(1); }, unreadable}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// -- By content, on this computer --

class ContentHereTest : public AppCompareTest {
protected:
    void SetUp() override
    {
        AppCompareTest::SetUp();
        leftFolder = home.home() / "left";
        rightFolder = home.home() / "right";
        fs::create_directories(leftFolder);
        fs::create_directories(rightFolder);
    }
    // Call this after the files are written. The comparison works from the listing taken here, so
    // a file added later would not be in it.
    void listBoth()
    {
        await(left().navigation().navigate(leftFolder.string()));
        await(right().navigation().navigate(rightFolder.string()));
    }

    fs::path leftFolder;
    fs::path rightFolder;
};

TEST_F(ContentHereTest, RefusesWithoutNamesInCommonAndDoesNothingWhileLoading)
{
    test::writeFile(leftFolder / "a", "a");
    test::writeFile(rightFolder / "d", "d");
    // The name "both" is shared, but by two folders. Only files count as names in common, so the
    // comparison still has nothing to read.
    fs::create_directories(leftFolder / "both");
    fs::create_directories(rightFolder / "both");
    listBoth();
    await(model->tools().compareDirectoriesByContent());
    EXPECT_EQ(model->messages().operationFailure(),
              "These two folders have no file names in common, so there is nothing to compare by content.");

    // Clears the first alert, so that the checks below can tell whether the second call wrote one.
    model->messages().setMessage(AppMessage::operationFailure, std::nullopt);
    // Comparing by content stays silent while a pane is loading, whereas compareDirectories raises
    // an alert in the same state.
    right().entries().setContent(PaneContent::loading());
    await(model->tools().compareDirectoriesByContent());
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_EQ(model->messages().notice(), std::nullopt);
}

TEST_F(ContentHereTest, AnnouncesAnUnknownAmountWhenASizeIsMissing)
{
    test::writeFile(leftFolder / "b", "same");
    test::writeFile(rightFolder / "b", "same");
    listBoth();
    // Works on a copy of the listing, takes the size out and sets it again as new content. The
    // right side still has its size, so one missing size is enough to make the total unknown.
    std::vector<RemoteEntry> entries = left().entries().content().entries;
    entries.front().size.reset();
    left().entries().setContent(PaneContent::listing(entries));

    const QFuture<void> done = model->tools().compareDirectoriesByContent();
    // Read before waiting, because the closing notice takes the place of this one.
    EXPECT_EQ(model->messages().notice(),
              "Comparing 1 file by content. The listing did not report its size, so how "
              "much will be read is not known in advance.");
    await(done);
    // The missing size does not keep the file from being read: it is compared and found identical.
    EXPECT_EQ(model->messages().notice(), "0 files differ in content, 1 identical.");
}

TEST_F(ContentHereTest, MarksNothingWhenAPaneMovedWhileItRan)
{
    test::writeFile(leftFolder / "b", "left");
    test::writeFile(rightFolder / "b", "right");
    listBoth();
    // This mark was there before the run and has to survive it untouched.
    left().marks().replaceMarks(NameSet{"b"});

    const QFuture<void> done = model->tools().compareDirectoriesByContent();
    // Before the event loop turns, so before any result can arrive.
    right().setLocation(home.home().string());
    await(done);

    EXPECT_EQ(model->messages().notice(),
              "The panes moved while the comparison ran, so nothing was marked. Compare again.");
    EXPECT_EQ(sorted(left().selection().cursor().marks), Names{"b"});
    // The right side is the telling one. The two files differ, so a run that did set marks would
    // have marked "b" here as well, while the left would look the same either way.
    EXPECT_TRUE(right().selection().cursor().marks.empty());
}

// -- By content, against the test sshd --

class ContentOnServerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a failed assertion in the base SetUp only returns from that function, so it
        // has to be asked for here. TearDown then resets a pointer that is still null, which does
        // nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        model = std::make_unique<AppModel>();
        local = home.home() / "local";
        fs::create_directories(local);
    }
    void TearDown() override { model.reset(); }

    // As in AppCompareTest, the home comes first and the model after the application, so they are
    // destroyed in the opposite order.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    fs::path local;
};

TEST_F(ContentOnServerTest, MarksExactlyTheFilesWhoseDigestsDifferAndCountsTheUnread)
{
    // This makes 786,449 bytes, three times 262,144 and 17 more. The changed byte is at index
    // 786,447, within those last 17, so a comparison that stopped early would call the two files
    // identical.
    const std::string big(3 * 262'144 + 17, 'x');
    std::string bigChanged = big;
    bigChanged[big.size() - 2] = 'y';
    // a and d are on one side only; c and big differ in content but not in size; "sub" is a folder on both
    // sides and "mixed" a file here and a folder there.
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> files{
        {"a", "only here", std::nullopt},  {"b", "same", "same"},    {"c", "left", "righ"},
        {"d", std::nullopt, "only there"}, {"big", big, bigChanged}, {"empty", "", ""},
        {"locked", "same", "same"},
    };
    for (const auto &[name, here, there] : files) {
        // Asks whether a content is given, not whether it has any bytes: "empty" is created on
        // both sides with no bytes, while "d" is not created here at all.
        if (here)
            test::writeFile(local / name, *here);
        if (there)
            folder->makeFile(name, *there);
    }
    // Neither "sub" nor "mixed" is a file on both sides, so they must not show up in the count of
    // five announced below.
    fs::create_directories(local / "sub");
    folder->makeFolder("sub");
    test::writeFile(local / "mixed", "file");
    folder->makeFolder("mixed");
    ::chmod((*folder / "locked").c_str(), 0);

    const ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    await(model->sides().left().currentTab().navigation().navigate(local.string()));
    // The right pane uses the session of the test server directly, so no connection has to be set
    // up through the application.
    await(model->sides().right().currentTab().navigation().attachService(session, folder->path(), profile));
    PaneModel &left = model->sides().left().currentTab();
    PaneModel &right = model->sides().right().currentTab();
    // A comparison does nothing and says nothing while a pane is loading, so a listing that failed
    // to arrive is caught here and not in the notices further down.
    ASSERT_EQ(right.entries().content().kind, PaneContent::Kind::entries);

    const QFuture<void> done = model->tools().compareDirectoriesByContent();
    // Amounts to 786,461 bytes for one side. "left" and "righ" both have 4 bytes, so the sum is
    // the same for either pane. The locked file is included because its size is known from the
    // listing, and that it cannot be read comes out only when it is opened.
    const std::int64_t total =
        4 + 4 + static_cast<std::int64_t>(big.size()) + 0 + 4; // b, c, big, empty, locked
    ASSERT_TRUE(model->messages().notice());
    EXPECT_EQ(*model->messages().notice(),
              QString("Comparing 5 files by content: about %1 will be read from each side.")
                  .arg(QString::fromStdString(byteCountText(total))));
    await(done);

    // What sha256sum says of the readable pairs.
    Names differing;
    // Leaves out "locked", whose remote copy has no read permission, and "a" and "d", which have
    // no partner.
    for (const char *name : {"b", "c", "big", "empty"})
        if (test::sha256(local / name) != test::sha256(*folder / name))
            differing.push_back(name);
    std::ranges::sort(differing);
    // The expected names are also written out by hand, so a digest helper that gave the same
    // answer for every file would not go unnoticed.
    EXPECT_EQ(differing, (Names{"big", "c"}));
    EXPECT_EQ(sorted(left.selection().cursor().marks), differing);
    EXPECT_EQ(sorted(right.selection().cursor().marks), differing);
    // The three numbers add up to the five files announced: big and c differ, b and empty are
    // identical, and locked was not read. A file that cannot be read is not taken as different, so
    // it stays unmarked.
    EXPECT_EQ(model->messages().notice(),
              "2 files differ in content, 2 identical. 1 could not be compared and is not "
              "marked either way.");
}

// -- The file tools' sheets --

class ToolSheetsTest : public AppCompareTest {
protected:
    void SetUp() override
    {
        AppCompareTest::SetUp();
        base = home.home() / "files";
        // Each file's content is its own name, so the two differ.
        for (const char *name : {"one.txt", "two.txt"})
            test::writeFile(base / name, name);
        fs::create_directories(base / "folder");
        other = home.home() / "other";
        test::writeFile(other / "three.txt", "3");
        // The panes are listed only now, after every file and folder has been made, so that all of
        // them can be marked and focused.
        await(left().navigation().navigate(base.string()));
        await(right().navigation().navigate(other.string()));
        // Checksums and the viewer act on the focused pane. Tests that need the right one change
        // this themselves.
        model->sides().setFocusedPaneIsLeft(true);
    }
    std::string path(const std::string &name) const { return (base / name).string(); }

    fs::path base;
    fs::path other;
};

TEST_F(ToolSheetsTest, ChecksumsPairTheMarkedFilesWithTheirPathsAndReplaceTheSheet)
{
    left().marks().replaceMarks(NameSet{"one.txt", "two.txt"});
    model->tools().showChecksums();
    ASSERT_NE(model->requests().checksums(), nullptr);
    // Held on to so that the model from the second call can be told apart from this one.
    const auto first = model->requests().checksums();
    ASSERT_EQ(first->targets().size(), 2u);
    EXPECT_EQ(first->targets()[0].name, "one.txt");
    EXPECT_EQ(first->targets()[0].path, path("one.txt"));
    EXPECT_EQ(first->targets()[1].path, path("two.txt"));

    model->tools().showChecksums();
    EXPECT_NE(model->requests().checksums(), first);
    EXPECT_NE(model->requests().checksums()->id(), first->id());
}

TEST_F(ToolSheetsTest, ChecksumsAndTheViewerRefuseSilently)
{
    // One folder among the marks is enough to refuse checksums altogether; the two files are not
    // picked out and used without it.
    left().marks().replaceMarks(NameSet{"one.txt", "two.txt", "folder"});
    model->tools().showChecksums();
    model->tools().viewInternal(); // several targets
    // Marks take precedence over the cursor, so they have to be cleared before the focused folder
    // becomes the target.
    left().marks().replaceMarks({});
    left().selection().focusEntry("folder");
    model->tools().viewInternal();
    model->tools().showChecksums();
    // Checked once for all four calls, since any one of them that opened a sheet would have left
    // its model here.
    EXPECT_EQ(model->requests().checksums(), nullptr);
    EXPECT_EQ(model->requests().viewer(), nullptr);
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

TEST_F(ToolSheetsTest, ViewerOpensTheFocusedFileInTextMode)
{
    // Nothing is marked on the right, so the file under the cursor is the one opened.
    model->sides().setFocusedPaneIsLeft(false);
    right().selection().focusEntry("three.txt");
    model->tools().viewInternal();
    ASSERT_NE(model->requests().viewer(), nullptr);
    EXPECT_EQ(model->requests().viewer()->name(), "three.txt");
    EXPECT_EQ(model->requests().viewer()->path(), (other / "three.txt").string());
    EXPECT_EQ(model->requests().viewer()->mode(), ViewerModel::Mode::text);
    // The viewer reads through the same service as the pane it was opened from, and does not make
    // one of its own.
    EXPECT_EQ(model->requests().viewer()->service(), right().service());
}

TEST_F(ToolSheetsTest, CompareFilesTakesTheFirstMarkedFileOfEachPane)
{
    // The names are given in reverse, yet one.txt is taken, so the order in which they were marked
    // does not matter.
    left().marks().replaceMarks(NameSet{"two.txt", "one.txt"});
    // The right pane has no marks, so its file comes from the cursor. Each pane decides this for
    // itself.
    right().selection().focusEntry("three.txt");
    model->tools().compareFilesByContent();
    ASSERT_NE(model->requests().compare(), nullptr);
    EXPECT_EQ(model->requests().compare()->left().name, "one.txt");
    EXPECT_EQ(model->requests().compare()->left().path, path("one.txt"));
    EXPECT_EQ(model->requests().compare()->right().path, (other / "three.txt").string());
    // Opening the sheet compares nothing yet: there is no verdict and no work under way.
    EXPECT_EQ(model->requests().compare()->verdict(), std::nullopt);
    EXPECT_FALSE(model->requests().compare()->isWorking());

    // A folder under the cursor is not a file to compare. Unlike the viewer and the checksums,
    // this command says so with an alert.
    left().marks().replaceMarks({});
    left().selection().focusEntry("folder");
    model->tools().compareFilesByContent();
    EXPECT_EQ(model->messages().operationFailure(),
              "Put one file under the cursor in each pane, then compare them.");
}

TEST_F(ToolSheetsTest, SynchroniseOpensAFreshSheetForTheTwoCurrentTabs)
{
    model->sides().setFocusedPaneIsLeft(false); // the focus does not matter
    model->sync().synchronise();
    ASSERT_NE(model->requests().sync(), nullptr);
    const auto first = model->requests().sync();
    // Left stays left although the right pane has the focus, so the direction checked below always
    // refers to the sides on screen.
    EXPECT_EQ(first->left().place.path(), base.string());
    EXPECT_EQ(first->right().place.path(), other.string());
    EXPECT_EQ(first->mode(), SyncModel::Mode::oneWay);
    EXPECT_EQ(first->direction(), SyncModel::Direction::leftToRight);
    // The sheet opens with its default mode and direction and has not scanned either folder.
    EXPECT_FALSE(first->found().scanned);
    // A second call replaces the sheet even though both panes are unchanged, so nothing set in the
    // first one carries over.
    model->sync().synchronise();
    EXPECT_NE(model->requests().sync(), first);
}

} // namespace
} // namespace corvane
