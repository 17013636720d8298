// The command registry over a real application model in a private home: one table runs each command on a
// pane of this computer and, where the pane matters, on a pane on the test sshd, and checks what the command
// is for (a counter, a change of the model, a notice, a task's result). Opening and the terminal run with
// recording stand-ins first on PATH.

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/EditOpenController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Execution/RunnableNames.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/RecordingPrograms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;
using Counter = PaneModel::Request;
using Names = std::vector<std::string>;

// Says where the left pane's folder lies when a row starts. The right pane starts in a folder of
// this computer for both values, so a server row begins with its two panes on different places.
enum class Place { thisComputer, server };

// Declared ahead because the types lean on each other: a row holds steps that take the fixture,
// and the fixture is parameterised by the row. A reference to the incomplete class is enough for
// the function type.
class DispatchTest;
using Step = std::function<void(DispatchTest &)>;

// One row of the dispatch table. Rows are built when the tests are registered, before a fixture
// exists, so their steps get the fixture as an argument and must hold what they capture by value.
// The name becomes part of the test's name: it has to be unique and made of letters, digits and
// underscores.
struct DispatchCase {
    std::string name;
    AppCommand command;
    Place place = Place::thisComputer;
    Step prepare; // before the command; may be empty
    // Called without a test for emptiness, unlike prepare, so a row needs one: calling an empty
    // std::function throws.
    Step check;   // after it
};

