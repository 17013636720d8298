// Remote editing against the test sshd, end to end: the application's connection model serves the server,
// every send goes through the application's queue (the guarded upload), and the working copy is saved the
// way editors save, in a real watched folder. Another client changes the server file over OpenSSH.

#include "Corvane/App/AppModel.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/RemoteEdit/RemoteEditSheet.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEditStatus::Kind;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than in the model tests, as a wait here can cover a quiet spell, a connection and a
// transfer through the queue.
constexpr int patienceMs = 60'000;

using test::await;
using test::awaitedValue;

// Builds the application's model and, beside it, a remote-edit model of its own whose functions
// pass on to the application's controller. That keeps the real connection and queue in the path
// and still lets a test note the time of a send or step in just before it. The opener is replaced
// so that no program starts; the watcher is left to the model.
class RemoteEditServerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this line the rest would go on without a server.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Filled here and not at its declaration, because host, port, user and key are known only
        // once the base class has set up the server.
        profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        profile->remotePath = folder->path();
        app = std::make_unique<AppModel>();
        // Answers the questions the application asks, so that a connection doesn't wait for a
        // person. It is in place before the first one is made.
        bot = std::make_unique<test::AnsweringBot>(app->interactions());
        bot->rule = test::acceptAndType("");
        // The functions below get just a profile id, so the profile must be saved before the
        // application can find it.
        ASSERT_TRUE(awaitedValue(app->profiles().save(*profile, std::nullopt)));

        RemoteEditModel::Functions functions;
        functions.service = [this](const Uuid &id) { return app->remoteEditing().service(id); };
        functions.serverName = [this](const Uuid &id) { return app->remoteEditing().serverName(id); };
        functions.upload = [this](std::string localPath, std::string remotePath, Uuid id,
                                  TargetExpectation expectation) {
            // Noted before the hook runs, so the time is when the model decided to send and
            // doesn't include what the hook does.
            uploadTimes.push_back(Clock::now());
            // The check has passed and the queue hasn't been given the job yet: this is the gap in
            // which another client's change has to be caught by the guarded upload.
            if (beforeUpload)
                beforeUpload();
            return app->remoteEditing().upload(std::move(localPath), std::move(remotePath), id,
                                               std::move(expectation));
        };
        functions.opener = [this](const std::string &path) {
            opened.push_back(path);
            return true;
        };
        edits = std::make_unique<RemoteEditModel>(RemoteEditWorkspace{(home.root() / "RemoteEdits").string()},
                                                  std::move(functions));
    }

    // Starts editing the server file `name` holding `content`; the new item.
    RemoteEditItem &started(const std::string &name, const std::string &content)
    {
        // Kept in the member, so that a hook or a shell command later in the test can name the
        // file.
        remote = folder->makeFile(name, content);
        EXPECT_EQ(awaitedValue(edits->start(*profile, remote)), std::nullopt);
        // One edit per test is assumed here; it is why the front item is the new one.
        EXPECT_EQ(edits->items().size(), 1u);
        return *edits->items().front();
    }

    // Waits with the event loop running, so the watcher, the quiet spell and the transfer can go
    // on meanwhile. False means that the status wasn't reached in time.
    bool reaches(const RemoteEditItem &item, Kind kind)
    {
        return QTest::qWaitFor([&] { return item.status().kind == kind; }, patienceMs);
    }

    // Another client changing the server file.
    void onTheServer(const std::string &command)
    {
        // The command goes through a shell, so callers put quotes around paths. A failed ASSERT
        // leaves this helper only; the test goes on but is marked as failed.
        const test::CommandOutput output = runWithOpenSSH(command);
        ASSERT_EQ(output.exitCode, 0) << command;
    }

    test::AppHome home;
    test::TestApplication application;
    std::optional<ConnectionProfile> profile;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<test::AnsweringBot> bot;
    // Destroyed before the bot and the application model, which are declared above it, because its
    // functions call into the application.
    std::unique_ptr<RemoteEditModel> edits;
    std::string remote;
    std::vector<Clock::time_point> uploadTimes;
    std::function<void()> beforeUpload;
    std::vector<std::string> opened;
};

