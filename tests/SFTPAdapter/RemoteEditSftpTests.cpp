// Taking server files into the remote-edit workspace over the test sshd, checked with the standard tools.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"
#include "tests/SFTPAdapter/SCPTestServer.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using StartError = RemoteEditWorkspace::StartError;

// lstat describes a link itself instead of what it points to. The mask 07777 drops the file type
// but keeps setuid, setgid and sticky, so a result equal to 0700 also shows that none of those
// three is set.
mode_t modeOf(const fs::path &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The order is whatever the directory iteration yields, so use the result for counts, for
// emptiness, or against another reading of an unchanged folder. The iterator throws if `folder`
// does not exist.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

// A session on the test sshd and a workspace in a temporary folder, already made as the application makes it.
class RemoteEditSftpTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        test::SftpServerTest::SetUp();
        // A skip or a failure in the base SetUp only returns from that function, so it has to be
        // asked for here before going on.
        if (IsSkipped() || HasFailure())
            return;
        // The workspace root has to exist before `refusal` can list it. Setting the permissions
        // outright gives 0700 whatever the umask left.
        fs::create_directory(workspace.root);
        fs::permissions(workspace.root, fs::perms::owner_all);
    }

    // What `start` threw for `path` on `service`, checking that the workspace is left as it was.
    std::optional<StartError> refusal(FileService &service, const std::string &path)
    {
        // Names are taken before and after the attempt, so a session folder or a temporary file
        // left by the failed start shows up as a difference.
        const auto before = namesIn(workspace.root);
        auto error =
            test::caught<StartError>([&] { workspace.start(Uuid::random(), path, service, local, {}); });
        EXPECT_EQ(namesIn(workspace.root), before);
        return error;
    }

    // Checks a started session against the server file with sha256sum, stat and jq.
    void expectFetched(const RemoteEditSession &session, const std::string &serverPath)
    {
        const std::string folder = workspace.folderOf(session.id);
        // The test sshd serves this machine's own files, so the tools can read `serverPath`
        // directly and give a digest that owes nothing to the code under test.
        EXPECT_EQ(test::toolDigest("sha256", session.workingPath), test::toolDigest("sha256", serverPath));
        EXPECT_EQ(session.syncedDigest, test::toolDigest("sha256", serverPath));
        EXPECT_EQ(modeOf(folder), 0700u);
        // 0111 covers the execute bits of owner, group and others: the copy must not be runnable
        // by anyone.
        EXPECT_EQ(modeOf(session.workingPath) & 0111, 0u);
        EXPECT_EQ(namesIn(folder).size(), 2u) << "only the copy and its record";
        // jq sorts the keys and joins them into one line, so the record must hold exactly these
        // seven: an extra field fails the check as surely as a lost one.
        const auto keys =
            test::runCommand({"jq", "-r", "keys_unsorted | sort | join(\" \")", folder + "/session.json"});
        EXPECT_EQ(keys.exitCode, 0);
        EXPECT_EQ(keys.standardOutput,
                  "id openedAt profileID remoteBaseline remotePath syncedDigest workingPath\n");
        const auto id = test::runCommand({"jq", "-r", ".id", folder + "/session.json"});
        EXPECT_EQ(id.standardOutput, fs::path(folder).filename().string() + "\n");
        // Rounding down to seconds changes nothing only if the time already has no fraction.
        EXPECT_EQ(session.openedAt, std::chrono::floor<std::chrono::seconds>(session.openedAt));
        EXPECT_FALSE(session.remoteBaseline.checksum);
        // This compares the whole list, so the session must be the only one in the workspace when
        // this helper is called.
        EXPECT_EQ(workspace.loadSessions(), std::vector{session});
    }

    // Members are built in this order, and the workspace's root is taken from `temp`, so `temp`
    // has to stay first.
    test::TempFolder temp;
    RemoteEditWorkspace workspace{(temp.path() / "RemoteEdits").string(), 1'048'576};
    LocalFileService local;
};