// The left side, focused, shows a folder with a.txt, b.md, c.txt and the folder sub (holding inner.txt),
// on this computer or on the sshd; the right side shows an empty folder of this computer. The cursor is on
// a.txt. Every change the model and the focused pane tell of after the preparation is noted.
class DispatchTest : public test::SftpServerTest, public testing::WithParamInterface<DispatchCase> {
public:
    // Builds the two panes, runs the row's preparation and then starts recording, in that order.
    // The base class's SetUp runs for server rows alone, so the rows of this computer need no sshd
    // and are not skipped where it cannot run.
    void SetUp() override
    {
        model = std::make_unique<AppModel>();
        other = (home.home() / "other").string();
        fs::create_directories(other);
        // The right pane is brought to its empty folder first and waited for, so checks that it
        // stayed at this place have a settled starting point.
        await(model->sides().right().currentTab().navigation().navigate(other));
        if (GetParam().place == Place::server) {
            SftpServerTest::SetUp();
            // The base SetUp can skip or fail the test, and a return there does not leave this
            // function. Going on would use a server folder and session that may not exist; gtest
            // then leaves out the test body by itself.
            if (IsSkipped() || HasFatalFailure())
                return;
            base = folder->path();
            folder->makeFolder("sub");
            for (const char *name : {"a.txt", "b.md", "c.txt", "sub/inner.txt"})
                folder->makeFile(name, name);
            profile = test::serverProfile(
                "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
            await(left().navigation().attachService(session, base, *profile));
        } else {
            base = (home.home() / "files").string();
            for (const char *name : {"a.txt", "b.md", "c.txt", "sub/inner.txt"})
                test::writeFile(fs::path(base) / name, name);
            await(left().navigation().navigate(base));
        }
        // Stops here if the listing failed; otherwise focusing a.txt below would find no such
        // entry and the row would fail for a reason that has nothing to do with its command.
        ASSERT_EQ(left().entries().content().kind, PaneContent::Kind::entries);
        model->sides().setFocusedPaneIsLeft(true);
        left().selection().focusEntry("a.txt");
        // Runs after the defaults are set, so a row may move the cursor, the marks or the focus
        // away from them. An empty step means the row is content with the cursor on a.txt and the
        // focus on the left.
        if (GetParam().prepare)
            GetParam().prepare(*this);
        // Connected last, so that the recorded lists leave out the signals of the setup and the
        // preparation. Connecting earlier would make changesNothing fail on navigation done before
        // the command.
        connect();
    }

    // Ends the model while the recording vectors still live. They are declared after it and would
    // otherwise be destroyed first, leaving the connected lambdas to write into dead vectors if
    // the model signals while it goes down.
    void TearDown() override { model.reset(); }

    // Looked up anew on each call, so it follows the current tab: after openInNewTab it is the new
    // tab, and after swapPanes the pane that came over. The recorded signals still belong to the
    // pane that was current when connect ran.
    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    const std::shared_ptr<SFTPSession> &serverSession() const { return session; }
    // Joins with a plain slash, which suits server paths and local ones alike. With base /x/files
    // and the name sub/inner.txt it gives /x/files/sub/inner.txt; an empty name would leave a
    // trailing slash, which is why goesTo treats that case apart.
    std::string path(const std::string &name) const { return base + "/" + name; }
    // A new file in the left pane's folder, made behind its back.
    void makeFile(const std::string &name)
    {
        // The server folder is filled in by the base SetUp, which runs for server rows alone, so
        // its presence tells the two places apart here.
        if (folder)
            folder->makeFile(name, name);
        else
            test::writeFile(path(name), name);
    }
    // The marked names, sorted.
    Names marks() const
    {
        // Sorted so that a comparison does not depend on the order in which the pane hands out its
        // marks. Expected lists therefore have to be written in ascending order too.
        Names names = left().selection().markedNames();
        std::ranges::sort(names);
        return names;
    }
    std::string cursor() const
    {
        // With no entry under the cursor the result is an empty string rather than a failure, so a
        // comparison with a name simply does not match.
        return left().selection().cursorEntry() ? left().selection().cursorEntry()->name : "";
    }
    static bool eventually(const std::function<bool()> &done)
    {
        // Keeps processing events while it polls, which lets queued signals and finished
        // background work reach the model. It returns false when the patience runs out, so callers
        // wrap it in ASSERT_TRUE.
        return QTest::qWaitFor(done, test::futurePatienceMs);
    }
    bool changed(WindowRequests::Field field) const { return std::ranges::count(requestChanges, field) > 0; }

    // The members are constructed from top to bottom: the private home first, then the application
    // object, and the model later in SetUp. Moving the home below would let the application start
    // before it is in place.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::string base;  // the left pane's folder
    std::string other; // the right pane's folder
    // Set for server rows and empty for the others; sameServerOnTheRight reads it to learn which
    // kind of row it is in.
    std::optional<ConnectionProfile> profile;
    std::vector<AppModel::Field> appChanges;
    std::vector<WindowRequests::Field> requestChanges;
    // Filled once a row's preparation has called recordServices; an empty inner optional means
    // that no position was given for the menu.
    std::vector<std::optional<QPoint>> servicesAt; // where the services menu popped up
    std::vector<PaneModel::Field> paneChanges;
    std::vector<Counter> paneRequests;

private:
    // Records the signals in the order they come. The lambdas capture the fixture and have no
    // context object, so they stay connected until the sender is destroyed, which TearDown sees
    // to. The pane signals come from the tab that is current now, not from tabs opened later.
    void connect()
    {
        QObject::connect(model.get(), &AppModel::changed,
                         [this](AppModel::Field field) { appChanges.push_back(field); });
        QObject::connect(&model->requests(), &WindowRequests::changed,
                         [this](WindowRequests::Field field) { requestChanges.push_back(field); });
        QObject::connect(&left(), &PaneModel::changed,
                         [this](PaneModel::Field field) { paneChanges.push_back(field); });
        QObject::connect(&left(), &PaneModel::requested,
                         [this](Counter request) { paneRequests.push_back(request); });
    }
};

TEST_P(DispatchTest, DoesWhatTheCommandIsFor)
{
    // Just the dispatch is done here. Work the command starts in the background is waited for in
    // the row's check, which knows what to wait for.
    model->commands().perform(GetParam().command);
    GetParam().check(*this);
}

// -- The rows --

std::string suffix(Place place)
{
    // Keeps the names apart when paneRows is built for both places: newFolder becomes
    // newFolder_here and newFolder_onServer.
    return place == Place::server ? "_onServer" : "_here";
}

// Nothing told of, nothing said, no prompt asked for, also once the event loop has turned.
void changesNothing(DispatchTest &t)
{
    // Waiting comes first, because an empty list right after the command proves little while work
    // is still under way. A failed ASSERT leaves this helper alone, and the calling check goes on.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(t.appChanges.empty()) << "the model changed";
    EXPECT_TRUE(t.requestChanges.empty()) << "the window's requests changed";
    EXPECT_TRUE(t.paneChanges.empty()) << "the focused pane changed";
    EXPECT_TRUE(t.paneRequests.empty()) << "the focused pane asked its view for something";
    EXPECT_EQ(t.model->messages().notice(), std::nullopt);
    EXPECT_EQ(t.model->messages().operationFailure(), std::nullopt);
}

// Nothing said, also once the event loop has turned. (A pane on the sshd may still tell of late changes of
// its own, so the rows that use this check what must stay as it was themselves.)
void saysNothing(DispatchTest &t)
{
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(t.model->messages().notice(), std::nullopt);
    EXPECT_EQ(t.model->messages().operationFailure(), std::nullopt);
}

// Expects exactly one such request, so a command that asks twice fails as well; requests of other
// kinds are let pass. Nothing is waited for, which means the pane has to send the request before
// perform returns.
Step raises(Counter counter)
{
    return [counter](DispatchTest &t) {
        EXPECT_EQ(std::ranges::count(t.paneRequests, counter), 1);
        EXPECT_EQ(t.model->messages().notice(), std::nullopt);
    };
}

// The counterpart of raises for a pane whose place rules the command out: the view is not asked
// for anything of this kind, and the user gets the exact notice instead.
Step refusesOnServer(Counter counter, const char *notice)
{
    return [counter, notice](DispatchTest &t) {
        EXPECT_EQ(std::ranges::count(t.paneRequests, counter), 0);
        EXPECT_EQ(t.model->messages().notice(), QString::fromUtf8(notice));
    };
}

// Several marked entries are each copied beside themselves under the first free name, without the name sheet.
Step copiesEachBeside(Names copies)
{
    // Waits until the last of the expected names is there, since the copies are made in the
    // background. The list is captured by value because the step outlives this call.
    return [copies](DispatchTest &t) {
        ASSERT_TRUE(DispatchTest::eventually([&] {
            return std::ranges::all_of(copies,
                                       [&](const std::string &name) { return fs::exists(t.path(name)); });
        }));
        EXPECT_TRUE(fs::exists(t.path("sub 2/inner.txt"))) << "a folder is copied with what it holds";
        EXPECT_EQ(std::ranges::count(t.paneRequests, Counter::copyHere), 0)
            << "no name sheet for several entries";
        saysNothing(t);
    };
}

// Compares whole lists, so an extra mark fails as surely as an absent one. The names must be given
// in ascending order, as the fixture's marks() sorts them; an empty list asks for no marks at all.
Step marks(Names names)
{
    return [names](DispatchTest &t) { EXPECT_EQ(t.marks(), names); };
}

Step goesTo(std::string name)
{
    return [name](DispatchTest &t) {
        // Turns the short form into a full path: a single slash stays the root, an empty name
        // means the starting folder, and sub becomes base/sub. The root needs its own case, since
        // joining it to base would give a path below the starting folder.
        const std::string wanted = name == "/" ? "/" : name.empty() ? t.base : t.path(name);
        // The location and a finished listing are asked for together, so a pane that has its new
        // location but no entries yet does not count as arrived.
        ASSERT_TRUE(DispatchTest::eventually([&] {
            return t.left().location() == wanted &&
                   t.left().entries().content().kind == PaneContent::Kind::entries;
        })) << "the pane is at "
            << t.left().location();
    };
}

// Navigates and waits until the pane is there. It serves as a preparation on its own or is called
// at once, as in into("sub")(t), by a preparation that has more to do afterwards.
Step into(const std::string &name)
{
    return [name](DispatchTest &t) { await(t.left().navigation().navigate(t.path(name))); };
}

// Takes the getter as a pointer to member, so one check serves several flags. Both the value and
// the signal are asked for: a flag that was already set when recording began would pass the first
// test and fail the second.
Step requestFlag(bool (WindowRequests::*flag)() const, WindowRequests::Field field)
{
    return [flag, field](DispatchTest &t) {
        EXPECT_TRUE((t.model->requests().*flag)());
        EXPECT_TRUE(t.changed(field));
    };
}

// Copy and move from the left pane do not run straight away but leave a pending transfer. The
// destination is compared as a pane object rather than as a path, so it has to be the right side's
// current tab itself. The first ASSERT guards the dereferences below it.
void stages(DispatchTest &t, TransferOperation operation)
{
    ASSERT_TRUE(t.model->transfers().pendingTransfer());
    EXPECT_EQ(t.model->transfers().pendingTransfer()->operation, operation);
    EXPECT_EQ(t.model->transfers().pendingTransfer()->sources, Names{t.path("a.txt")});
    EXPECT_EQ(t.model->transfers().pendingTransfer()->destination.data(), &t.right());
}

// Checks the items held for a later paste. A cut is held as a move, so the operation is what tells
// the two clipboard commands apart.
void holdsOnClipboard(DispatchTest &t, TransferOperation operation)
{
    ASSERT_TRUE(t.model->transfers().clipboard());
    EXPECT_EQ(t.model->transfers().clipboard()->paths, Names{t.path("a.txt")});
    EXPECT_EQ(t.model->transfers().clipboard()->operation, operation);
}

// a.txt and c.txt marked, a Copy of them held: the text replaces it.
void markTwoAndCopy(DispatchTest &t)
{
    // The names are given with c.txt first, while the rows that use this expect a.txt first in the
    // text, so the order of the copied lines must not come from the order written here.
    t.left().marks().replaceMarks(NameSet{"c.txt", "a.txt"});
    t.model->transfers().copyToClipboard(TransferOperation::copy);
    ASSERT_TRUE(t.model->transfers().clipboard());
}

// The wanted text comes from a function because paths depend on the private home, which does not
// exist yet when the rows are built. The check also asks that the Copy held before is given up, so
// a later paste cannot bring back files the clipboard no longer names.
Step clipboardText(std::function<std::string(const DispatchTest &)> wanted)
{
    return [wanted](DispatchTest &t) {
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), wanted(t));
        EXPECT_EQ(t.model->transfers().clipboard(), std::nullopt) << "the held items are gone";
    };
}

// Pack and unpack with the cursor on a.txt: packed beside it or in the other pane here, refused on a server.
std::vector<DispatchCase> archiveRows(Place place)
{
    // Captured by value in the lambdas below, which run long after this function has returned.
    const bool server = place == Place::server;
    const auto packed = [server](bool toOther) -> Step {
        return [server, toOther](DispatchTest &t) {
            // On a server the refusal is there as soon as perform returns, so it is read without
            // waiting, and the check ends because no archive is to be expected.
            if (server) {
                EXPECT_EQ(
                    t.model->messages().operationFailure(),
                    QString("Packing reads the files, so they have to be on this computer. Copy them across "
                            "first."));
                return;
            }
            // The archive takes the cursor file's name with its extension replaced: a.txt gives
            // a.zip, in the left pane's folder or in the right one's.
            const fs::path archive = fs::path(toOther ? t.other : t.base) / "a.zip";
            ASSERT_TRUE(DispatchTest::eventually([&] { return fs::exists(archive); }));
            // The listing has one stored name per line. Getting just a.txt shows that the entry is
            // stored under its bare name, without the folders that lead to it.
            EXPECT_EQ(test::runCommand({"unzip", "-Z1", archive.string()}).standardOutput, "a.txt\n");
        };
    };
    // The cursor is on a text file, so both places refuse, but for different reasons: a server
    // pane because of where the file lies, a local one because of what the file is. The place is
    // therefore looked at before the type.
    const Step unpacked = [server](DispatchTest &t) {
        EXPECT_EQ(
            t.model->messages().operationFailure(),
            server ? QString("Unpacking reads the archive, so it has to be on this computer. Copy it across "
                             "first.")
                   : QString("Corvane unpacks ZIP, tar, 7z and rar archives. a.txt is none of those."));
    };
    // The names carry no place yet; paneRows adds the ending after it has taken these rows in.
    return {{"pack", AppCommand::pack, place, {}, packed(false)},
            {"packToOtherPane", AppCommand::packToOtherPane, place, {}, packed(true)},
            {"unpack", AppCommand::unpack, place, {}, unpacked},
            {"unpackToOtherPane", AppCommand::unpackToOtherPane, place, {}, unpacked}};
}

