// The remote-edit model on its own: a folder of this computer stands in for the server (through the local
// file service, so the model reads real files), and the upload is a recorded guarded copy that does what the
// queue does for the model: it replaces only a file its expectation admits and gives the arrived file the
// copy's time. The opener records what it was handed. Checks are started by the tests themselves; the
// watchers watch a folder where nothing happens. The quiet spell, the real queue and the real server are
// RemoteEditServerTests.cpp.

#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/RemoteEdit/RemoteEdit.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/Corvane/RemoteEdit/RemoteEditLocalServer.h"
#include "tests/support/TempFolder.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEditStatus::Kind;
using std::chrono::milliseconds;

// The longest a wait may last, in milliseconds. QTest::qWaitFor runs the event loop and returns as
// soon as its condition holds, so a passing test doesn't spend this time; only a failing one does.
constexpr int patienceMs = 20'000;

using test::await;
using test::awaitedValue;

// Adds bytes at the end, so both size and content differ from before. A change of size is seen
// even when the file's time has hardly moved since it was fetched.
void append(const fs::path &path, const std::string &bytes)
{
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the caller starts a check.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// One call of the model's upload function, with the arguments it gave. It is recorded before the
// copy is tried, so a refused send counts as well.
struct Upload {
    std::string localPath;
    std::string remotePath;
    TargetExpectation expectation;
};

// The model asks this fixture for its service, upload, opener and watcher. Those functions read
// the members below at the moment they are called, so a test can switch to a failing server, a
// held service or a refusing upload between two steps without building a new model.
class RemoteEditModelTest : public testing::Test {
public: // the table rows below prepare the server through it
    void SetUp() override
    {
        fs::create_directories(serverFolder);
        fs::create_directories(quietFolder);
    }

    // Builds the model on first use, so a test can set members before that. After model_.reset()
    // the next call builds a second model over the same workspace folder, which is how a test
    // plays a new launch of the application.
    RemoteEditModel &model()
    {
        if (!model_)
            model_ = makeModel();
        return *model_;
    }

    // The lambdas capture `this`, so the model must not outlive the fixture. The member order at
    // the end of the class sees to that.
    std::unique_ptr<RemoteEditModel> makeModel()
    {
        RemoteEditModel::Functions functions;
        functions.service = [this](const Uuid &) {
            // A held service goes first: the caller gets a future that stays unfinished until the
            // test finishes the promise, which stops the model in the middle of a start or a
            // check.
            if (heldService)
                return heldService->future();
            // The failure travels inside the future, as a failed connection would, and isn't
            // thrown at the caller here.
            if (serviceFailure)
                return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(
                    std::make_exception_ptr(*serviceFailure));
            // The cast to the base type is needed: the lambda has no declared return type, so its
            // three returns must give the same QFuture type.
            return QtFuture::makeReadyFuture(std::shared_ptr<FileService>(server));
        };
        functions.serverName = [](const Uuid &) { return QString("Test server"); };
        functions.upload = [this](std::string localPath, std::string remotePath, Uuid,
                                  TargetExpectation expectation) {
            // Recorded first, then copied within the same call. The future is therefore ready on
            // return, and the two hooks run while the model is still inside its send.
            uploads.push_back({localPath, remotePath, expectation});
            return QtFuture::makeReadyFuture(guardedCopy(localPath, remotePath, expectation));
        };
        // The path is recorded even when the answer is false, so a test can tell a file that the
        // opener turned down from one that was never handed to it.
        functions.opener = [this](const std::string &path) {
            opened.push_back(path);
            return openerOpens;
        };
        // The path the model asks for is ignored and the quiet folder is watched instead. Writes
        // to a working copy then start no check of their own, and the tests decide when one runs.
        functions.watcher = [this](const QString &, std::function<void()> onChange) {
            return DirectoryWatcher::make(QString::fromStdString(quietFolder.string()), std::move(onChange));
        };
        return std::make_unique<RemoteEditModel>(RemoteEditWorkspace{workspaceRoot.string(), maximumBytes},
                                                 std::move(functions));
    }

    // The queue's guarded replace, as far as the model can tell it apart: a file at the target is replaced
    // only when the expectation admits it; the arrived file has the copy's time.
    bool guardedCopy(const std::string &localPath, const std::string &remotePath,
                     const TargetExpectation &expectation)
    {
        // Runs before the refusal below, so a test can change the server file after the model's
        // check has passed and still have the send refused.
        if (beforeUpload)
            beforeUpload();
        // With refuseUploads set the copy isn't even tried, so the server file keeps whatever
        // beforeUpload left there. False tells the model that nothing was sent.
        if (refuseUploads || !test::guardedLocalCopy(*server, localPath, remotePath, expectation))
            return false;
        // Reached after a successful copy only. What this hook changes happens between the file's
        // arrival and the model's next look at either side.
        if (afterUpload)
            afterUpload();
        return true;
    }

    // Returns the full path on this computer, which is also the remote path given to the model,
    // because the local file service reads the same disk.
    std::string serverFile(const std::string &name, const std::string &content)
    {
        const fs::path path = serverFolder / name;
        test::writeFile(path, content);
        return path.string();
    }

    // Starts editing `remotePath` and returns the new item.
    RemoteEditItem &started(const std::string &remotePath)
    {
        // Waits until the start has finished and takes the last item as the new one. Starting a
        // file that is already being edited adds no item, so this is meant for a file not yet
        // listed. The reference belongs to the model and is dead once the item ends or the model
        // is reset. The checks are EXPECT because ASSERT can't be used in a function that returns
        // a value.
        const std::optional<QString> failure = awaitedValue(model().start(profile, remotePath));
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_FALSE(model().items().empty());
        return *model().items().back();
    }

    // Moves the server file's time by `by`, keeping its bytes.
    void shiftServerTime(const std::string &path, milliseconds by)
    {
        // Reads the present time and moves it from there, so size and content stay as they were
        // and the time alone can make the model see another file.
        server->setModificationTime(*server->stat(path, {}).modifiedAt + by, path, {});
    }

    // The server file as it is now, in the form the model keeps for its baseline and shows in a
    // conflict. Take it after the last change to the file, as it doesn't follow later ones.
    SourceSnapshot serverState(const std::string &path)
    {
        const RemoteEntry entry = server->stat(path, {});
        return {entry.size, entry.modifiedAt, std::nullopt};
    }

    // Declared first, so it exists before the members that need Qt and is destroyed after them.
    test::TestApplication application;
    // The three paths below are initialised from this folder, so it must stay above them. The
    // workspace folder isn't created in SetUp; it is left to the code under test.
    test::TempFolder folder;
    fs::path serverFolder = folder / "server";
    fs::path quietFolder = folder / "quiet";
    fs::path workspaceRoot = folder / "RemoteEdits";
    std::int64_t maximumBytes = RemoteEditWorkspace::defaultMaximumBytes;
    std::shared_ptr<LocalFileService> server = std::make_shared<LocalFileService>();
    // Nothing connects to this address, since the service function ignores the id it is given. The
    // profile supplies the id under which edits are listed and restored.
    ConnectionProfile profile =
        test::serverProfile("Test server", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "me");
    // While set, every service request gets this promise's future, even if serviceFailure is set
    // too.
    std::shared_ptr<QPromise<std::shared_ptr<FileService>>> heldService;
    std::optional<TransferError> serviceFailure;
    std::vector<Upload> uploads;
    std::function<void()> beforeUpload;
    std::function<void()> afterUpload;
    bool refuseUploads = false;
    std::vector<std::string> opened;
    bool openerOpens = true;
    // Declared last and so destroyed first: its functions use the members above through the
    // fixture.
    std::unique_ptr<RemoteEditModel> model_;
};

// -- Starting and opening --

TEST_F(RemoteEditModelTest, StartOpensAnExecutableFreeCopyAndReopensWithoutFetchingAgain)
{
    // The server file is made executable on purpose, so that the check of the copy's mode below
    // means something.
    const std::string remote = serverFile("tool.txt", "#!/bin/sh\necho hi\n");
    ::chmod(remote.c_str(), 0755);
    RemoteEditItem &item = started(remote);
    EXPECT_EQ(item.status().kind, Kind::editing);
    EXPECT_EQ(item.serverName(), "Test server");
    EXPECT_TRUE(item.isWatched());
    // The start's future can finish before the opener has been called, so the opening is waited
    // for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, patienceMs));
    EXPECT_EQ(opened.front(), item.session().workingPath);
    // In an octal mode the execute bit is the 1 in a digit, so a digit with execute permission is
    // odd. "600" has no odd digit and passes; "755" would be caught at its first 7.
    EXPECT_EQ(test::modeText(item.session().workingPath).find_first_of("1357"), std::string::npos)
        << "no execute bit: " << test::modeText(item.session().workingPath);
    EXPECT_TRUE(model().starting().empty());

    // Made executable by the user's editor: cleared again before it is opened once more.
    ::chmod(item.session().workingPath.c_str(), 0700);
    fs::remove(remote); // nothing is fetched: the server file is not needed
    EXPECT_EQ(awaitedValue(model().start(profile, remote)), std::nullopt);
    // The second start finds the existing item and opens its copy again. The count of openings
    // goes to two while the list stays at one item, and the mode set to 0700 above is back to 600.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, patienceMs));
    EXPECT_EQ(model().items().size(), 1u);
    EXPECT_EQ(test::modeText(item.session().workingPath), "600");
}

// Holds the first start at the service request, so that the second one for the same file surely
// comes while it is under way.
TEST_F(RemoteEditModelTest, TheSecondOfTwoStartsUnderWayReturnsAtOnce)
{
    const std::string remote = serverFile("notes.txt", "notes");
    heldService = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    // Marks the future as running. It finishes only at finish() below, which is what keeps the
    // first start open.
    heldService->start();
    QFuture<std::optional<QString>> first = model().start(profile, remote);
    // A start under way is known by profile id and remote path, joined by a space, so the same
    // path on two servers gives two keys.
    const QString key = QString::fromStdString(profile.id().toString() + " " + remote);
    EXPECT_EQ(model().starting(), std::set<QString>{key});
    QFuture<std::optional<QString>> second = model().start(profile, remote);
    // The second call's future is finished before any event has been handled. Its empty result
    // means "no failure to report", not that the file is ready.
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result(), std::nullopt);

    // The result has to be added before finish(), as a finished promise takes no more results. One
    // item at the end shows that the two calls led to a single edit.
    heldService->addResult(server);
    heldService->finish();
    EXPECT_EQ(awaitedValue(first), std::nullopt);
    EXPECT_EQ(model().items().size(), 1u);
    EXPECT_TRUE(model().starting().empty());
}