TEST_F(RemoteEditSftpTest, startFetchesTheServerFileIntoAPrivateFolder)
{
    // 1'048'576 bytes is exactly the fixture's limit, so the file is as large as the workspace
    // accepts.
    const std::string path = folder->makeFile("page.html", test::randomBytes(1'048'576, 3));
    const Uuid profile = Uuid::random();
    const RemoteEditSession edit = workspace.start(profile, path, *session, local, {});
    EXPECT_EQ(edit.profileID, profile);
    EXPECT_EQ(edit.remotePath, path);
    EXPECT_EQ(edit.workingPath, workspace.folderOf(edit.id) + "/page.html");
    EXPECT_EQ(edit.remoteBaseline.size, 1'048'576);
    EXPECT_EQ(edit.remoteBaseline.modifiedAt, session->stat(path, {}).modifiedAt);
    expectFetched(edit, path);
    EXPECT_FALSE(RemoteEditWorkspace::hasLocalChanges(edit, local, {}));

    // Discarding takes away the session's folder but not the root, which is still listed here.
    workspace.discard(edit.id);
    EXPECT_TRUE(namesIn(workspace.root).empty());
}

TEST_F(RemoteEditSftpTest, refusesBeforeCreatingAnything)
{
    // One byte more than the limit of 1'048'576.
    const std::string tooLarge = folder->makeFile("big.bin", std::string(1'048'577, 'x'));
    const std::string subfolder = folder->makeFolder("sub");
    const std::string link = *folder / "link";
    // The link leads to the file that is too large. If start followed links, it would answer
    // tooLarge; notAFile shows that the link itself was judged.
    fs::create_symlink(tooLarge, link);
    const std::string lineFeed = folder->makeFile("two\nlines", "x");
    const std::string backslash = folder->makeFile("back\\slash", "x");

    EXPECT_EQ(refusal(*session, tooLarge), StartError::tooLarge(1'048'577, 1'048'576));
    EXPECT_EQ(refusal(*session, subfolder), StartError::of(StartError::Kind::notAFile));
    EXPECT_EQ(refusal(*session, link), StartError::of(StartError::Kind::notAFile));
    EXPECT_EQ(refusal(*session, lineFeed), StartError::of(StartError::Kind::unsafeName));
    EXPECT_EQ(refusal(*session, backslash), StartError::of(StartError::Kind::unsafeName));

    test::HookedFileService sizeless(session);
    // `lineFeed` has an unsafe name as well, so getting sizeUnknown here also pins the order: the
    // size is looked at before the name.
    sizeless.statShows = [](RemoteEntry &entry) { entry.size.reset(); };
    EXPECT_EQ(refusal(sizeless, lineFeed), StartError::of(StartError::Kind::sizeUnknown));

    // The replacement check comes first, whatever is at the path.
    test::HookedFileService noReplace(session);
    noReplace.capabilitiesShown = Capabilities{{{Capability::atomicReplace, Support::unknown}}};
    // Each of these paths would fail for a reason of its own, such as size, kind or absence, so
    // cannotReplace for all three shows that the capability is judged first.
    for (const std::string &path : {tooLarge, subfolder, *folder / "missing"})
        EXPECT_EQ(refusal(noReplace, path), StartError::of(StartError::Kind::cannotReplace)) << path;
    // No recorded call means the refusal came without asking the server about the path.
    EXPECT_TRUE(noReplace.calls.all().empty());
    // A supported safeReplace is enough by itself, even while atomicReplace stays unknown.
    noReplace.capabilitiesShown = Capabilities{
        {{Capability::atomicReplace, Support::unknown}, {Capability::safeReplace, Support::supported}}};
    const std::string accepted = folder->makeFile("ok", "x");
    expectFetched(workspace.start(Uuid::random(), accepted, noReplace, local, {}), accepted);
}

TEST_F(RemoteEditSftpTest, aFileOfExactlyTheLimitIsTaken)
{
    const std::string path = folder->makeFile("limit.bin", test::randomBytes(1'048'576, 4));
    expectFetched(workspace.start(Uuid::random(), path, *session, local, {}), path);
}