// The right side shows the left side's place: the same server, or this computer, with the cursor on a.txt.
void sameServerOnTheRight(DispatchTest &t)
{
    // On a server row the right pane joins the same session one folder further down, in sub, so
    // that its later move to the starting folder can be seen. On a local row the right pane is
    // already on this computer and nothing is done.
    if (t.profile)
        await(t.right().navigation().attachService(t.serverSession(), t.path("sub"), *t.profile));
    ASSERT_EQ(t.right().profile().has_value(), t.profile.has_value());
}

// Why the other pane does not follow, from the server's side and from this computer's.
const QString serverToThisComputer = QStringLiteral(
    "The other pane shows a folder of this computer, and this folder is on “Test server”. Open a "
    "folder of “Test server” in the other pane first.");
const QString thisComputerToServer = QStringLiteral(
    "The other pane shows the server “Test server”, and this folder is on this computer. Open a "
    "folder of this computer in the other pane first.");

const QString servicesRefusal =
    QStringLiteral("Send To takes files on this computer. Put the cursor on one first.");

// Where the services menu would pop up, noted instead of shown.
void recordServices(DispatchTest &t)
{
    // The function given to the model captures the fixture by reference and notes the position it
    // is called with, so a check can tell a menu that opened without a position from one that did
    // not open.
    setServicesMenuPopUp(*t.model, [&t](std::optional<QPoint> point) { t.servicesAt.push_back(point); });
}