// One reason for which a start is refused. `prepare` gets the fixture, so it can set up a failing
// service as well as a file, and it runs before the model is first used.
struct RefusedStart {
    const char *name;
    std::function<std::string(RemoteEditModelTest &)> prepare; // makes the server path
    QString expected;
};

class RemoteEditStartRefusalTest : public RemoteEditModelTest,
                                   public testing::WithParamInterface<RefusedStart> {};

// Besides the text, a refused start must leave no trace: no item, no key among the starts under
// way, and no file handed to the opener. A leftover key would make later starts of that file
// return at once without doing anything.
TEST_P(RemoteEditStartRefusalTest, ReturnsTheTextAndListsNothing)
{
    const std::string remote = GetParam().prepare(*this);
    EXPECT_EQ(awaitedValue(model().start(profile, remote)), GetParam().expected);
    EXPECT_TRUE(model().items().empty());
    EXPECT_TRUE(model().starting().empty());
    EXPECT_TRUE(opened.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RemoteEditStartRefusalTest,
    testing::Values(RefusedStart{"OneByteOverTheLimit",
                                 [](RemoteEditModelTest &test) {
                                     const std::string path = test.serverFile("big.bin", "");
                                     // Grows the empty file to one byte over the limit without
                                     // writing the content. Both sizes round to 104.9 MB, which is
                                     // why the expected text shows the same figure twice.
                                     fs::resize_file(path, RemoteEditWorkspace::defaultMaximumBytes + 1);
                                     return path;
                                 },
                                 "That file is 104.9 MB. Files over 104.9 MB are copied, not edited."},
                    RefusedStart{"Folder",
                                 [](RemoteEditModelTest &test) {
                                     fs::create_directories(test.serverFolder / "folder");
                                     return (test.serverFolder / "folder").string();
                                 },
                                 "Only a file can be edited."},
                    RefusedStart{"ServerUnreachable",
                                 [](RemoteEditModelTest &test) {
                                     // The message of this error is expected back word for word as
                                     // the result of the start.
                                     test.serviceFailure = TransferError(TransferErrorCategory::network,
                                                                         std::nullopt, "could not connect");
                                     return test.serverFile("notes.txt", "notes");
                                 },
                                 "could not connect"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditModelTest, NamesThatWouldRunAreNeverOpenedAndRevealedFilesSaySo)
{
    // The extension is in capitals, so the test also shows that the rule doesn't depend on upper
    // or lower case.
    RemoteEditItem &script = started(serverFile("deploy.SH", "rm -rf /"));
    ASSERT_TRUE(test::backgroundWorkSettled()); // an opening would have been delivered by now
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(model().message(), "That file would be run rather than opened, so Corvane will not open it.");
    EXPECT_EQ(script.status().kind, Kind::editing) << "still edited, only not opened";

    // From here the opener records the path but answers false, which the model reports as shown in
    // the file manager. The count below is one, not two, because the script never reached the
    // opener.
    openerOpens = false;
    started(serverFile("data.bin", "data"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, patienceMs));
    EXPECT_EQ(model().message(),
              "Corvane opens documents, source files, pictures and media itself. This file is "
              "shown in the file manager instead.");
}

// Builds its own model, whose watcher function returns null as when no watch can be set up. The
// start still succeeds; the item is listed as not watched and the message tells the user to send
// by hand. The upload function can stay empty because nothing is sent here.
TEST_F(RemoteEditModelTest, AFolderThatCannotBeWatchedSaysSavesAreNotNoticed)
{
    RemoteEditModel unwatched(
        RemoteEditWorkspace{workspaceRoot.string(), maximumBytes},
        {.service =
             [this](const Uuid &) { return QtFuture::makeReadyFuture(std::shared_ptr<FileService>(server)); },
         .serverName = [](const Uuid &) { return QString("Test server"); },
         .upload = {},
         .opener = [](const std::string &) { return true; },
         .watcher = [](const QString &, std::function<void()>) { return nullptr; }});
    EXPECT_EQ(awaitedValue(unwatched.start(profile, serverFile("notes.txt", "notes"))), std::nullopt);
    ASSERT_EQ(unwatched.items().size(), 1u);
    EXPECT_FALSE(unwatched.items().front()->isWatched());
    EXPECT_EQ(unwatched.message(), "Saves of notes.txt are not being noticed. Use Send now after saving.");
}

// -- Restoring at launch --

TEST_F(RemoteEditModelTest, ANewModelRestoresChangedAndUnreadableCopiesAndDeletesUnchangedOnes)
{
    RemoteEditItem &unchanged = started(serverFile("unchanged.txt", "same"));
    RemoteEditItem &changed = started(serverFile("changed.txt", "before"));
    RemoteEditItem &unreadable = started(serverFile("unreadable.txt", "before"));
    const ConnectionProfile removed =
        test::serverProfile("Removed", Endpoint{"127.0.0.2", 22, TransferProtocol::sftp}, "me");
    // Not started through started(), which uses the fixture's own profile. This item is last in
    // the list and becomes sessions[3] below.
    EXPECT_EQ(awaitedValue(model().start(removed, serverFile("orphan.txt", "orphan"))), std::nullopt);
    test::writeFile(changed.session().workingPath, "after");
    // Without its working copy the session can't be compared with its baseline. The model must
    // then treat it as unsent instead of deleting it as unchanged.
    fs::remove(unreadable.session().workingPath);
    // Copies, not references: the items die with the model at the reset below, and the copies are
    // compared with what the second model reads from disk.
    const std::vector<RemoteEditSession> sessions = {unchanged.session(), changed.session(),
                                                     unreadable.session(), model().items().back()->session()};
    // All four openings must have arrived before the reset. Otherwise the later check that the
    // count is still four couldn't tell a late opening from one caused by restoring.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 4; }, patienceMs));
    model_.reset();

    // A new model over the same workspace folder. It knows the earlier edits from the session
    // records on disk alone.
    RemoteEditModel &restored = model();
    await(restored.restoreSessions({profile}));
    ASSERT_EQ(restored.items().size(), 2u);
    for (const RemoteEditSession &session : {sessions[1], sessions[2]}) {
        const RemoteEditItem *item = restored.item(session.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->session(), session);
        EXPECT_EQ(item->status().kind, Kind::unsent);
        EXPECT_TRUE(item->isWatched());
    }
    EXPECT_TRUE(restored.isShowing());
    EXPECT_EQ(opened.size(), 4u) << "restored copies are not opened";
    // The folder of the unchanged edit may go a little after restoreSessions has finished, so its
    // removal is waited for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !fs::exists(workspaceRoot / sessions[0].id.toString()); }, patienceMs));
    EXPECT_TRUE(fs::exists(workspaceRoot / sessions[3].id.toString() / "session.json"))
        << "a session of a server no longer saved stays on disk";

    // Restoring again lists nothing twice.
    await(restored.restoreSessions({profile}));
    EXPECT_EQ(restored.items().size(), 2u);
}

// -- Done and discard --

TEST_F(RemoteEditModelTest, DoneKeepsUnsentChangesAndEndsTheRest)
{
    RemoteEditItem &edited = started(serverFile("edited.txt", "before"));
    RemoteEditItem &untouched = started(serverFile("untouched.txt", "same"));
    // Kept by value, because the item itself is gone once finishEditing has ended the edit.
    const Uuid untouchedID = untouched.id();
    test::writeFile(edited.session().workingPath, "after");

    // The copy reads "after" while the baseline is "before", so Done doesn't end this edit; it
    // marks it unsent and brings up the sheet.
    await(model().finishEditing(edited));
    EXPECT_EQ(edited.status().kind, Kind::unsent);
    EXPECT_TRUE(model().isShowing());

    await(model().finishEditing(untouched));
    ASSERT_EQ(model().items().size(), 1u);
    EXPECT_EQ(model().item(untouchedID), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !fs::exists(workspaceRoot / untouchedID.toString()); }, patienceMs));
    EXPECT_TRUE(model().isShowing()) << "one item is left";

    // The path is worked out first, as the item can't be asked after stopEditing. Unlike
    // finishEditing, stopEditing ends an edit with unsent changes and removes its folder.
    const fs::path editedFolder = workspaceRoot / edited.id().toString();
    model().stopEditing(edited);
    EXPECT_TRUE(model().items().empty());
    EXPECT_FALSE(model().isShowing()) << "the sheet closes with the last item";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(editedFolder); }, patienceMs));
}