struct ChangeDuringRead {
    const char *name;
    // Replaces the workspace's `maximumBytes` for this row.
    std::int64_t limit;
    std::function<void(const std::string &)> change; // run on the server's file after the first chunk
    std::function<bool(const StartError &)> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const ChangeDuringRead &row, std::ostream *out)
{
    *out << row.name;
}

class RemoteEditChangingFileTest : public RemoteEditSftpTest,
                                   public testing::WithParamInterface<ChangeDuringRead> {};

// The server file is cut short, grown, or grown past the limit while it is read: nothing is left behind.
TEST_P(RemoteEditChangingFileTest, leavesNothingWhenTheCountDiffers)
{
    // The file must take more than one read, so that a change after the first one lands in the
    // middle of the transfer.
    const std::string path = folder->makeFile("moving.bin", test::randomBytes(8'000'000, 5));
    // The fixture's limit of 1'048'576 would refuse this file before any read, so the row's limit
    // has to be set first.
    workspace.maximumBytes = GetParam().limit;
    test::HookedFileService changing(session);
    // The hook runs after every call; the flag lets the change happen after the first read only.
    bool changed = false;
    changing.after = [&](std::string_view call, const std::string &) {
        if (call == "read" && !changed) {
            changed = true;
            GetParam().change(path);
        }
    };
    const auto error = refusal(changing, path);
    ASSERT_TRUE(error);
    EXPECT_TRUE(GetParam().expected(*error))
        << "kind " << int(error->kind) << ", counted " << error->bytes << error->got;
}

// With a limit of 16'000'000 the first two rows can only fail on the count. The third sets the
// limit to the file's starting size: 8'000'000 is still accepted at the start, and the growth to
// 9'000'000 is then caught while reading.
INSTANTIATE_TEST_SUITE_P(
    Changes, RemoteEditChangingFileTest,
    testing::Values(ChangeDuringRead{"truncated", 16'000'000,
                                     [](const std::string &path) { fs::resize_file(path, 300'000); },
                                     [](const StartError &e) {
                                         // `expected` is the size seen before the read. `got` is
                                         // only bounded, since it depends on how much had been
                                         // read before the cut.
                                         return e.kind == StartError::Kind::incomplete &&
                                                e.expected == 8'000'000 && e.got < 8'000'000;
                                     }},
                    ChangeDuringRead{"grown", 16'000'000,
                                     [](const std::string &path) { fs::resize_file(path, 8'000'100); },
                                     [](const StartError &e) {
                                         return e.kind == StartError::Kind::incomplete &&
                                                e.expected == 8'000'000 && e.got > 8'000'000;
                                     }},
                    ChangeDuringRead{"grownPastTheLimit", 8'000'000,
                                     [](const std::string &path) { fs::resize_file(path, 9'000'000); },
                                     [](const StartError &e) {
                                         return e.kind == StartError::Kind::tooLarge && e.bytes > 8'000'000 &&
                                                e.limit == 8'000'000;
                                     }}),
    [](const auto &info) { return std::string(info.param.name); });

class RemoteEditScpTest : public test::SCPServerTest {};

TEST_F(RemoteEditScpTest, startFetchesOverScp)
{
    const test::TempFolder temp;
    // The root is not made beforehand here, unlike in the SFTP fixture, so the 0700 checked below
    // is what start itself gave it.
    const RemoteEditWorkspace workspace{(temp.path() / "RemoteEdits").string()};
    LocalFileService local;
    writeFile(path("notes.txt"), test::randomBytes(600'000, 6));
    const RemoteEditSession edit = workspace.start(Uuid::random(), path("notes.txt"), *session_, local, {});
    EXPECT_EQ(test::toolDigest("sha256", edit.workingPath), test::toolDigest("sha256", path("notes.txt")));
    EXPECT_EQ(edit.syncedDigest, test::toolDigest("sha256", path("notes.txt")));
    EXPECT_EQ(modeOf(workspace.root), 0700u);
    EXPECT_EQ(workspace.loadSessions(), std::vector{edit});
}

} // namespace
} // namespace corvane