// Called once for each place with the same commands. Where the outcome depends on the place, the
// row picks its check here or captures the flag and branches inside it; the other rows have to
// hold unchanged on both.
std::vector<DispatchCase> paneRows(Place place)
{
    const std::string at = suffix(place);
    const bool server = place == Place::server;
    std::vector<DispatchCase> rows{
        {"newFolder", AppCommand::newFolder, place, {}, raises(Counter::newFolder)},
        {"delete", AppCommand::remove, place, {}, raises(Counter::remove)},
        {"deletePermanently", AppCommand::deletePermanently, place, {}, raises(Counter::deletePermanently)},
        {"renameMany", AppCommand::renameMany, place, {}, raises(Counter::renameBatch)},
        {"rename", AppCommand::rename, place, {}, raises(Counter::rename)},
        {"changeAttributes", AppCommand::changeAttributes, place, {}, raises(Counter::attributes)},
        {"filter", AppCommand::filter, place, {}, raises(Counter::focusFilter)},
        {"editComment", AppCommand::editComment, place, {}, raises(Counter::comment)},
        {"newTextFile",
         AppCommand::newTextFile,
         place,
         {},
         server
             ? refusesOnServer(Counter::newFile, "A new file can only be made in a folder on this computer.")
             : raises(Counter::newFile)},
        {"copyInPlace",
         AppCommand::copyInPlace,
         place,
         {},
         server ? refusesOnServer(
                      Counter::copyHere,
                      "A copy beside the original can only be made in a folder on this computer. Copy to "
                      "the other pane instead.")
                : raises(Counter::copyHere)},
        {"copyInPlaceWithTwoMarked", AppCommand::copyInPlace, place,
         [](DispatchTest &t) {
             // One file and one folder, to show both ways of naming a copy: the number goes before
             // the extension, giving a 2.txt, and at the end for the folder, giving sub 2.
             t.left().marks().replaceMarks(NameSet{"a.txt", "sub"});
         },
         server ? refusesOnServer(
                      Counter::copyHere,
                      "A copy beside the original can only be made in a folder on this computer. Copy to "
                      "the other pane instead.")
                : copiesEachBeside({"a 2.txt", "sub 2"})},

        {"selectAll", AppCommand::selectAll, place, {}, marks({"a.txt", "b.md", "c.txt", "sub"})},
        {"deselectAll", AppCommand::deselectAll, place, [](DispatchTest &t) { t.left().marks().selectAll(); },
         marks({})},
        {"markItem", AppCommand::markItem, place, {}, marks({"a.txt"})},
        {"markAndMoveDown",
         AppCommand::markAndMoveDown,
         place,
         {},
         [](DispatchTest &t) {
             EXPECT_EQ(t.marks(), Names{"a.txt"});
             // Asks just that the cursor has left a.txt, without naming the next entry, because
             // that depends on how the pane orders files and folders.
             EXPECT_NE(t.cursor(), "a.txt");
         }},
        {"selectSameExtension", AppCommand::selectSameExtension, place, {}, marks({"a.txt", "c.txt"})},
        {"deselectSameExtension", AppCommand::deselectSameExtension, place,
         [](DispatchTest &t) {
             // The extension is taken from the cursor file a.txt, so both txt files lose their
             // marks and b.md keeps its own.
             t.left().marks().replaceMarks(NameSet{"a.txt", "b.md", "c.txt"});
         },
         marks({"b.md"})},
        {"restoreSelection", AppCommand::restoreSelection, place,
         [](DispatchTest &t) {
             // Marking and then clearing leaves an earlier selection behind, which is what the
             // command has to bring back. Without the clearing, b.md would still be marked and the
             // row would pass without a restore.
             t.left().marks().replaceMarks(NameSet{"b.md"});
             t.left().marks().deselectAll();
         },
         marks({"b.md"})},
        {"toggleHiddenClearsMarks", AppCommand::toggleHidden, place,
         [](DispatchTest &t) { t.left().marks().replaceMarks(NameSet{"a.txt"}); },
         [](DispatchTest &t) {
             EXPECT_TRUE(t.left().display().showsHiddenFiles());
             // Changing which files are listed also drops the marks, so that no later command acts
             // on a mark made under the other listing.
             EXPECT_EQ(t.marks(), Names{});
         }},

        {"back", AppCommand::back, place, into("sub"), goesTo("")},
        {"forward", AppCommand::forward, place,
         [](DispatchTest &t) {
             // Forward needs a step to return to: the pane goes into sub and back again, and the
             // command has to lead into sub once more.
             into("sub")(t);
             await(t.left().navigation().goBack());
         },
         goesTo("sub")},
        {"enclosingFolder", AppCommand::enclosingFolder, place, into("sub"), goesTo("")},
        {"goToRoot", AppCommand::goToRoot, place, {}, goesTo("/")},
        {"openFolder", AppCommand::openItem, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); }, goesTo("sub")},
        {"openParentRow", AppCommand::openItem, place,
         [](DispatchTest &t) {
             // The row that leads to the enclosing folder is not an entry of its own, so it is
             // reached through its own call rather than by name. Opening it from sub leads back to
             // the starting folder.
             into("sub")(t);
             t.left().selection().selectParentRow();
         },
         goesTo("")},
        {"refreshShowsNewFiles", AppCommand::refresh, place, [](DispatchTest &t) { t.makeFile("new.txt"); },
         [](DispatchTest &t) {
             ASSERT_TRUE(DispatchTest::eventually([&] {
                 // The names are absent while there is no listing, for example during the reload,
                 // so that is tested first. The new file has to appear exactly once.
                 const auto names = t.left().entries().listedNames();
                 return names && std::ranges::count(*names, "new.txt") == 1;
             }));
         }},
        {"calculateSizes",
         AppCommand::calculateSizes,
         place,
         {},
         [](DispatchTest &t) {
             // The size is filed under the folder's bare name, not its path, and arrives when the
             // background count is done.
             ASSERT_TRUE(
                 DispatchTest::eventually([&] { return t.left().sizes().directorySizes().contains("sub"); }));
         }},
        {"branchView",
         AppCommand::branchView,
         place,
         {},
         [](DispatchTest &t) {
             // The title appears when the view turns flat, but the walk through the subfolders may
             // still be running. Reading the names before it ends could catch a list without
             // inner.txt.
             ASSERT_TRUE(DispatchTest::eventually(
                 [&] { return t.left().flat().title() && !t.left().flat().isWalking(); }));
             const auto names = t.left().entries().listedNames();
             ASSERT_TRUE(names);
             // Compares just the end of the name, so the entry may carry its folder in front, as
             // in sub/inner.txt.
             EXPECT_EQ(std::ranges::count_if(
                           *names, [](const std::string &name) { return name.ends_with("inner.txt"); }),
                       1)
                 << "the branch lists the folder's files";
             // The same command is its own way back: a second run leaves the flat view, and the
             // pane must still be at the folder it started from.
             t.model->commands().perform(AppCommand::branchView);
             ASSERT_TRUE(DispatchTest::eventually([&] { return !t.left().flat().title(); }));
             EXPECT_EQ(t.left().location(), t.base);
         }},

        {"sortByName", AppCommand::sortByName, place,
         [](DispatchTest &t) { t.left().display().sortBy(PaneSortKey::size); },
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().sortKey(), PaneSortKey::name); }},
        {"sortByExtension",
         AppCommand::sortByExtension,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().sortKey(), PaneSortKey::kind); }},
        {"sortByDate",
         AppCommand::sortByDate,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().sortKey(), PaneSortKey::date); }},
        {"sortBySize",
         AppCommand::sortBySize,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().sortKey(), PaneSortKey::size); }},
        {"sortUnsorted",
         AppCommand::sortUnsorted,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().sortKey(), PaneSortKey::unsorted); }},
        {"briefView",
         AppCommand::briefView,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().viewMode(), PaneViewMode::brief); }},
        {"thumbnailsView",
         AppCommand::thumbnailsView,
         place,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().viewMode(), PaneViewMode::thumbnails); }},
        {"fullView", AppCommand::fullView, place,
         [](DispatchTest &t) { t.left().display().setViewMode(PaneViewMode::brief); },
         [](DispatchTest &t) { EXPECT_EQ(t.left().display().viewMode(), PaneViewMode::full); }},

        {"editRefusesAScript", AppCommand::edit, place,
         [](DispatchTest &t) {
             t.makeFile("run.sh");
             // The file was made behind the pane's back, so the pane has to read the folder again
             // before the cursor can be put on it.
             await(t.left().navigation().reload(true));
             t.left().selection().focusEntry("run.sh");
         },
         [](DispatchTest &t) {
             EXPECT_EQ(t.model->messages().operationFailure(),
                       QString("That file would be run rather than opened, so Corvane will not open it."));
         }},
        {"copy", AppCommand::copy, place, {}, [](DispatchTest &t) { stages(t, TransferOperation::copy); }},
        {"move", AppCommand::move, place, {}, [](DispatchTest &t) { stages(t, TransferOperation::move); }},
        {"clipboardCopy",
         AppCommand::clipboardCopy,
         place,
         {},
         [](DispatchTest &t) {
             holdsOnClipboard(t, TransferOperation::copy);
             // The notice counts the held items; with nothing marked the cursor entry counts as
             // one.
             EXPECT_EQ(t.model->messages().notice(), QString("1 item copied."));
         }},
        {"clipboardCut",
         AppCommand::clipboardCut,
         place,
         {},
         [](DispatchTest &t) { holdsOnClipboard(t, TransferOperation::move); }},
        {"clipboardPasteIntoTheOtherPane", AppCommand::clipboardPaste, place,
         [](DispatchTest &t) {
             // The items are taken while the left pane has the focus, and the focus then moves to
             // the right. Paste aims at the focused pane, so the transfer it stages matches what
             // copy from the left would have staged.
             t.model->transfers().copyToClipboard(TransferOperation::copy);
             t.model->sides().setFocusedPaneIsLeft(false);
         },
         [](DispatchTest &t) {
             // Paste stages its transfer some time after perform has returned, unlike copy and
             // move, so the row waits before it looks at the details.
             ASSERT_TRUE(DispatchTest::eventually(
                 [&] { return t.model->transfers().pendingTransfer().has_value(); }));
             stages(t, TransferOperation::copy);
         }},
        {"copyNames", AppCommand::copyNames, place, markTwoAndCopy,
         clipboardText([](const DispatchTest &) { return "a.txt\nc.txt"; })},
        {"copyPaths", AppCommand::copyPaths, place, markTwoAndCopy,
         clipboardText([](const DispatchTest &t) { return t.path("a.txt") + "\n" + t.path("c.txt"); })},
        {"sendToForTheCursorFile", AppCommand::sendTo, place, recordServices,
         [server](DispatchTest &t) {
             if (server) {
                 EXPECT_EQ(t.model->messages().notice(), servicesRefusal);
                 // The menu opens on a later turn of the event loop, so posted work is let through
                 // first; looking at once would find the list empty even if a menu were on its
                 // way.
                 ASSERT_TRUE(test::postedWorkDelivered());
                 EXPECT_TRUE(t.servicesAt.empty());
                 return;
             }
             // The order of these checks matters: the list is looked at before the event loop
             // turns, then again once it has turned.
             EXPECT_TRUE(t.servicesAt.empty()) << "pops up on the next turn, not at once";
             ASSERT_TRUE(DispatchTest::eventually([&] { return !t.servicesAt.empty(); }));
             EXPECT_EQ(t.servicesAt, std::vector<std::optional<QPoint>>{std::nullopt})
                 << "without a main window it opens at the mouse";
             EXPECT_EQ(t.model->messages().notice(), std::nullopt);
         }},
        {"sendToOnTheParentRow", AppCommand::sendTo, place,
         [](DispatchTest &t) {
             recordServices(t);
             into("sub")(t);
             t.left().selection().selectParentRow();
         },
         [](DispatchTest &t) {
             // The parent row stands for no file, so this refusal holds on both places and not
             // just on the server.
             EXPECT_EQ(t.model->messages().notice(), servicesRefusal);
             ASSERT_TRUE(test::postedWorkDelivered());
             EXPECT_TRUE(t.servicesAt.empty());
         }},
        {"showInRightPaneOpensTheFolderUnderTheCursor", AppCommand::showInRightPane, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); },
         [server](DispatchTest &t) {
             if (server) {
                 // The notice comes at once, but the location is read after the background work
                 // has settled, so a navigation that was started in spite of the refusal would
                 // show up.
                 EXPECT_EQ(t.model->messages().notice(), serverToThisComputer);
                 ASSERT_TRUE(test::backgroundWorkSettled());
                 EXPECT_EQ(t.right().location(), t.other) << "a server and this computer are two places";
                 return;
             }
             ASSERT_TRUE(DispatchTest::eventually([&] { return t.right().location() == t.path("sub"); }));
         }},
        {"showInRightPaneOnAFileOpensTheFolder", AppCommand::showInRightPane, place, sameServerOnTheRight,
         [](DispatchTest &t) {
             // With a file under the cursor the other pane shows the folder that holds it. It
             // started elsewhere, in other or in the server's sub, so reaching base is a real
             // move.
             ASSERT_TRUE(DispatchTest::eventually([&] {
                 return t.right().location() == t.base &&
                        t.right().entries().content().kind == PaneContent::Kind::entries;
             }));
         }},
        {"showInLeftPaneFromTheRight", AppCommand::showInLeftPane, place,
         [](DispatchTest &t) { t.model->sides().setFocusedPaneIsLeft(false); },
         [server](DispatchTest &t) {
             // The right pane gives the direction here, so the refusal is worded from this
             // computer's side, the reverse of the one for showInRightPane.
             if (server) {
                 EXPECT_EQ(t.model->messages().notice(), thisComputerToServer);
                 ASSERT_TRUE(test::backgroundWorkSettled());
                 EXPECT_EQ(t.left().location(), t.base) << "a server and this computer are two places";
                 return;
             }
             ASSERT_TRUE(DispatchTest::eventually([&] { return t.left().location() == t.other; }));
             EXPECT_EQ(t.model->messages().notice(), std::nullopt);
         }},
        {"showInLeftPaneWhileTheLeftHasTheFocus", AppCommand::showInLeftPane, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); },
         [](DispatchTest &t) {
             // The pane would have to show its own folder to itself, so nothing may happen; above
             // all the right pane must not be the one that moves.
             saysNothing(t);
             EXPECT_EQ(t.right().location(), t.other);
         }},
        {"viewMeasuresAFolder", AppCommand::view, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); },
         [](DispatchTest &t) {
             ASSERT_TRUE(
                 DispatchTest::eventually([&] { return t.left().sizes().directorySizes().contains("sub"); }));
             EXPECT_EQ(t.left().location(), t.base) << "the folder is measured, not opened";
             // Measuring one folder on request must not switch on the measuring that runs by
             // itself.
             EXPECT_FALSE(t.left().sizes().measuringIsAutomatic());
             EXPECT_EQ(t.model->requests().viewer(), nullptr);
         }},
        {"viewOpensAFileInTheViewer",
         AppCommand::view,
         place,
         {},
         [](DispatchTest &t) {
             // Read without waiting: the viewer's model has to be there when perform returns, also
             // for a file on the server.
             ASSERT_NE(t.model->requests().viewer(), nullptr);
             EXPECT_TRUE(t.left().sizes().directorySizes().empty());
         }},
        {"viewOnTheParentRow", AppCommand::view, place,
         [](DispatchTest &t) {
             into("sub")(t);
             t.left().selection().selectParentRow();
         },
         [](DispatchTest &t) {
             saysNothing(t);
             EXPECT_EQ(t.model->requests().viewer(), nullptr);
         }},
        {"openInNewTab", AppCommand::openInNewTab, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); },
         [server](DispatchTest &t) {
             // The new tab becomes the current one, so from here on left() is the new pane and no
             // longer the one that was recorded.
             ASSERT_TRUE(DispatchTest::eventually([&] { return t.model->sides().left().count() == 2u; }));
             EXPECT_EQ(t.left().location(), t.path("sub")) << "the new tab is the current one";
             EXPECT_EQ(t.left().isRemote(), server) << "a server's folder opens on that server";
             // The tab exists before its folder has been read, so its listing is waited for before
             // the names are compared.
             ASSERT_TRUE(DispatchTest::eventually(
                 [&] { return t.left().entries().content().kind == PaneContent::Kind::entries; }));
             EXPECT_EQ(t.left().entries().listedNames(), Names{"inner.txt"});
             saysNothing(t);
         }},
        {"createSymbolicLink",
         AppCommand::createSymbolicLink,
         place,
         {},
         [server](DispatchTest &t) {
             if (server) {
                 EXPECT_EQ(t.model->messages().operationFailure(),
                           QString("A symbolic link made here can only point at a file on this computer."));
                 return;
             }
             // The link goes into the other pane's folder, and its name puts Link to in front of
             // the whole file name.
             const fs::path alias = fs::path(t.other) / "Link to a.txt";
             // Looks at the link itself without following it, so a plain copy of the file under
             // this name would not pass.
             ASSERT_TRUE(DispatchTest::eventually([&] { return fs::is_symlink(alias); }));
             // Both sides are resolved, so the comparison also holds when the home itself is
             // reached through a link.
             EXPECT_EQ(fs::canonical(alias), fs::canonical(t.path("a.txt")));
         }},
        {"testArchiveOfAPlainFile",
         AppCommand::testArchive,
         place,
         {},
         [server](DispatchTest &t) {
             // The two refusals use different channels: a pane on the wrong place gives a passing
             // notice, while a local file of the wrong type is a failed operation.
             if (server)
                 EXPECT_EQ(t.model->messages().notice(),
                           QString("Put the cursor on an archive on this computer to test it."));
             else
                 EXPECT_EQ(t.model->messages().operationFailure(),
                           QString("a.txt is not a ZIP, tar, 7z or rar archive."));
         }},
        {"testArchiveOfAFolder", AppCommand::testArchive, place,
         [](DispatchTest &t) { t.left().selection().focusEntry("sub"); },
         [](DispatchTest &t) {
             EXPECT_EQ(t.model->messages().notice(),
                       QString("Put the cursor on an archive on this computer to test it."));
         }},
        {"commandLine",
         AppCommand::commandLine,
         place,
         {},
         [server](DispatchTest &t) {
             if (server) {
                 EXPECT_EQ(
                     t.model->messages().notice(),
                     QString("The command line runs in a folder on this computer. This pane is not one."));
                 // A refused command must also leave the preference as it was, or the line would
                 // appear over a folder it cannot run in.
                 EXPECT_FALSE(t.model->preferences().browsing().showsCommandLine());
                 return;
             }
             EXPECT_TRUE(t.model->preferences().browsing().showsCommandLine());
             // Two ways to the keyboard focus are checked: the flag for a line that is about to
             // appear, and the counter for a request to one that is there.
             EXPECT_TRUE(t.model->commandLine().wantsFocusOnAppear());
             EXPECT_EQ(t.model->commandLine().focusRequest(), 1);
         }},
        {"insertName", AppCommand::insertName, place,
         [](DispatchTest &t) {
             // A name that starts with a dash would be read as options by most programs, which
             // makes it the telling case for inserting names.
             t.makeFile("-rf");
             await(t.left().navigation().reload(true));
             t.left().selection().focusEntry("-rf");
         },
         [server](DispatchTest &t) {
             // The name is given a leading ./ so it can no longer pass for an option, then quoted,
             // and followed by a space so the next word can be typed straight on. On a server pane
             // the line stays empty.
             EXPECT_EQ(t.model->commandLine().text(), server ? QString() : QString("'./-rf' "));
             EXPECT_EQ(t.model->preferences().browsing().showsCommandLine(), !server);
         }},
        {"insertPath",
         AppCommand::insertPath,
         place,
         {},
         [server](DispatchTest &t) {
             // A full path begins with a slash, so it needs the quotes and the trailing space but
             // no ./ in front.
             EXPECT_EQ(t.model->commandLine().text(),
                       server ? QString() : QString::fromStdString("'" + t.path("a.txt") + "' "));
         }},
        {"insertNameOnTheParentRow", AppCommand::insertName, place,
         [](DispatchTest &t) {
             into("sub")(t);
             t.left().selection().selectParentRow();
         },
         [](DispatchTest &t) {
             saysNothing(t);
             EXPECT_EQ(t.model->commandLine().text(), QString());
         }},
        {"copyNamesOnTheParentRow", AppCommand::copyNames, place,
         [](DispatchTest &t) {
             into("sub")(t);
             // A known text is placed first; an empty clipboard could not show whether the command
             // had wiped it.
             QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
             t.left().selection().selectParentRow();
         },
         [](DispatchTest &t) {
             changesNothing(t);
             EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("left alone"));
         }},
        {"preview",
         AppCommand::preview,
         place,
         {},
         [server](DispatchTest &t) {
             ASSERT_TRUE(
                 DispatchTest::eventually([&] { return t.model->requests().quickLookURL().has_value(); }));
             const QString shown = t.model->requests().quickLookURL()->toLocalFile();
             // A server file is shown through a local copy whose name ends in -a.txt after a
             // prefix of its own, so just the end is compared. A local file is shown in place,
             // without a copy.
             if (server)
                 EXPECT_TRUE(shown.endsWith(QStringLiteral("-a.txt"))) << shown.toStdString();
             else
                 EXPECT_EQ(shown.toStdString(), t.path("a.txt"));
             EXPECT_EQ(t.model->editOpen().previewRequest(), 1);
         }},
        {"switchPane",
         AppCommand::switchPane,
         place,
         {},
         [](DispatchTest &t) { EXPECT_FALSE(t.model->sides().focusedPaneIsLeft()); }},
        {"swapPanes",
         AppCommand::swapPanes,
         place,
         {},
         [](DispatchTest &t) {
             // The locations are read at once, without waiting: the two sides change places as
             // they are, and neither has to read its folder again.
             EXPECT_EQ(t.model->sides().left().currentTab().location(), t.other);
             EXPECT_EQ(t.model->sides().right().currentTab().location(), t.base);
         }},
        {"equalizePanes",
         AppCommand::equalizePanes,
         place,
         {},
         [server](DispatchTest &t) {
             // The other pane is meant to follow the focused one, which is possible when both are
             // on the same place; otherwise it stays where it was.
             if (server) {
                 EXPECT_EQ(t.model->messages().notice(), serverToThisComputer);
                 ASSERT_TRUE(test::backgroundWorkSettled());
                 EXPECT_EQ(t.right().location(), t.other) << "a folder of another place is not followed";
                 return;
             }
             ASSERT_TRUE(DispatchTest::eventually([&] { return t.right().location() == t.base; }));
         }},
        {"newTab",
         AppCommand::newTab,
         place,
         {},
         [](DispatchTest &t) {
             ASSERT_TRUE(DispatchTest::eventually([&] { return t.model->sides().left().count() == 2; }));
             // The new tab is placed after the first and becomes the current one, so the index
             // goes from 0 to 1.
             EXPECT_EQ(t.model->sides().left().currentIndex(), 1);
         }},
        {"insertFolder",
         AppCommand::insertFolder,
         place,
         {},
         [server](DispatchTest &t) {
             if (server) { // the pane on the sshd may tell of late changes of its own
                 saysNothing(t);
                 EXPECT_TRUE(t.appChanges.empty()) << "the model changed";
                 EXPECT_TRUE(t.requestChanges.empty()) << "the window's requests changed";
                 EXPECT_TRUE(t.model->commandLine().text().isEmpty());
                 return;
             }
             EXPECT_TRUE(t.model->preferences().browsing().showsCommandLine());
             // Looks for the quoted folder anywhere in the line, leaving open what stands around
             // it.
             EXPECT_TRUE(t.model->commandLine().text().contains(QString::fromStdString("'" + t.base + "'")))
                 << t.model->commandLine().text().toStdString();
         }},
        {"disconnect",
         AppCommand::disconnect,
         place,
         {},
         [server](DispatchTest &t) {
             if (!server) {
                 // A local pane has nothing to disconnect from, so the command must pass without a
                 // signal or a message.
                 changesNothing(t);
                 return;
             }
             // The pane stays open and falls back to this computer; its profile has to go with the
             // connection.
             ASSERT_TRUE(DispatchTest::eventually([&] { return !t.left().isRemote(); }));
             EXPECT_EQ(t.left().profile(), std::nullopt);
         }},
    };
    // Taken in before the endings are added below, so that these rows get theirs too.
    for (DispatchCase &row : archiveRows(place))
        rows.push_back(std::move(row));
    // Added for the server alone. On this computer the command starts a program of the desktop,
    // which is tested further down with the recorded programs.
    if (server)
        rows.push_back({"openTerminalOnTheServer", AppCommand::openTerminal, place, {}, [](DispatchTest &t) {
                            EXPECT_EQ(t.model->terminals().sessions().size(), 1U)
                                << "the server's own terminal";
                            EXPECT_EQ(t.model->messages().notice(), std::nullopt);
                        }});
    // Adding the ending in one place, after the last row is in, keeps the names of the two calls
    // from clashing at registration.
    for (DispatchCase &row : rows)
        row.name += at;
    return rows;
}