// -- The check --

TEST_F(RemoteEditModelTest, AChangedCopyIsSentAndRecordedAndAnUntouchedOneIsNot)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    // The session before the send. Its baseline is what the upload must expect at the target,
    // since the record is renewed once the file has arrived.
    const RemoteEditSession before = item.session();

    // Only its time changed: nothing to send, and an editing item stays editing.
    fs::last_write_time(item.session().workingPath, fs::file_time_type::clock::now());
    // The new time alone isn't a change: the content still matches the synced digest, so no upload
    // is recorded.
    await(model().checkAndSend(item));
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(item.status().kind, Kind::editing);

    append(item.session().workingPath, " and more");
    await(model().checkAndSend(item));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].remotePath, remote);
    // The send is tied to the server file as it was when fetched. If another client changed it in
    // between, the guarded copy would refuse instead of overwriting.
    EXPECT_EQ(uploads[0].expectation, TargetExpectation::matching(before.remoteBaseline));
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_EQ(test::readFile(remote), "notes and more");
    EXPECT_EQ(item.session().syncedDigest, test::sha256(remote));
    EXPECT_EQ(item.session().remoteBaseline, serverState(remote));
    EXPECT_FALSE(item.isBusy());
    // Read through a separate workspace object, so the comparison is with the record on disk and
    // not with the model's memory. After a restart the next check starts from this record.
    const std::vector<RemoteEditSession> saved = RemoteEditWorkspace{workspaceRoot.string()}.loadSessions();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front(), item.session()) << "the record on disk is the new baseline";

    // Synced and unchanged: stays synced, sends nothing.
    await(model().checkAndSend(item));
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_EQ(item.status().kind, Kind::synced);
}

