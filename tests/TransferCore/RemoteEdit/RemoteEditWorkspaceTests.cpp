/*
 * Exercises the folder that keeps remote edit sessions on disk across restarts, using real files
 * in a temporary folder. A session has a folder of its own under the root, holding the working
 * copy and a session.json record. The fixture prepares such folders, and the tests save, reload,
 * update and discard them, then look at the disk to see what is left. Loading is selective: a
 * damaged or misplaced record is passed over but stays on disk. The check for local changes
 * answers yes whenever the working copy cannot be shown to match the synced digest.
 */
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/TransferError.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Digest of the five bytes "hello" without a line end. It must match what prepared writes, or an
// untouched copy would count as changed.
const std::string sha256OfHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

// Replaces existing content. The stream is a temporary that closes at the end of the statement, so
// the text is on disk before the next step reads it. The parent folder must exist already.
void writeFile(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names come in the order the directory yields them, which is not sorted.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

class RemoteEditWorkspaceTest : public testing::Test {
protected:
    // Must be declared before workspace, whose initializer asks it for the path: members are
    // initialized in the order of declaration.
    test::TempFolder temp;
    // Only names the root. The folder itself appears once prepared creates a session in it, so a
    // test that prepares nothing sees a missing root.
    RemoteEditWorkspace workspace{(temp.path() / "RemoteEdits").string()};
    LocalFileService local;

    // A session whose folder and working copy ("hello") exist, recorded or not.
    RemoteEditSession prepared(std::int64_t openedAt, bool record = true)
    {
        RemoteEditSession session;
        session.id = Uuid::random();
        session.profileID = Uuid::random();
        session.remotePath = "/srv/notes.txt";
        session.workingPath = workspace.folderOf(session.id) + "/notes.txt";
        // The size is the length of "hello". A quarter of a second has an exact binary form, so
        // the time can be compared after passing through a floating-point number in the record.
        session.remoteBaseline = {
            5, dateFromWholeSecondsSince1970(1'700'000'000) + std::chrono::milliseconds(250), std::nullopt};
        session.syncedDigest = sha256OfHello;
        session.openedAt = dateFromWholeSecondsSince1970(openedAt);
        // Has to come before the write, because opening a file for output does not create its
        // folder.
        fs::create_directories(workspace.folderOf(session.id));
        writeFile(session.workingPath, "hello");
        if (record)
            workspace.save(session);
        return session;
    }

    fs::path recordOf(const RemoteEditSession &session) const
    {
        return fs::path(workspace.folderOf(session.id)) / "session.json";
    }
};

TEST_F(RemoteEditWorkspaceTest, savedRecordHasTheSevenKeysAndReadsBackEqual)
{
    const RemoteEditSession session = prepared(1'765'000'000);
    const Json record = Json::parse(readFile(recordOf(session)));
    for (const char *key :
         {"id", "profileID", "remotePath", "workingPath", "remoteBaseline", "syncedDigest", "openedAt"})
        EXPECT_TRUE(record.contains(key)) << key;
    EXPECT_EQ(record.size(), 7u);
    EXPECT_EQ(record["id"], session.id.toString());
    // The opening time is written as a whole number, unlike the baseline's modification time
    // below, which keeps its fraction.
    EXPECT_TRUE(record["openedAt"].is_number_integer());
    EXPECT_EQ(record["openedAt"], 1'765'000'000);
    EXPECT_DOUBLE_EQ(record["remoteBaseline"]["modifiedAt"].get<double>(), 1'700'000'000.25);
    // A value that is not set is left out of the record, not written as null.
    EXPECT_FALSE(record["remoteBaseline"].contains("checksum"));
    // Only the record itself is left: the file it was written through has been moved over it.
    EXPECT_EQ(namesIn(workspace.folderOf(session.id)).size(), 2u);
    EXPECT_EQ(workspace.loadSessions(), std::vector{session});
}

TEST_F(RemoteEditWorkspaceTest, markSyncedSavesTheNewStateOrRaises)
{
    const RemoteEditSession session = prepared(1'765'000'000);
    const SourceSnapshot newBaseline{8, dateFromWholeSecondsSince1970(1'765'000'100), std::nullopt};
    // The new state comes back as a separate session, and the one passed in is unchanged.
    // Reloading must give the returned one, which shows that the record on disk was replaced too.
    const RemoteEditSession synced = workspace.markSynced(session, std::string(64, 'f'), newBaseline);
    EXPECT_EQ(synced.syncedDigest, std::string(64, 'f'));
    EXPECT_EQ(synced.remoteBaseline, newBaseline);
    EXPECT_EQ(workspace.loadSessions(), std::vector{synced});

    workspace.discard(session.id);
    EXPECT_TRUE(test::caught<TransferError>([&] { workspace.markSynced(session, sha256OfHello, {}); }));
    // The failed call must not create the folder again, or a discarded session would leave
    // something behind.
    EXPECT_FALSE(fs::exists(workspace.folderOf(session.id)));
}

TEST_F(RemoteEditWorkspaceTest, loadSessionsOfAMissingRootIsEmpty)
{
    // A root that does not exist yet simply means no sessions, so it gives an empty list and no
    // error.
    EXPECT_TRUE(workspace.loadSessions().empty());
}

// What a restart finds: records written by this workspace among folders that are not, or that name places
// outside their own folder. Only the first are listed; nothing is removed.
TEST_F(RemoteEditWorkspaceTest, restartListsOnlyTrustworthyRecordsAndRemovesNothing)
{
    // Created out of order, with two equal opening times, to show that loading sorts by openedAt
    // from oldest to newest.
    const RemoteEditSession late = prepared(300);
    const RemoteEditSession early = prepared(100);
    const RemoteEditSession tieA = prepared(200);
    const RemoteEditSession tieB = prepared(200);

    // A record copied into another session's folder: its id is not the folder's name.
    const RemoteEditSession host = prepared(50, false);
    fs::copy_file(recordOf(early), recordOf(host));
    // Records that point their working copy outside their folder.
    RemoteEditSession outside = prepared(60, false);
    // Saving accepts this path, and the check happens on loading. Without it, a record could make
    // a later step treat a file elsewhere as the working copy.
    outside.workingPath = "/etc/passwd";
    workspace.save(outside);
    RemoteEditSession parent = prepared(70, false);
    parent.remotePath = "/srv/..";
    // As text this path begins with the session's folder and ends in the remote file's name, yet
    // it leads out of the folder. Comparing the beginning of the path would therefore not be
    // enough.
    parent.workingPath = workspace.folderOf(parent.id) + "/..";
    workspace.save(parent);
    // A record lacking a key, one that is no JSON, a UUID folder without a record, a folder of another name,
    // and a record in a folder named in lower case.
    const RemoteEditSession lacking = prepared(80, false);
    Json partial = Json::parse(readFile(recordOf(early)));
    partial.erase("openedAt");
    writeFile(recordOf(lacking), partial.dump());
    const RemoteEditSession garbled = prepared(90, false);
    writeFile(recordOf(garbled), "{\"id\":");
    prepared(95, false);
    fs::create_directories(fs::path(workspace.root) / "not-a-session");
    const RemoteEditSession lowered = prepared(99, false);
    std::string lowerName = lowered.id.toString();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char &c : lowerName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(workspace.folderOf(lowered.id), fs::path(workspace.root) / lowerName);
    // Taken after the setup is complete, so the later comparison shows only what loading itself
    // did.
    const auto before = namesIn(workspace.root);

    const std::vector<RemoteEditSession> loaded = workspace.loadSessions();

    // The ids are random, so the order of the two equal sessions cannot be written down in
    // advance. It is read from the directory, whose order loading keeps for equal times.
    std::vector<RemoteEditSession> ties;
    for (const auto &name : namesIn(workspace.root))
        for (const auto *tie : {&tieA, &tieB})
            if (name == tie->id.toString())
                ties.push_back(*tie);
    EXPECT_EQ(loaded, (std::vector{early, ties[0], ties[1], late}));
    EXPECT_EQ(namesIn(workspace.root), before);
    EXPECT_TRUE(fs::exists(recordOf(host)));
}

struct LocalChangesCase {
    const char *name;
    // A plain function pointer is enough, since the lambdas below capture nothing. It alters the
    // working copy after the session was prepared and before the check.
    void (*change)(const RemoteEditSession &);
    bool expected;
};

void PrintTo(const LocalChangesCase &row, std::ostream *out)
{
    *out << row.name;
}

class RemoteEditLocalChangesTest : public RemoteEditWorkspaceTest,
                                   public testing::WithParamInterface<LocalChangesCase> {};

TEST_P(RemoteEditLocalChangesTest, isTrueUnlessTheCopyReadsAsSynced)
{
    const RemoteEditSession session = prepared(1);
    GetParam().change(session);
    EXPECT_EQ(RemoteEditWorkspace::hasLocalChanges(session, local, {}), GetParam().expected);
}

// The content decides, not the fact that the file was written: the same bytes written again are no
// change, and one different letter is. A missing or unreadable copy counts as changed, so that it
// is not mistaken for one that is still in sync.
INSTANTIATE_TEST_SUITE_P(
    Copies, RemoteEditLocalChangesTest,
    testing::Values(
        LocalChangesCase{"untouched", [](const RemoteEditSession &) {}, false},
        LocalChangesCase{"rewrittenAlike",
                         [](const RemoteEditSession &s) { writeFile(s.workingPath, "hello"); }, false},
        LocalChangesCase{"edited", [](const RemoteEditSession &s) { writeFile(s.workingPath, "hellO"); },
                         true},
        LocalChangesCase{"missing", [](const RemoteEditSession &s) { fs::remove(s.workingPath); }, true},
        LocalChangesCase{"unreadable",
                         [](const RemoteEditSession &s) {
                             fs::remove(s.workingPath);
                             // A folder in the file's place cannot be read as a file, even by a
                             // test run as root, which file permissions would not stop.
                             fs::create_directory(s.workingPath);
                         },
                         true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditWorkspaceTest, discardRemovesTheFolderButNothingALinkPointsTo)
{
    const RemoteEditSession session = prepared(1);
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep", "x");
    // A recursive removal that followed this link would delete the "keep" file outside. Only the
    // link itself may go.
    fs::create_directory_symlink(outside, fs::path(workspace.folderOf(session.id)) / "link");

    workspace.discard(session.id);
    workspace.discard(session.id); // already gone: ignored

    EXPECT_FALSE(fs::exists(workspace.folderOf(session.id)));
    EXPECT_EQ(readFile(outside / "keep"), "x");
}

} // namespace
} // namespace corvane