// Commands of the window and the two sides that do not look at the pane's place.
std::vector<DispatchCase> windowRows()
{
    // Builds a row that sets one size and expects another. One step is 16, as 100 gives 116, and
    // the result is held between 48 and 160: 150 stops at 160 instead of 166, 60 stops at 48
    // instead of 44, and a size already at the end stays there.
    const auto thumbnails = [](const char *name, AppCommand command, double from, double to) {
        return DispatchCase{
            name, command, Place::thisComputer,
            [from](DispatchTest &t) { t.model->preferences().listing().setThumbnailSize(from); },
            [to](DispatchTest &t) { EXPECT_EQ(t.model->preferences().listing().thumbnailSize(), to); }};
    };
    // A new tab becomes current, so the first is made current again. From index 0, next leads to
    // 1, and previous also leads to 1 because it wraps round to the last tab.
    const auto twoTabs = [](DispatchTest &t) {
        await(t.model->sides().left().newTab());
        t.model->sides().left().setCurrentIndex(0);
    };
    return {
        {"hotlist",
         AppCommand::hotlist,
         Place::thisComputer,
         {},
         requestFlag(&WindowRequests::hotlistRequest, WindowRequests::Field::hotlistRequest)},
        {"findFiles",
         AppCommand::findFiles,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             EXPECT_NE(t.model->requests().search(), nullptr);
             EXPECT_TRUE(t.changed(WindowRequests::Field::search));
         }},
        {"showKeyReference",
         AppCommand::showKeyReference,
         Place::thisComputer,
         {},
         requestFlag(&WindowRequests::keyReferenceRequest, WindowRequests::Field::keyReferenceRequest)},
        {"showDrives",
         AppCommand::showDrives,
         Place::thisComputer,
         {},
         requestFlag(&WindowRequests::drivesRequest, WindowRequests::Field::drivesRequest)},
        {"showDrivesAgainTellsNobody", AppCommand::showDrives, Place::thisComputer,
         [](DispatchTest &t) { t.model->requests().setDrivesRequest(true); }, changesNothing},
        {"checksums",
         AppCommand::checksums,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             ASSERT_NE(t.model->requests().checksums(), nullptr);
             // With nothing marked, the cursor file is what gets its checksum worked out.
             EXPECT_EQ(t.model->requests().checksums()->targets().front().path, t.path("a.txt"));
         }},
        {"viewInternal",
         AppCommand::viewInternal,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             ASSERT_NE(t.model->requests().viewer(), nullptr);
             EXPECT_EQ(t.model->requests().viewer()->path(), t.path("a.txt"));
         }},
        {"synchronise",
         AppCommand::synchronise,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             ASSERT_NE(t.model->requests().sync(), nullptr);
             EXPECT_EQ(t.model->requests().sync()->left().place.path(), t.base);
         }},
        {"compareDirectoriesWithAnEmptyPane",
         AppCommand::compareDirectories,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             // The right folder exists but is empty, and that already counts as not showing a
             // folder to compare.
             EXPECT_EQ(t.model->messages().operationFailure(),
                       "Both panes have to be showing a folder before they can be compared.");
         }},
        {"compareFilesWithoutAFileOnTheRight",
         AppCommand::compareFilesByContent,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             // The empty right folder offers no file under its cursor, so the comparison lacks one
             // side and no compare window may be asked for.
             EXPECT_EQ(t.model->messages().operationFailure(),
                       "Put one file under the cursor in each pane, then compare them.");
             EXPECT_EQ(t.model->requests().compare(), nullptr);
         }},
        {"quickView",
         AppCommand::quickView,
         Place::thisComputer,
         {},
         requestFlag(&WindowRequests::quickViewActive, WindowRequests::Field::quickViewActive)},
        {"fillWindow",
         AppCommand::fillWindow,
         Place::thisComputer,
         {},
         requestFlag(&WindowRequests::showsOnlyFocusedPane, WindowRequests::Field::showsOnlyFocusedPane)},
        {"synchronisedBrowsing",
         AppCommand::synchronisedBrowsing,
         Place::thisComputer,
         {},
         [](DispatchTest &t) { EXPECT_TRUE(t.model->paneRefresh().synchronisedBrowsing()); }},
        {"togglePaneArrangement",
         AppCommand::togglePaneArrangement,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             EXPECT_TRUE(t.model->preferences().browsing().panesAreStacked());
             // The stored value is checked beside the one in memory, so the arrangement is also
             // there for the next start.
             EXPECT_TRUE(t.model->settings().boolValue("browser.stackedPanes"));
         }},
        {"connections",
         AppCommand::connections,
         Place::thisComputer,
         {},
         [](DispatchTest &t) { EXPECT_EQ(t.model->requests().sidebarToggleRequest(), 1); }},
        {"newConnection",
         AppCommand::newConnection,
         Place::thisComputer,
         {},
         [](DispatchTest &t) {
             EXPECT_TRUE(t.model->requests().pendingNewConnection());
             // Besides noting the new connection, the command asks for the sidebar to be shown,
             // through a counter separate from the one that toggles it, so an open sidebar is not
             // closed by it.
             EXPECT_EQ(t.model->requests().sidebarShowRequest(), 1);
         }},
        {"closeTab", AppCommand::closeTab, Place::thisComputer, twoTabs,
         [](DispatchTest &t) { EXPECT_EQ(t.model->sides().left().count(), 1u); }},
        {"nextTab", AppCommand::nextTab, Place::thisComputer, twoTabs,
         [](DispatchTest &t) { EXPECT_EQ(t.model->sides().left().currentIndex(), 1); }},
        {"previousTabWraps", AppCommand::previousTab, Place::thisComputer, twoTabs,
         [](DispatchTest &t) { EXPECT_EQ(t.model->sides().left().currentIndex(), 1); }},
        thumbnails("thumbnailsLargerUpTo160", AppCommand::thumbnailsLarger, 150, 160),
        thumbnails("thumbnailsLargerAt160", AppCommand::thumbnailsLarger, 160, 160),
        thumbnails("thumbnailsSmallerDownTo48", AppCommand::thumbnailsSmaller, 60, 48),
        thumbnails("thumbnailsSmallerAt48", AppCommand::thumbnailsSmaller, 48, 48),
        thumbnails("thumbnailsLargerFrom100", AppCommand::thumbnailsLarger, 100, 116),
    };
}