TEST_F(RemoteEditModelTest, AnUnreachableServerIsReportedOnlyWhenThereAreChanges)
{
    RemoteEditItem &item = started(serverFile("notes.txt", "notes"));
    // Set after the start, so the file could still be fetched. The service function looks at this
    // member on every call, and the check below already meets the failure.
    serviceFailure = TransferError(TransferErrorCategory::network, std::nullopt, "could not connect");
    await(model().checkAndSend(item));
    // With an unchanged copy there is nothing to send, so the unreachable server leaves no mark on
    // the item's status.
    EXPECT_EQ(item.status().kind, Kind::editing);

    append(item.session().workingPath, "!");
    await(model().checkAndSend(item));
    EXPECT_EQ(item.status(), RemoteEditStatus::failed("Could not reach the server to check it."));
    EXPECT_TRUE(uploads.empty());
}

TEST_F(RemoteEditModelTest, AServerFileChangedByAnotherIsAConflictAndKeepsItsBytes)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    // Both sides now differ from the baseline. Sending would lose their text, so the check stops
    // before the upload and keeps what it saw on the server in the status.
    append(remote, " by someone else");
    append(item.session().workingPath, " by me");
    await(model().checkAndSend(item));
    EXPECT_EQ(item.status(), RemoteEditStatus::conflict(serverState(remote)));
    EXPECT_TRUE(model().isShowing());
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(test::readFile(remote), "notes by someone else");

    fs::remove(remote);
    // A check of an item already in conflict looks at the server afresh, so the status moves on to
    // remoteGone once their file has been removed.
    await(model().checkAndSend(item));
    EXPECT_EQ(item.status().kind, Kind::remoteGone);
}

