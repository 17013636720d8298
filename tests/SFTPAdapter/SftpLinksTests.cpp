// Symbolic links on the test sshd and on this computer, met the same way: a link to a file, to a folder, to
// its own folder, one that leads nowhere and one that leads to itself are each listed as a link, and the
// pane's look says what it leads to; a folder's plan leaves each out, and a copy of the link itself is
// skipped in the same words on both sides, with nothing written at the destination (no partial file) and
// nothing to retry. The server's links are made by the test on the file system the server sees.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Execution/SymbolicLinks.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/Listing/LinkTargets.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace corvane::test {
namespace {

// Runs three checks on ten links, the same five shapes on the server's side and on the local one.
// The fixture builds a holder folder with data.txt, releases/v2 and the link on the side the case
// names, and an empty elsewhere folder on the other side for the copy test. Both sides are built
// directly through this machine's file system, and serviceOn picks the service that then lists,
// plans or copies them. The base SetUp has to run first, because the session and the server's
// folder come from it.
enum class Side { local, server };

// The name serves twice, as the link's file name and as the test's suffix, so it must be unique
// and hold only letters, digits and underscores. The links to themselves work because their target
// repeats their name.
struct LinkCase {
    const char *name;
    Side side;
    const char *target; // as the link holds it, relative to the link's folder
    // Empty where following the link finds nothing: the target is missing, or the link loops.
    std::optional<RemoteEntry::Kind> leadsTo;

    // GoogleTest finds this by argument lookup and prints the case's name on a failure instead of
    // the struct's raw bytes.
    friend void PrintTo(const LinkCase &link, std::ostream *out) { *out << link.name; }
};

class SftpLinksTest : public SftpServerTest, public testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a fatal failure in the base returns only from the base's function, so this one
        // has to stop by itself before it uses the folder.
        if (IsSkipped() || HasFailure())
            return;
        store->inner().saveJob(job);
        // The folder that holds the link, on the link's side, and an empty one on the other.
        holder = sideFolder(GetParam().side, "holder");
        elsewhere = sideFolder(GetParam().side == Side::local ? Side::server : Side::local, "elsewhere");
        makeOn(GetParam().side, holder + "/data.txt", "data");
        std::filesystem::create_directories(holder + "/releases/v2");
        // create_directories makes both levels as the test's own user, so both are handed over by
        // name.
        giveAway(GetParam().side, holder + "/releases");
        giveAway(GetParam().side, holder + "/releases/v2");
        link = holder + "/" + GetParam().name;
        // The target is stored as written and not looked up, which is why "gone" and a link's own
        // name can be used here.
        std::filesystem::create_symlink(GetParam().target, link);
        giveAway(GetParam().side, link);
    }

    std::string sideFolder(Side side, const std::string &name)
    {
        const std::string path = (side == Side::local ? local.path().string() : folder->path()) + "/" + name;
        std::filesystem::create_directory(path);
        giveAway(side, path);
        return path;
    }
    void makeOn(Side side, const std::string &path, const std::string &content)
    {
        writeFile(path, content);
        giveAway(side, path);
    }
    void giveAway(Side side, const std::string &path)
    {
        if (side == Side::server)
            folder->giveToAccount(path);
    }
    std::shared_ptr<FileService> serviceOn(Side side)
    {
        // Both branches are spelled as the base pointer because the conditional needs one common
        // type. The local side gets a new service per call, the server side shares the fixture's
        // session.
        return side == Side::local ? std::shared_ptr<FileService>(std::make_shared<LocalFileService>())
                                   : std::shared_ptr<FileService>(session);
    }
    Location locationOf(Side side) const
    {
        return side == Side::local
                   ? Location::thisMachine()
                   : Location::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp});
    }

    // Stays declared ahead of store, whose initializer builds its database path from this folder.
    TempFolder local;
    std::string holder;
    std::string elsewhere;
    std::string link;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(local / "corvane.sqlite");
    TransferJob job{Uuid::random(),          Place::thisMachine(), Place::thisMachine(),  {},           "/",
                    TransferOperation::copy, ConflictPolicy::ask,  TransferState::queued, currentDate()};
};