std::vector<DispatchCase> allRows()
{
    std::vector<DispatchCase> rows = paneRows(Place::thisComputer);
    // The server rows come second and differ from the first set in the ending of their names; the
    // window rows have no ending and must not repeat a name among themselves.
    for (DispatchCase &row : paneRows(Place::server))
        rows.push_back(std::move(row));
    for (DispatchCase &row : windowRows())
        rows.push_back(std::move(row));
    return rows;
}

// Names the tests after their rows instead of by index, so a failure tells which command broke.
// gtest refuses names that repeat or that hold other signs than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AppDispatch, DispatchTest, testing::ValuesIn(allRows()),
                         [](const testing::TestParamInfo<DispatchCase> &info) { return info.param.name; });

// -- Opening and previewing, with xdg-open recorded --

enum class Opened {
    handedOver, // to xdg-open
    previewed,  // shown in the preview, never handed over
    neither,    // the pane's own business (an archive), or a link the preview does not show
};

// One file to open and what must become of it. A file name that begins with link is made as a
// symbolic link, and its mode is then not used.
struct OpenCase {
    std::string name;
    std::string file;
    fs::perms mode;
    Opened outcome;
};

// Mode 0640, with no execute bit. Rows add a single bit to it, so a change of outcome can be put
// down to that bit.
constexpr fs::perms plain = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// Needs no sshd. The recorded programs are set up before SetUp makes the model, and since members
// are destroyed in reverse order the model goes before them and before the application.
class OpenItemTest : public testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override
    {
        model = std::make_unique<AppModel>();
        folder = home.home() / "files";
        fs::create_directories(folder);
    }

    // The listed file `name`, under the cursor.
    void focus(const std::string &name)
    {
        // Navigates afresh on each call, so the listing includes files written just before.
        // Callers therefore have to make their files first and call this afterwards.
        await(model->sides().focusedPane().navigation().navigate(folder.string()));
        model->sides().focusedPane().selection().focusEntry(name);
        ASSERT_EQ(model->sides().focusedPane().selection().cursorEntry()->name, name);
    }

    test::AppHome home;
    test::TestApplication application;
    test::RecordingPrograms programs;
    std::unique_ptr<AppModel> model;
    fs::path folder;
};