TEST_F(RemoteEditModelTest, ASaveWhileCheckingBringsOneMoreCheckAfterTheQuietSpell)
{
    RemoteEditItem &item = started(serverFile("notes.txt", "notes"));
    append(item.session().workingPath, "!");
    // Set after the start, so it is the check and not the fetch that is held at the service
    // request.
    heldService = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    heldService->start();
    QFuture<void> check = model().checkAndSend(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.isBusy(); }, patienceMs));
    // This call returns while the first check is still held. It starts no second check beside it
    // and only notes that one more is wanted.
    await(model().checkAndSend(item));
    EXPECT_TRUE(item.recheckWanted());
    EXPECT_FALSE(item.hasPendingCheck());

    heldService->addResult(server);
    heldService->finish();
    // Later requests get the ordinary ready future again. The first check already holds its own
    // future and isn't affected.
    heldService.reset();
    await(check);
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_FALSE(item.recheckWanted());
    // When the held check ends, the noted wish becomes a pending check, so the flag is cleared and
    // the timer runs instead.
    EXPECT_TRUE(item.hasPendingCheck());
}

// -- Sending --

TEST_F(RemoteEditModelTest, ASaveDuringTheSendEndsSyncedAndIsCheckedAgain)
{
    RemoteEditItem &item = started(serverFile("notes.txt", "notes"));
    append(item.session().workingPath, " first");
    // Runs inside the upload, after the copy. The server then has "notes first" and the working
    // copy "notes first second", so the copy is newer than what was sent.
    afterUpload = [&] { append(item.session().workingPath, " second"); };
    await(model().checkAndSend(item));
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_EQ(test::readFile(serverFolder / "notes.txt"), "notes first");
    EXPECT_TRUE(item.hasPendingCheck()) << "the second save is checked after the quiet spell";
}