TEST_P(SftpLinksTest, ListedAsALinkThatSaysWhereItLeads)
{
    const std::shared_ptr<FileService> service = serviceOn(GetParam().side);
    std::vector<RemoteEntry> entries = service->listDirectory(holder, {});
    const auto listed = std::ranges::find(entries, std::string(GetParam().name), &RemoteEntry::name);
    ASSERT_NE(listed, entries.end());
    EXPECT_EQ(listed->kind, RemoteEntry::Kind::symlink);
    EXPECT_EQ(service->stat(link, {}).kind, RemoteEntry::Kind::symlink);

    // Fills the entries in place, so listed still points at the link's entry and shows the new
    // value below.
    LinkTargets::fill(*service, holder, entries, {});
    EXPECT_EQ(listed->linkTarget, GetParam().leadsTo);
    // An empty leadsTo compares unequal to directory, so dangling and looping links are expected
    // not to lead to a folder.
    EXPECT_EQ(listed->leadsToFolder(), GetParam().leadsTo == RemoteEntry::Kind::directory);
    for (const RemoteEntry &entry : entries) {
        if (entry.kind != RemoteEntry::Kind::symlink) {
            EXPECT_EQ(entry.linkTarget, std::nullopt) << entry.name;
        }
    }
}

TEST_P(SftpLinksTest, FolderPlanLeavesTheLinkOutUnfollowed)
{
    const TransferPlan plan = TransferPlanner{serviceOn(GetParam().side), 64}.plan(holder);

    // The skipped entry carries the link's full path, while folders and files are relative to the
    // holder. A link followed to "." would bring the planner back to the holder itself.
    EXPECT_EQ(plan.skipped, (std::vector<SkippedEntry>{{link, SkippedEntry::Reason::symlink()}}));
    EXPECT_EQ(plan.directories, (std::vector<std::string>{"releases", "releases/v2"}));
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files.front().relativePath, "data.txt");
}

TEST_P(SftpLinksTest, CopyOfTheLinkIsSkippedInWordsWithNothingWritten)
{
    const Side from = GetParam().side;
    const Side to = from == Side::local ? Side::server : Side::local;
    for (const TransferOperation operation : {TransferOperation::copy, TransferOperation::move}) {
        SCOPED_TRACE(toString(operation));
        TransferItem item;
        // A new id per round keeps the move's item apart from the one the copy saved.
        item.id = Uuid::random();
        item.jobID = job.id;
        item.sourcePath = link;
        item.targetPath = elsewhere + "/" + GetParam().name;
        store->inner().saveItems(std::span(&item, 1));
        const TransferExecutor executor =
            TransferExecutor::overServices(serviceOn(from), serviceOn(to), {locationOf(from), locationOf(to)},
                                           store, std::make_shared<RecordingSink>());

        EXPECT_EQ(executor.execute(
                      item, ConflictPolicy::replace, operation,
                      to == Side::server ? TransferDirection::upload : TransferDirection::download, {}),
                  TransferOutcome::skipped(link + " is a symbolic link, so it is not copied"));
        // Checked in both rounds, so the move also starts from an empty folder.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "no partial file, no target";
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "a move leaves the link where it is";
    }
    EXPECT_EQ(linkNotCopiedText(link), link + " is a symbolic link, so it is not copied");
}

INSTANTIATE_TEST_SUITE_P(
    Links, SftpLinksTest,
    testing::Values(LinkCase{"serverToFile", Side::server, "data.txt", RemoteEntry::Kind::file},
                    LinkCase{"serverToFolder", Side::server, "releases/v2", RemoteEntry::Kind::directory},
                    LinkCase{"serverToItsOwnFolder", Side::server, ".", RemoteEntry::Kind::directory},
                    LinkCase{"serverDangling", Side::server, "gone", std::nullopt},
                    LinkCase{"serverToItself", Side::server, "serverToItself", std::nullopt},
                    LinkCase{"localToFile", Side::local, "data.txt", RemoteEntry::Kind::file},
                    LinkCase{"localToFolder", Side::local, "releases/v2", RemoteEntry::Kind::directory},
                    LinkCase{"localToItsOwnFolder", Side::local, ".", RemoteEntry::Kind::directory},
                    LinkCase{"localDangling", Side::local, "gone", std::nullopt},
                    LinkCase{"localToItself", Side::local, "localToItself", std::nullopt}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