// Makes one file, opens it and checks both ways out, xdg-open and the preview, since a file that
// takes one must not also take the other.
TEST_P(OpenItemTest, HandsOnlyAPlainDocumentToTheDesktop)
{
    const OpenCase &row = GetParam();
    const fs::path file = folder / row.file;
    if (row.file.starts_with("link")) {
        // The target is a PDF, a kind that is handed over when opened itself, so what holds this
        // row back is the link and not the file behind it.
        test::writeFile(folder / "target.pdf", "%PDF");
        fs::create_symlink(folder / "target.pdf", file);
    } else {
        test::writeFile(file, "content");
        // Replaces the whole mode, so the execute bits are exactly those of the row whatever mode
        // the file was created with.
        fs::permissions(file, row.mode);
    }
    focus(row.file);

    model->commands().perform(AppCommand::openItem);
    switch (row.outcome) {
    case Opened::handedOver:
        // The program runs as its own process and writes its line some time later, so the line is
        // waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.lines().empty(); }, test::futurePatienceMs));
        // One line with the full path as its argument; a second start would make the list longer
        // and fail.
        EXPECT_EQ(programs.lines(), Names{"xdg-open " + file.string()});
        EXPECT_EQ(model->requests().quickLookURL(), std::nullopt);
        break;
    case Opened::previewed:
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->requests().quickLookURL().has_value(); },
                                    test::futurePatienceMs));
        EXPECT_EQ(model->requests().quickLookURL()->toLocalFile().toStdString(), file.string());
        EXPECT_TRUE(programs.lines().empty());
        break;
    case Opened::neither:
        // There is no event to wait for when nothing should happen, so the background work is left
        // to finish before the two ways out are found unused.
        ASSERT_TRUE(test::backgroundWorkSettled());
        EXPECT_TRUE(programs.lines().empty());
        EXPECT_EQ(model->requests().quickLookURL(), std::nullopt);
        break;
    }
    // Holds for each outcome: showing a file in the preview, or leaving it to the pane, is not
    // reported as a failure.
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