// A send that the queue refused, and what the fresh read of the server then finds.
struct RefusedSend {
    const char *name;
    std::function<void(const std::string &remote)> change; // what happened to the server file meanwhile
    Kind expected;
};

class RemoteEditRefusedSendTest : public RemoteEditModelTest,
                                  public testing::WithParamInterface<RefusedSend> {};

// The check passes, then beforeUpload changes the server file and the copy is refused. The upload
// function reports just that it failed, so the model must read the server again to say why:
// another file there, no file, or the same file and so a plain failure.
TEST_P(RemoteEditRefusedSendTest, SaysWhyTheFileWasNotSent)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    append(item.session().workingPath, " by me");
    beforeUpload = [&] { GetParam().change(remote); };
    refuseUploads = true;
    await(model().checkAndSend(item));
    // One recorded attempt proves that the check let the send through and that the status comes
    // from the refusal.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(item.status().kind, GetParam().expected);
    if (item.status().kind == Kind::failed) {
        EXPECT_EQ(item.status().failure, "The file was not sent. Your changes are still here.");
    }
    if (item.status().kind == Kind::conflict) {
        EXPECT_EQ(item.status().remoteNow, serverState(remote));
    }
    EXPECT_TRUE(model().isShowing());
    EXPECT_FALSE(item.isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    FreshReads, RemoteEditRefusedSendTest,
    testing::Values(RefusedSend{"ServerFileChanged", [](const std::string &remote) { append(remote, "!"); },
                                Kind::conflict},
                    RefusedSend{"ServerFileGone", [](const std::string &remote) { fs::remove(remote); },
                                Kind::remoteGone},
                    RefusedSend{"NothingChanged", [](const std::string &) {}, Kind::failed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditModelTest, AServerFileChangedRightAfterOurUploadIsNotRecordedAsOurs)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    const RemoteEditSession before = item.session();
    append(item.session().workingPath, " by me");
    // Right after arrival the server file reads "notes by me and by someone else". Recording that
    // state as the baseline would claim their words as ours, and a later send would overwrite them
    // unasked.
    afterUpload = [&] { append(remote, " and by someone else"); };
    await(model().checkAndSend(item));
    EXPECT_EQ(item.status(), RemoteEditStatus::conflict(serverState(remote)));
    EXPECT_EQ(item.session(), before) << "no new baseline";
    // The record on disk must be the old one too, or a restart would begin from a baseline that
    // was never agreed.
    EXPECT_EQ(RemoteEditWorkspace{workspaceRoot.string()}.loadSessions().front(), before);
}

// -- The user's answers --

struct ReplaceCase {
    const char *name;
    milliseconds theirLaterTouch; // how far their file's time moved since the conflict was shown
    bool sent;
};

class RemoteEditReplaceTest : public RemoteEditModelTest, public testing::WithParamInterface<ReplaceCase> {};

// The user's answer is about the file the sheet showed. The model reads the server once more
// before replacing it, and a file that has moved on brings a new conflict instead of an upload.
TEST_P(RemoteEditReplaceTest, ReplacesTheirsOnlyWhileItIsWhatTheSheetShowed)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    append(remote, " by them");
    append(item.session().workingPath, " by me");
    await(model().checkAndSend(item));
    ASSERT_EQ(item.status().kind, Kind::conflict);

    shiftServerTime(remote, GetParam().theirLaterTouch);
    // Taken after the shift. When the send goes ahead, the upload must expect this fresh state,
    // not the slightly older one kept with the conflict.
    const SourceSnapshot theirs = serverState(remote);
    await(model().sendMine(item));
    EXPECT_FALSE(item.isBusy());
    if (GetParam().sent) {
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].expectation, TargetExpectation::matching(theirs));
        EXPECT_EQ(item.status().kind, Kind::synced);
        EXPECT_EQ(test::readFile(remote), "notes by me");
    } else {
        EXPECT_TRUE(uploads.empty());
        EXPECT_EQ(item.status(), RemoteEditStatus::conflict(theirs));
        EXPECT_EQ(test::readFile(remote), "notes by them");
    }
}