// -- Saves as editors make them --

struct SaveKind {
    const char *name;
    std::function<void(const std::string &copy, int round)> save;
};

class RemoteEditSaveTest : public RemoteEditServerTest, public testing::WithParamInterface<SaveKind> {};

TEST_P(RemoteEditSaveTest, ABurstOfSavesIsSentOnceAfterTheQuietSpell)
{
    RemoteEditItem &item = started("notes.txt", "first line\n");
    const std::string copy = item.session().workingPath;
    ASSERT_TRUE(item.isWatched());

    Clock::time_point lastSave;
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            QTest::qWait(300); // well inside the quiet spell, also on a busy machine
        // Taken before the save, so the measured gap can come out longer than the real one but not
        // shorter, and a slow save can't fail the check below.
        lastSave = Clock::now();
        GetParam().save(copy, round);
    }
    ASSERT_TRUE(reaches(item, Kind::synced));
    // Three saves, one send: a save within the spell puts the check off again.
    ASSERT_EQ(uploadTimes.size(), 1u);
    // The lower bound proves that the wait began anew with the last save and not with the first.
    // Five milliseconds are allowed for a timer that fires slightly early.
    EXPECT_GE(uploadTimes.front() - lastSave, RemoteEditModel::checkDelay - milliseconds(5))
        << "checked " << std::chrono::duration_cast<milliseconds>(uploadTimes.front() - lastSave).count()
        << " ms after the last save";
    EXPECT_EQ(test::sha256(remote), test::sha256(copy));
    EXPECT_EQ(item.session().syncedDigest, test::sha256(copy));

    // The record written after the send is a change in the folder too; its check sends nothing.
    // The watcher tells of the record on its own clock; no event says that it will not.
    QTest::qWait(2 * (RemoteEditModel::checkDelay + DirectoryWatcher::latency).count());
    // A check started by the record may still be running after the fixed wait, so the count is
    // read once the item has come to rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.isBusy() && !item.hasPendingCheck(); }, patienceMs));
    EXPECT_EQ(uploadTimes.size(), 1u);
    EXPECT_EQ(item.status().kind, Kind::synced);
}

INSTANTIATE_TEST_SUITE_P(Editors, RemoteEditSaveTest,
                         testing::Values(SaveKind{"InPlaceAppend",
                                                  [](const std::string &copy, int round) {
                                                      std::ofstream(copy, std::ios::binary | std::ios::app)
                                                          << "appended " << round << "\n";
                                                  }},
                                         SaveKind{"RenameSave",
                                                  [](const std::string &copy, int round) {
                                                      // sed -i writes a new file and renames it over the
                                                      // old one, so the copy is a different file after
                                                      // every save and a watch tied to the old one would
                                                      // miss the next. Each round adds to the line's end:
                                                      // after three it reads "first line edited 0 edited 1
                                                      // edited 2".
                                                      const test::CommandOutput sed = test::runCommand(
                                                          {"sed", "-i",
                                                           "s/$/ edited " + std::to_string(round) + "/",
                                                           copy});
                                                      ASSERT_EQ(sed.exitCode, 0);
                                                  }},
                                         SaveKind{"TruncateAndWrite",
                                                  [](const std::string &copy, int round) {
                                                      // The file is empty for a moment between the
                                                      // truncation and the write, which the quiet spell
                                                      // must bridge.
                                                      std::ofstream(copy, std::ios::binary | std::ios::trunc)
                                                          << "rewritten " << round << "\n";
                                                  }}),
                         [](const auto &info) { return std::string(info.param.name); });

// -- Changes made by others --