std::vector<OpenCase> openCases()
{
    std::vector<OpenCase> rows{
        {"document", "report.pdf", plain, Opened::handedOver},
        {"textWithoutExtension", "README", plain, Opened::handedOver},
        {"script", "tool.sh", plain, Opened::previewed},
        {"executeBitOfTheOwner", "notes.txt", plain | fs::perms::owner_exec, Opened::previewed},
        {"executeBitOfOthersOnly", "notes.txt", plain | fs::perms::others_exec, Opened::previewed},
        {"linuxProgramWithoutExtension", "program", plain | fs::perms::group_exec, Opened::previewed},
        {"link", "link.pdf", plain, Opened::neither},
        {"zipInUpperCaseOpensInThePane", "Photos.ZIP", plain, Opened::neither},
    };
    // Takes the list from the product's own code, so an extension added there is tested without a
    // change here. Each is put in upper case to show that case is ignored: sh would give file.SH
    // in a row named refused_SH.
    for (std::string_view extension : runnableExtensions) {
        std::string upper(extension);
        // Works on unsigned char because std::toupper is undefined for negative values, which a
        // plain char can hold.
        std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
        rows.push_back({"refused_" + upper, "file." + upper, plain, Opened::previewed});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(AppDispatch, OpenItemTest, testing::ValuesIn(openCases()),
                         [](const testing::TestParamInfo<OpenCase> &info) { return info.param.name; });

using OpenItemCasesTest = OpenItemTest;

// Uses the same fixture without a parameter, so GetParam must not be called here; SetUp and focus
// do without it.
TEST_F(OpenItemCasesTest, AMarkedEntryWinsOverTheCursorAndSeveralMarksOpenNothing)
{
    test::writeFile(folder / "marked.pdf", "%PDF");
    test::writeFile(folder / "under-cursor.pdf", "%PDF");
    focus("under-cursor.pdf");
    // The cursor stays on the other file, so the path that reaches xdg-open shows which of the two
    // decided.
    model->sides().focusedPane().marks().replaceMarks(NameSet{"marked.pdf"});
    model->commands().perform(AppCommand::openItem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.lines().empty(); }, test::futurePatienceMs));
    EXPECT_EQ(programs.lines(), Names{"xdg-open " + (folder / "marked.pdf").string()});

    // Two marks: nothing opens; the preview shows the first in listing order.
    model->sides().focusedPane().marks().replaceMarks(NameSet{"under-cursor.pdf", "marked.pdf"});
    model->commands().perform(AppCommand::openItem);
    // Run right after the open without effect, so the preview asked for here is the one seen
    // below, and its address is set at once for a local file.
    model->commands().perform(AppCommand::preview);
    ASSERT_TRUE(model->requests().quickLookURL());
    EXPECT_EQ(model->requests().quickLookURL()->toLocalFile().toStdString(),
              (folder / "marked.pdf").string());
    ASSERT_TRUE(test::backgroundWorkSettled());
    // Still the one line from the first open, counted after the work has settled so that a late
    // second start would be seen.
    EXPECT_EQ(programs.lines().size(), 1u);
}

TEST_F(OpenItemCasesTest, ADesktopWithoutXdgOpenGetsTheAlert)
{
    test::writeFile(folder / "report.pdf", "%PDF");
    focus("report.pdf");
    // The folder named here was not created, so a search along PATH finds no program and the start
    // itself fails.
    const test::EnvironmentOverride path("PATH", (folder / "no-programs").string());
    model->commands().perform(AppCommand::openItem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().operationFailure().has_value(); },
                                test::futurePatienceMs));
    EXPECT_EQ(model->messages().operationFailure(),
              QString("The file could not be opened: xdg-open could not be started."));
    // A failed start must end in the alert and must not fall back to the preview.
    EXPECT_EQ(model->requests().quickLookURL(), std::nullopt);
}

// -- The terminal --

TEST_F(OpenItemCasesTest, TheTerminalStartsInTheFocusedFolderWhateverItsName)
{
    // A space, both kinds of quote and a line feed: a folder name that would break apart if it
    // were pasted into a shell command on its way to the terminal.
    const fs::path odd = home.home() / "with space, 'quote\" and\nline feed";
    fs::create_directories(odd);
    await(model->sides().focusedPane().navigation().navigate(odd.string()));
    model->commands().perform(AppCommand::openTerminal);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fs::exists(programs.terminalFolder()); }, test::futurePatienceMs));
    // A second wait, because the file exists from the moment it is opened for writing and may
    // still be empty or half written when the first wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::readFile(programs.terminalFolder()) == odd.string(); },
                                test::futurePatienceMs))
        << test::readFile(programs.terminalFolder());
    // The recorded line is the program's name, a space and then its arguments; nothing follows the
    // space, so the folder did not travel as an argument.
    EXPECT_EQ(programs.lines().front(), "x-terminal-emulator ") << "no arguments";
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_EQ(model->messages().notice(), std::nullopt);

    // The second half repeats the command with no program to be found. The checks just above made
    // sure that no failure was there yet, so the one waited for below belongs to this run.
    const test::EnvironmentOverride path("PATH", (folder / "no-programs").string());
    model->commands().perform(AppCommand::openTerminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().operationFailure().has_value(); },
                                test::futurePatienceMs));
    EXPECT_EQ(model->messages().operationFailure(),
              QString("The terminal could not be opened: x-terminal-emulator could not be started."));
}

// -- Previews of server files --

// Two quick previews on a server pane over the local disk, whose first read is held until released: only
// the second file is shown, also once the first copy has arrived.
TEST_F(OpenItemCasesTest, TheLaterOfTwoServerPreviewsIsShown)
{
    const fs::path served = home.home() / "server";
    test::writeFile(served / "first.txt", "first");
    test::writeFile(served / "second.txt", "second");
    test::FirstReadHeld held(model->localService());
    PaneModel &pane = model->sides().focusedPane();
    // The service given here reads the local disk, and the profile is what makes the pane count as
    // a server's, so no connection is made to its address.
    await(pane.navigation().attachService(
        held.service, served.string(),
        test::serverProfile("Server", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "someone")));
    pane.selection().focusEntry("first.txt");
    model->commands().perform(AppCommand::openItem); // a server file is previewed, never handed over
    // Waits until the first read has really begun. Without this the second request could overtake
    // the first before it started, and there would be no earlier copy left to arrive late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.reading.try_wait(); }, test::futurePatienceMs));
    pane.selection().focusEntry("second.txt");
    model->commands().perform(AppCommand::preview);
    // The second file must show up while the first is still held, so one slow preview does not
    // block the next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->requests().quickLookURL().has_value(); },
                                test::futurePatienceMs));
    EXPECT_TRUE(model->requests().quickLookURL()->toLocalFile().endsWith(QStringLiteral("-second.txt")));

    // Lets the first copy finish after the second is on show, which is the order that could put
    // the wrong file back in the preview.
    held.release.count_down();
    // Looks through the whole private home, as the place and the prefix of the copy are not known
    // here. The content is compared too, so a copy still being written does not count as finished.
    const auto firstCopied = [&] {
        for (const auto &item : fs::recursive_directory_iterator(home.root()))
            if (item.path().filename().string().ends_with("-first.txt") &&
                test::readFile(item.path()) == "first")
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(firstCopied, test::futurePatienceMs));
    // The copy being on disk does not mean that its request has been dealt with, so the rest is
    // allowed to run before the preview is looked at again.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(model->requests().quickLookURL()->toLocalFile().endsWith(QStringLiteral("-second.txt")))
        << "the earlier request's copy is dropped";
    EXPECT_TRUE(programs.lines().empty());
}

// -- Quit --

// Quit ends the application's event loop (QCoreApplication::exec) as the desktop's own quit does; a loop not
// ended within the patience ends with status 1 instead.
TEST_F(OpenItemCasesTest, QuitEndsTheApplicationsEventLoop)
{
    // Posted instead of called directly, because quitting before exec has started would have no
    // effect and the loop would then run on.
    QTimer::singleShot(0, model.get(), [&] { model->commands().perform(AppCommand::quit); });
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // Started before exec, whose loop drives it. If quit works, the test ends first and the timer
    // goes with it; if not, the loop ends with 1 and the comparison below fails instead of
    // hanging.
    patience.start(test::futurePatienceMs);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
} // namespace corvane