// The two rows lie on either side of the allowed difference in time: 1.5 seconds still counts as
// the same file, 2.5 seconds doesn't. The bytes are the same in both, so the time alone decides.
INSTANTIATE_TEST_SUITE_P(Touches, RemoteEditReplaceTest,
                         testing::Values(ReplaceCase{"OneAndAHalfSeconds", milliseconds(1500), true},
                                         ReplaceCase{"TwoAndAHalfSeconds", milliseconds(2500), false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditModelTest, PutMyFileBackRestoresAGoneFileUnlessOneHasAppeared)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &item = started(remote);
    append(item.session().workingPath, " by me");
    fs::remove(remote);
    await(model().checkAndSend(item));
    ASSERT_EQ(item.status().kind, Kind::remoteGone);

    // A file turns up between the status remoteGone and the user's answer. Putting ours back would
    // overwrite it, so the answer ends in a conflict.
    serverFile("notes.txt", "a new file");
    await(model().sendMine(item));
    EXPECT_EQ(item.status(), RemoteEditStatus::conflict(serverState(remote)));
    EXPECT_TRUE(uploads.empty());

    fs::remove(remote);
    await(model().checkAndSend(item));
    ASSERT_EQ(item.status().kind, Kind::remoteGone);
    await(model().sendMine(item));
    ASSERT_EQ(uploads.size(), 1u);
    // Expecting no file means that one appearing at the last moment would make the guarded copy
    // refuse.
    EXPECT_EQ(uploads[0].expectation, TargetExpectation::absent());
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_EQ(test::readFile(remote), "notes by me");
}

TEST_F(RemoteEditModelTest, KeepBothSendsBesideAndEndsOnlyWithTheVersionSent)
{
    const std::string remote = serverFile("notes.txt", "notes");
    RemoteEditItem &kept = started(remote);
    const Uuid keptID = kept.id();
    append(remote, " by them");
    append(kept.session().workingPath, " by me");
    await(model().checkAndSend(kept));
    ASSERT_EQ(kept.status().kind, Kind::conflict);
    await(model().keepBoth(kept));
    ASSERT_EQ(uploads.size(), 1u);
    // The second file is sent under a new name and must find nothing there, so keeping both can't
    // overwrite a third file.
    EXPECT_EQ(uploads[0].expectation, TargetExpectation::absent());
    EXPECT_EQ(fs::path(uploads[0].remotePath).parent_path(), serverFolder);
    EXPECT_TRUE(fs::path(uploads[0].remotePath).filename().string().starts_with("notes (mine "));
    EXPECT_EQ(test::readFile(remote), "notes by them");
    EXPECT_EQ(test::readFile(uploads[0].remotePath), "notes by me");
    // Looked up by the id saved earlier: `kept` refers to an item that no longer exists.
    EXPECT_EQ(model().item(keptID), nullptr) << "the edit ended";

    // Saved again while its version was on the way: the edit goes on with the newer save.
    RemoteEditItem &again = started(remote);
    append(remote, " again");
    append(again.session().workingPath, " mine");
    await(model().checkAndSend(again));
    ASSERT_EQ(again.status().kind, Kind::conflict);
    fs::remove(uploads[0].remotePath); // a second keep-both in the same second takes the same name
    // Saves once more while the copy is being sent. The version that arrived is then older than
    // the working copy, so ending the edit would delete the newer save.
    afterUpload = [&] { append(again.session().workingPath, " and more"); };
    await(model().keepBoth(again));
    EXPECT_EQ(again.status().kind, Kind::unsent);
    EXPECT_FALSE(again.isBusy());
    EXPECT_EQ(model().items().size(), 1u);

    // Refused: stays, failed.
    afterUpload = {};
    refuseUploads = true;
    // The edit is unsent at this point and can be answered again. With the upload refused nothing
    // lies beside their file, so the edit must stay.
    await(model().keepBoth(again));
    EXPECT_EQ(again.status(),
              RemoteEditStatus::failed("The file was not sent. Your changes are still here."));
}

} // namespace
} // namespace corvane