TEST_F(RemoteEditServerTest, AServerFileChangedBeforeTheSaveIsAConflictAndCanBeReplaced)
{
    RemoteEditItem &item = started("notes.txt", "ours\n");
    // Two more bytes take the file from 5 to 7, so the change shows by size even though it comes
    // right after the fetch.
    onTheServer("echo x >> '" + remote + "'");
    // The test reads the server file directly from this computer's disk, without going through the
    // connection being tested.
    const std::string theirs = test::sha256(remote);
    std::ofstream(item.session().workingPath, std::ios::app) << "mine\n";
    ASSERT_TRUE(reaches(item, Kind::conflict));
    // The check itself found the conflict, so no job reached the queue.
    EXPECT_TRUE(uploadTimes.empty());
    EXPECT_EQ(test::sha256(remote), theirs);
    EXPECT_EQ(test::contentOf(remote), "ours\nx\n");
    EXPECT_TRUE(edits->isShowing());

    // Called directly and awaited, with no save or watcher involved. The user's copy replaces
    // theirs, so the added x is gone afterwards.
    await(edits->sendMine(item));
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_EQ(test::contentOf(remote), "ours\nmine\n");
}

// Another client acts after the check decided to send, before the queue runs the upload: the guarded
// upload neither overwrites a changed file nor brings back a removed one, and the copy's status says which.
struct ChangeAfterCheck {
    const char *name;
    const char *command; // run on the server file, quoted, as %s
    Kind status;
    std::optional<std::string> serverContent; // none: no file there
};

class RemoteEditChangeAfterCheckTest : public RemoteEditServerTest,
                                       public testing::WithParamInterface<ChangeAfterCheck> {};

TEST_P(RemoteEditChangeAfterCheckTest, TheQueuedUploadLeavesTheServerFileAsTheOtherClientLeftIt)
{
    const ChangeAfterCheck &change = GetParam();
    RemoteEditItem &item = started("notes.txt", "ours\n");
    // Called from the upload function, with the check behind it and the queue still ahead.
    beforeUpload = [&] {
        std::string command = change.command;
        // Puts the quoted path in place of the two characters %s, so "rm %s" becomes rm followed
        // by the path in single quotes. The command must contain %s once.
        command.replace(command.find("%s"), 2, "'" + remote + "'");
        onTheServer(command);
    };
    std::ofstream(item.session().workingPath, std::ios::app) << "mine\n";
    ASSERT_TRUE(reaches(item, change.status));
    // A refused upload isn't repeated by itself; the item waits for the user's answer.
    EXPECT_EQ(uploadTimes.size(), 1u);
    if (change.serverContent) {
        EXPECT_EQ(test::contentOf(remote), *change.serverContent);
        // The status must describe the file as the other client left it: 7 bytes for "ours\nx\n",
        // not the 5 bytes that were fetched.
        EXPECT_EQ(item.status().remoteNow.size,
                  std::optional<std::int64_t>(static_cast<std::int64_t>(change.serverContent->size())));
    } else {
        EXPECT_FALSE(fs::exists(remote));
    }
    ASSERT_FALSE(app->queue().rows().empty());
    // Shows that the refusal came from the queue's own guard: the job was queued and stopped
    // there, unlike a conflict found by the check, which queues nothing.
    EXPECT_EQ(app->queue().rows().back().state, TransferState::needsAttention);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RemoteEditChangeAfterCheckTest,
    testing::Values(ChangeAfterCheck{"Written", "echo x >> %s", Kind::conflict, "ours\nx\n"},
                    ChangeAfterCheck{"Removed", "rm %s", Kind::remoteGone, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditServerTest, KeepBothLeavesTheirFileAndMineBesideIt)
{
    RemoteEditItem &item = started("notes.txt", "ours\n");
    // Saved now, because keepBoth ends the edit and the item can't be asked for its path
    // afterwards.
    const fs::path workingFolder = fs::path(item.session().workingPath).parent_path();
    onTheServer("echo x >> '" + remote + "'");
    std::ofstream(item.session().workingPath, std::ios::app) << "mine\n";
    ASSERT_TRUE(reaches(item, Kind::conflict));

    await(edits->keepBoth(item));
    EXPECT_TRUE(edits->items().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(workingFolder); }, patienceMs));
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder->path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    // A space sorts before a dot, so "notes (mine ..." comes first and "notes.txt" second.
    std::ranges::sort(names);
    // "notes (mine " is 12 characters long and the next 15 are the part that varies. Putting the
    // name together again from that part checks the start, the ending and the total length without
    // knowing the varying text.
    EXPECT_EQ(names[0], "notes (mine " + names[0].substr(12, 15) + ").txt");
    EXPECT_EQ(names[1], "notes.txt");
    EXPECT_EQ(test::contentOf(*folder / names[0]), "ours\nmine\n");
    EXPECT_EQ(test::contentOf(remote), "ours\nx\n");
}

TEST_F(RemoteEditServerTest, TheSheetShowsAConflictAndKeepBothFromItLeavesBothFiles)
{
    RemoteEditItem &item = started("notes.txt", "ours\n");
    RemoteEditSheet sheet(*edits);
    sheet.show();
    onTheServer("echo x >> '" + remote + "'");
    std::ofstream(item.session().workingPath, std::ios::app) << "mine\n";
    ASSERT_TRUE(reaches(item, Kind::conflict));
    // Looked up after the conflict has been reached, so the label and the buttons are those for
    // that status.
    RemoteEditRow *row = sheet.row(item);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->statusLabel()->text(), "changed on the server since you opened it");
    ASSERT_NE(row->button(RemoteEditRow::Choice::keepBoth), nullptr);

    // The click returns before the upload is done, so the end of the edit is waited for. The item
    // and its row must not be used after that.
    row->button(RemoteEditRow::Choice::keepBoth)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edits->items().empty(); }, patienceMs));
    EXPECT_TRUE(sheet.rows().isEmpty());
    EXPECT_TRUE(sheet.emptyLabel()->isVisible());
    // Listed through OpenSSH this time, so the names are those another client would see.
    const test::CommandOutput listing = runWithOpenSSH("ls -1 '" + folder->path() + "'");
    ASSERT_EQ(listing.exitCode, 0);
    std::vector<std::string> names;
    // Cuts the listing at its newlines. ls ends every name with one, so "a\nb\n" gives a and b,
    // and the loop stops when no newline is left.
    for (std::size_t start = 0, end; (end = listing.standardOutput.find('\n', start)) != std::string::npos;
         start = end + 1)
        names.push_back(listing.standardOutput.substr(start, end - start));
    std::ranges::sort(names);
    ASSERT_EQ(names.size(), 2u) << listing.standardOutput;
    EXPECT_EQ(names[0], "notes (mine " + names[0].substr(12, 15) + ").txt");
    EXPECT_EQ(names[1], "notes.txt");
    EXPECT_EQ(test::contentOf(*folder / names[0]), "ours\nmine\n");
    EXPECT_EQ(test::contentOf(remote), "ours\nx\n");
}

TEST_F(RemoteEditServerTest, PutMyFileBackRestoresADeletedFile)
{
    RemoteEditItem &item = started("notes.txt", "ours\n");
    // The file goes before the save, so the check finds nothing at the path. It must ask first:
    // sending unasked would bring back what someone removed on purpose.
    onTheServer("rm '" + remote + "'");
    std::ofstream(item.session().workingPath, std::ios::app) << "mine\n";
    ASSERT_TRUE(reaches(item, Kind::remoteGone));
    EXPECT_TRUE(uploadTimes.empty());

    // The user's answer allows the file to be created again. Its content is the whole working
    // copy, the fetched line and the added one.
    await(edits->sendMine(item));
    EXPECT_EQ(item.status().kind, Kind::synced);
    EXPECT_EQ(test::contentOf(remote), "ours\nmine\n");
}

} // namespace
} // namespace corvane
