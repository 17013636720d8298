// The executor between the local disk and the test sshd, in every direction (two sessions for server to
// server): files arrive byte for byte (sha256sum), with the source's modification time as far as SFTP
// carries it (whole seconds), never a wider mode and with the source's execute bits; a server's partial
// file is moved into place by a rename, or over an existing file by the session's replace; intents name the
// server they were made on; and changes made on the server while a copy runs stop it for the user.

#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Execution/ExecutorTestSupport.h"
#include "tests/TransferCore/Execution/LongNames.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace corvane::test {
namespace {

using testing::HasSubstr;

enum class Side { local, server };

struct Direction {
    const char *name;
    Side from;
    Side to;

    friend void PrintTo(const Direction &direction, std::ostream *out) { *out << direction.name; }
};

class ServerExecutorSftpTest : public SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        store->inner().saveJob(job);
        otherSession = openSftpSession(server, server.port);
    }

    Location serverLocation() const
    {
        return Location::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp});
    }

    // A folder for each side: the local one in a temporary folder, the server's in the scratch folder.
    std::string folderOn(Side side) const
    {
        return side == Side::local ? local.path().string() : folder->path();
    }

    // A file of `content` on `side` with `mode` and a modification time with a fraction of a second.
    std::string makeSource(Side side, const std::string &name, const std::string &content, mode_t mode)
    {
        const std::string path = folderOn(side) + "/" + name;
        writeFile(path, content);
        if (side == Side::server)
            folder->giveToAccount(path);
        ::chmod(path.c_str(), mode);
        setModified(path, 1'700'000'000, 750'000'000);
        return path;
    }

    TransferItem newItem(const std::string &sourcePath, const std::string &targetPath)
    {
        TransferItem item;
        item.id = Uuid::random();
        item.jobID = job.id;
        item.sourcePath = sourcePath;
        item.targetPath = targetPath;
        store->inner().saveItems(std::span(&item, 1));
        return item;
    }

    // An executor from `from` to `to`; two server sides are two sessions on the sshd.
    TransferExecutor executor(Side from, Side to)
    {
        const auto serviceOf = [&](Side side, const std::shared_ptr<FileService> &serverSession) {
            return side == Side::local ? std::shared_ptr<FileService>(std::make_shared<LocalFileService>())
                                       : serverSession;
        };
        const auto locationOf = [&](Side side) {
            return side == Side::local ? Location::thisMachine() : serverLocation();
        };
        sourceService = std::make_shared<HookedFileService>(serviceOf(from, session));
        destinationService = std::make_shared<HookedFileService>(serviceOf(to, otherSession));
        return TransferExecutor::overServices(sourceService, destinationService,
                                              {locationOf(from), locationOf(to)}, store, sink);
    }

    TransferOutcome run(Side from, Side to, const TransferItem &item,
                        ConflictPolicy policy = ConflictPolicy::ask,
                        TransferOperation operation = TransferOperation::copy)
    {
        return executor(from, to).execute(
            item, policy, operation,
            to == Side::server ? TransferDirection::upload : TransferDirection::download, {});
    }

    std::int64_t modifiedSeconds(const std::string &path) const
    {
        return modifiedNanoseconds(path) / 1'000'000'000;
    }

    // Uploads until the first checkpoint and stops there; the item as stored afterwards.
    TransferItem uploadStoppedAtItsFirstCheckpoint(const std::string &sourcePath,
                                                   const std::string &targetPath)
    {
        TransferItem item = newItem(sourcePath, targetPath);
        std::stop_source stop;
        sink->onEvent = [&](const TransferEvent &event) {
            if (std::holds_alternative<transferevent::Progress>(event))
                stop.request_stop();
        };
        EXPECT_EQ(executor(Side::local, Side::server)
                      .execute(item, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload,
                               stop.get_token()),
                  TransferOutcome::cancelled());
        for (const TransferItem &stored : store->inner().loadItems(job.id))
            item = stored;
        sink = std::make_shared<RecordingSink>(TransferState::cancelled);
        return item;
    }

    TempFolder local;
    std::filesystem::path database = local / "corvane.sqlite";
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(database);
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<SFTPSession> otherSession;
    std::shared_ptr<HookedFileService> sourceService;
    std::shared_ptr<HookedFileService> destinationService;
    TransferJob job{Uuid::random(),
                    Place::thisMachine(),
                    Place::onServer(Endpoint{"localhost", 22, TransferProtocol::sftp}, std::nullopt),
                    {},
                    "/",
                    TransferOperation::copy,
                    ConflictPolicy::ask,
                    TransferState::queued,
                    currentDate()};
};

class ServerExecutorSftpDirectionTest : public ServerExecutorSftpTest,
                                        public testing::WithParamInterface<Direction> {};

TEST_P(ServerExecutorSftpDirectionTest, CopyArrivesByteIdenticalWithTheSourcesTimeAndNoWiderMode)
{
    const Direction &direction = GetParam();
    const std::string content = patternBytes(9 * 1024 * 1024 + 4321, 11); // one checkpoint and a remainder
    const std::string sourcePath = makeSource(direction.from, "photo.raw", content, 0600);
    const std::string targetPath = folderOn(direction.to) + "/photo copy.raw";
    const TransferItem item = newItem(sourcePath, targetPath);

    EXPECT_EQ(run(direction.from, direction.to, item),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(targetPath), sha256sum(sourcePath));
    EXPECT_EQ(modifiedSeconds(targetPath), 1'700'000'000);
    if (direction.from == Side::local && direction.to == Side::local) {
        EXPECT_EQ(modifiedNanoseconds(targetPath), modifiedNanoseconds(sourcePath));
    }
    EXPECT_EQ(modeOf(targetPath), 0600u);
    EXPECT_FALSE(std::filesystem::exists(targetPath + ".corvane-part-" + item.id.toString()));
    // One checkpoint, once 8 MiB are written (a server's reads may be shorter than a chunk, so later).
    EXPECT_EQ(store->calls.startingWith("updateItemProgress transferring").size(), 1u);
    const std::string location = direction.to == Side::server
                                     ? R"("location":{"server":{"host":")" + server.host
                                     : R"("location":{"thisMachine":{}})";
    EXPECT_THAT(sqliteCli(database, "SELECT mutation FROM intents"), HasSubstr(location));
}

// A new file takes the source's execute bits for whoever may read it: a script stays a script.
TEST_P(ServerExecutorSftpDirectionTest, ExecutableSourceArrivesExecutable)
{
    const Direction &direction = GetParam();
    for (const mode_t mode : {0744, 0750}) {
        SCOPED_TRACE(mode);
        const std::string name = "script " + std::to_string(mode) + ".sh";
        const std::string sourcePath = makeSource(direction.from, name, "#!/bin/sh\necho hi\n", mode);
        const std::string targetPath = folderOn(direction.to) + "/copied " + name;
        const TransferItem item = newItem(sourcePath, targetPath);
        sink = std::make_shared<RecordingSink>();

        EXPECT_EQ(run(direction.from, direction.to, item),
                  TransferOutcome::completed(VerificationLevel::sizeChecked));

        EXPECT_EQ(modeOf(targetPath), mode);
    }
}

// Every name up to the 255 bytes a folder takes arrives, in one to four bytes a character, and replaces the
// file of its name a second time (on a server by moving the old file aside under a name that must fit too),
// leaving nothing but the file behind.
TEST_P(ServerExecutorSftpDirectionTest, EveryNameUpTo255BytesArrivesAndReplaces)
{
    const Direction &direction = GetParam();
    const std::string targets = folderOn(direction.to) + "/in";
    std::filesystem::create_directory(targets);
    if (direction.to == Side::server)
        folder->giveToAccount(targets);
    for (const LongName &name : longNames()) {
        SCOPED_TRACE(name.label);
        const std::string sourcePath = makeSource(direction.from, name.name, patternBytes(70000, 3), 0644);
        const std::string targetPath = targets + "/" + name.name;
        for (const ConflictPolicy policy : {ConflictPolicy::ask, ConflictPolicy::replace}) {
            const TransferItem item = newItem(sourcePath, targetPath);
            sink = std::make_shared<RecordingSink>();
            EXPECT_EQ(run(direction.from, direction.to, item, policy),
                      TransferOutcome::completed(VerificationLevel::sizeChecked));
        }
        EXPECT_EQ(sha256sum(targetPath), sha256sum(sourcePath));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(targets), {}),
              static_cast<std::ptrdiff_t>(longNames().size()))
        << "no partial or moved-aside file is left";
}

INSTANTIATE_TEST_SUITE_P(Directions, ServerExecutorSftpDirectionTest,
                         testing::Values(Direction{"localToLocal", Side::local, Side::local},
                                         Direction{"localToServer", Side::local, Side::server},
                                         Direction{"serverToLocal", Side::server, Side::local},
                                         Direction{"serverToServer", Side::server, Side::server}),
                         [](const auto &info) { return std::string(info.param.name); });

// A small file under a new name costs the server a look at the target before the data, the writer (whose
// open learns the new file's mode, and whose finish sets the date, looks at the target again, since a server
// may replace a taken name on rename, and looks at the closed file) and the rename: no stat of the partial
// file, no date set afterwards.
TEST_F(ServerExecutorSftpTest, ANewFileUploadedAsksTheServerOnlyWhatTheWriterCannot)
{
    const std::string sourcePath = makeSource(Side::local, "notes.txt", patternBytes(4096, 5), 0644);
    const std::string targetPath = folder->path() + "/notes.txt";
    const TransferItem item = newItem(sourcePath, targetPath);
    TransferExecutor uploader = executor(Side::local, Side::server);
    const std::string partial = uploader.partialPath(item);

    EXPECT_EQ(
        uploader.execute(item, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload, {}),
        TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_EQ(destinationService->calls.all(),
              (std::vector<std::string>{"stat " + targetPath, "openWriterWithSize " + partial + " @0",
                                        "write " + partial, "finish " + partial, "rename " + partial,
                                        // the test's wrapper offers it, and does nothing for a server
                                        "makeNameDurable " + targetPath}));
    EXPECT_EQ(contentOf(targetPath), patternBytes(4096, 5));
    EXPECT_EQ(modifiedSeconds(targetPath), 1'700'000'000);
    EXPECT_EQ(modeOf(targetPath), 0644u);
}

// A small file downloaded costs the server the source's stat, the open, the reads and the close, which
// carries the look at the source that verification asks for: no second stat.
TEST_F(ServerExecutorSftpTest, AFileDownloadedIsLookedAtAgainOnlyWithItsClose)
{
    const std::string sourcePath = makeSource(Side::server, "notes.txt", patternBytes(4096, 5), 0644);
    const std::string targetPath = folderOn(Side::local) + "/notes.txt";

    EXPECT_EQ(run(Side::server, Side::local, newItem(sourcePath, targetPath), ConflictPolicy::ask),
              TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_EQ(sourceService->calls.all(),
              (std::vector<std::string>{"stat " + sourcePath, "openReader " + sourcePath + " @0",
                                        "read " + sourcePath, "read " + sourcePath}));
    EXPECT_EQ(contentOf(targetPath), patternBytes(4096, 5));
}

// The server's requests for one small file, with and without what the job's listing showed (the source's
// attributes and, for an upload into a folder the job listed, no file of that name): a listed upload leaves
// out the target's look before the data, a listed download the source's stat.
struct ListedRequestsRow {
    const char *name;
    Side from;
    Side to;
    bool listed;
    // The requests made of the server's side, from the source's path, the target's and the partial file's.
    std::function<std::vector<std::string>(const std::string &, const std::string &, const std::string &)>
        requests;

    friend void PrintTo(const ListedRequestsRow &row, std::ostream *out) { *out << row.name; }
};

class ServerExecutorSftpListedTest : public ServerExecutorSftpTest,
                                     public testing::WithParamInterface<ListedRequestsRow> {};

TEST_P(ServerExecutorSftpListedTest, RequestsPerFile)
{
    const ListedRequestsRow &row = GetParam();
    const std::string sourcePath = makeSource(row.from, "notes.txt", patternBytes(4096, 5), 0644);
    const std::string targetPath = folderOn(row.to) + "/copied notes.txt";
    TransferItem item = newItem(sourcePath, targetPath);
    if (row.listed) {
        const std::shared_ptr<FileService> lister =
            row.from == Side::local ? std::shared_ptr<FileService>(std::make_shared<LocalFileService>())
                                    : session;
        item.listed = ListedAttributes::of(lister->stat(sourcePath, {}));
        item.listed->target = ListedAttributes::Target::absent;
    }
    TransferExecutor copier = executor(row.from, row.to);
    const std::string partial = copier.partialPath(item);

    EXPECT_EQ(copier.execute(item, ConflictPolicy::ask, TransferOperation::copy,
                             row.to == Side::server ? TransferDirection::upload : TransferDirection::download,
                             {}),
              TransferOutcome::completed(VerificationLevel::sizeChecked));
    const HookedFileService &serverSide = row.to == Side::server ? *destinationService : *sourceService;
    EXPECT_EQ(serverSide.calls.all(), row.requests(sourcePath, targetPath, partial));
    EXPECT_EQ(contentOf(targetPath), patternBytes(4096, 5));
    EXPECT_EQ(modeOf(targetPath), 0644u);
}

std::vector<std::string> uploadRequests(const std::string &, const std::string &target,
                                        const std::string &partial)
{
    return {"openWriterWithSize " + partial + " @0", "write " + partial,
            "finish " + partial, // which also looks at the target
            "rename " + partial, "makeNameDurable " + target};
}

std::vector<std::string> downloadRequests(const std::string &source, const std::string &, const std::string &)
{
    return {"openReader " + source + " @0", "read " + source, "read " + source};
}

INSTANTIATE_TEST_SUITE_P(
    Routes, ServerExecutorSftpListedTest,
    testing::Values(ListedRequestsRow{"uploadLookedAt", Side::local, Side::server, false,
                                      [](const std::string &source, const std::string &target,
                                         const std::string &partial) {
                                          std::vector<std::string> requests =
                                              uploadRequests(source, target, partial);
                                          requests.insert(requests.begin(), "stat " + target);
                                          return requests;
                                      }},
                    ListedRequestsRow{"uploadListed", Side::local, Side::server, true, uploadRequests},
                    ListedRequestsRow{
                        "downloadLookedAt", Side::server, Side::local, false,
                        [](const std::string &source, const std::string &target, const std::string &partial) {
                            std::vector<std::string> requests = downloadRequests(source, target, partial);
                            requests.insert(requests.begin(), "stat " + source);
                            return requests;
                        }},
                    ListedRequestsRow{"downloadListed", Side::server, Side::local, true, downloadRequests}),
    [](const auto &info) { return std::string(info.param.name); });

// A run of several small files uploaded to the sshd, their steps side by side on the connection, after one
// of them changed since the listing: that file ends as it would alone, and the others arrive.
struct SeveralUploadsRow {
    const char *name;
    std::function<void(const std::string &source, const std::string &target)>
        change;                    // to file "1", after the listing
    TransferOutcome::Kind outcome; // file "1"'s
    const char *targetAfter;       // what file "1"'s target holds afterwards, or null when nothing is there

    friend void PrintTo(const SeveralUploadsRow &row, std::ostream *out) { *out << row.name; }
};

class ServerExecutorSftpSeveralTest : public ServerExecutorSftpTest,
                                      public testing::WithParamInterface<SeveralUploadsRow> {};

TEST_P(ServerExecutorSftpSeveralTest, EndsTheChangedFileAloneAndTheOthersArrive)
{
    const SeveralUploadsRow &row = GetParam();
    std::vector<TransferExecutor::SeveralItem> items;
    for (int index = 0; index < 12; ++index) {
        const std::string name = std::to_string(index);
        const std::string sourcePath =
            makeSource(Side::local, name, patternBytes(4096, static_cast<unsigned>(index)), 0644);
        TransferItem item = newItem(sourcePath, folderOn(Side::server) + "/" + name);
        item.listed = ListedAttributes::of(LocalFileService().stat(sourcePath, {}));
        item.listed->target = ListedAttributes::Target::absent;
        items.push_back({item, ConflictPolicy::ask});
    }
    row.change(items[1].item.sourcePath, items[1].item.targetPath);
    if (std::filesystem::exists(items[1].item.targetPath))
        folder->giveToAccount(items[1].item.targetPath);

    const std::vector<TransferOutcome> outcomes =
        executor(Side::local, Side::server)
            .executeSeveral(items, TransferOperation::copy, TransferDirection::upload, {});

    ASSERT_EQ(outcomes.size(), items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index == 1)
            continue;
        EXPECT_EQ(outcomes[index], TransferOutcome::completed(VerificationLevel::sizeChecked)) << index;
        EXPECT_EQ(contentOf(items[index].item.targetPath), patternBytes(4096, static_cast<unsigned>(index)))
            << index;
    }
    EXPECT_EQ(outcomes[1].kind, row.outcome);
    EXPECT_EQ(std::filesystem::exists(items[1].item.targetPath), row.targetAfter != nullptr);
    if (row.targetAfter) {
        EXPECT_EQ(contentOf(items[1].item.targetPath), row.targetAfter);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder->path()), {}),
              static_cast<std::ptrdiff_t>(items.size() - (row.targetAfter ? 0 : 1)))
        << "no partial file is left";
    EXPECT_TRUE(store->inner().openIntents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ServerExecutorSftpSeveralTest,
    testing::Values(SeveralUploadsRow{"theSourceWentAway",
                                      [](const std::string &source, const std::string &) {
                                          std::filesystem::remove(source);
                                      },
                                      TransferOutcome::Kind::failed, nullptr},
                    SeveralUploadsRow{"aFileAppearedAtTheTarget",
                                      [](const std::string &, const std::string &target) {
                                          writeFile(target, "someone's");
                                      },
                                      TransferOutcome::Kind::conflict, "someone's"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerExecutorSftpTest, ReplacingAFileOnTheServerKeepsItsModeAndLeavesNothingAside)
{
    const std::string sourcePath = makeSource(Side::local, "index.html", "<h1>new</h1>", 0600);
    const std::string targetPath = folder->makeFile("index.html", "<h1>old</h1>");
    ::chmod(targetPath.c_str(), 0644);

    EXPECT_EQ(run(Side::local, Side::server, newItem(sourcePath, targetPath), ConflictPolicy::replace),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(contentOf(targetPath), "<h1>new</h1>");
    EXPECT_EQ(modeOf(targetPath), 0644u) << "a replaced file keeps its mode";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder->path()), {}), 1)
        << "no partial file and no moved-aside file is left";
}

TEST_F(ServerExecutorSftpTest, MoveFromTheServerRemovesTheServersFileUnderAServerIntent)
{
    const std::string sourcePath = makeSource(Side::server, "report.pdf", "the report", 0644);
    const std::string targetPath = folderOn(Side::local) + "/report.pdf";

    EXPECT_EQ(run(Side::server, Side::local, newItem(sourcePath, targetPath), ConflictPolicy::ask,
                  TransferOperation::move),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_FALSE(std::filesystem::exists(sourcePath));
    EXPECT_EQ(readFile(targetPath), "the report");
    EXPECT_EQ(sqliteCli(database,
                        "SELECT mutation || ' ' || state FROM intents WHERE mutation LIKE '{\"delete\"%'"),
              R"({"delete":{"path":")" + sourcePath + R"("},"location":{"server":{"host":")" + server.host +
                  R"(","port":)" + std::to_string(server.port) +
                  R"(,"transferProtocol":"sftp"}}} confirmed)");
}

TEST_F(ServerExecutorSftpTest, TargetAppearingOnTheServerDuringAnUploadIsNotReplaced)
{
    const std::string sourcePath = makeSource(Side::local, "data.bin", patternBytes(3 * 1024 * 1024), 0644);
    const std::string targetPath = folder->path() + "/data.bin";
    const TransferItem item = newItem(sourcePath, targetPath);
    TransferExecutor uploader = executor(Side::local, Side::server);
    sourceService->after = [&, reads = 0](std::string_view call, const std::string &) mutable {
        if (call == "read" && ++reads == 1)
            folder->makeFile("data.bin", "written by another client");
    };

    EXPECT_EQ(
        uploader.execute(item, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload, {}),
        TransferOutcome::needsAttention(targetPath +
                                        " changed while the file was transferred, so nothing was replaced; "
                                        "the transferred copy is kept at " +
                                        uploader.partialPath(item)));
    EXPECT_EQ(contentOf(targetPath), "written by another client");
    EXPECT_EQ(std::filesystem::file_size(uploader.partialPath(item)), 3u * 1024 * 1024);
    EXPECT_TRUE(destinationService->calls.startingWith("rename").empty())
        << "found before the rename, which on some servers would replace it";
}

TEST_F(ServerExecutorSftpTest, ServerSourceChangedDuringADownloadStopsForTheUser)
{
    const std::string sourcePath = makeSource(Side::server, "log.txt", patternBytes(3 * 1024 * 1024), 0644);
    const std::string targetPath = folderOn(Side::local) + "/log.txt";
    const TransferItem item = newItem(sourcePath, targetPath);
    TransferExecutor downloader = executor(Side::server, Side::local);
    sourceService->after = [&, reads = 0](std::string_view call, const std::string &) mutable {
        if (call == "read" && ++reads == 1)
            setModified(sourcePath, 1'700'000'100);
    };

    EXPECT_EQ(downloader.execute(item, ConflictPolicy::ask, TransferOperation::copy,
                                 TransferDirection::download, {}),
              TransferOutcome::needsAttention(sourcePath + " changed while it was copied, so " +
                                              downloader.partialPath(item) + " was not moved into place"));
    EXPECT_FALSE(std::filesystem::exists(targetPath));
}

// The partial file's prefix is checked (here by reading its last part back: the session may not run
// commands), so the upload continues where it was confirmed.
TEST_F(ServerExecutorSftpTest, StoppedUploadContinuesFromItsCheckedPrefixAndCompletes)
{
    const std::string content = patternBytes(20 * 1024 * 1024, 5);
    const std::string sourcePath = makeSource(Side::local, "archive.tar", content, 0644);
    const std::string targetPath = folder->path() + "/archive.tar";
    TransferItem item = uploadStoppedAtItsFirstCheckpoint(sourcePath, targetPath);
    EXPECT_EQ(item.verifiedOffset, 8 * 1024 * 1024);

    EXPECT_EQ(run(Side::local, Side::server, item),
              TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                testing::ElementsAre(HasSubstr(" @" + std::to_string(8 * 1024 * 1024))));
    EXPECT_EQ(sha256sum(targetPath), sha256sum(sourcePath));
}

// A stopped upload's partial file on the server is checked before the copy continues: by the server's own
// digest of the whole prefix only where the profile allows commands, else by reading the prefix's last part
// back over SFTP, with no command run on the server (counted in the server's log for the connection).
struct PrefixRow {
    const char *name;
    ServerCommands commands;
    bool changedNearTheCheckpoint;
    int commandsRun; // on the server, for the check
};

class ServerExecutorSftpPrefixTest : public ServerExecutorSftpTest,
                                     public testing::WithParamInterface<PrefixRow> {};

TEST_P(ServerExecutorSftpPrefixTest, StoppedUploadContinuesOnlyOverAnIntactPrefix)
{
    const std::int64_t checkpoint = 8 * 1024 * 1024;
    const std::string content = patternBytes(20 * 1024 * 1024, 7);
    const std::string sourcePath = makeSource(Side::local, "disk.img", content, 0644);
    const std::string targetPath = folder->path() + "/disk.img";
    TransferItem item = uploadStoppedAtItsFirstCheckpoint(sourcePath, targetPath);
    ASSERT_EQ(item.verifiedOffset, checkpoint);
    const std::string partial = executor(Side::local, Side::server).partialPath(item);
    if (GetParam().changedNearTheCheckpoint) {
        std::fstream file(partial, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(checkpoint - 100);
        file.put(static_cast<char>(~content[checkpoint - 100]));
    }

    const std::uintmax_t logStart = logSize(server.log);
    otherSession = openSftpSession(server, server.port, {}, GetParam().commands);
    const int port = SftpConnectionsMade::lastPort();
    EXPECT_EQ(run(Side::local, Side::server, item),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(targetPath), sha256sum(sourcePath));
    const std::int64_t continuedAt = GetParam().changedNearTheCheckpoint ? 0 : checkpoint;
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                testing::ElementsAre("openWriterWithSize " + partial + " @" + std::to_string(continuedAt)));
    std::vector<std::string> readBack;
    if (GetParam().commands == ServerCommands::notAllowed)
        readBack.push_back("openReader " + partial + " @" + std::to_string(checkpoint - 1048576));
    EXPECT_EQ(destinationService->calls.startingWith("openReader"), readBack)
        << "without commands only the last MiB below the checkpoint is read back";
    otherSession->close();
    EXPECT_EQ(commandsStartedOn(server.log, logStart, port), GetParam().commandsRun);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServerExecutorSftpPrefixTest,
    testing::Values(PrefixRow{"withoutCommandsIntact", ServerCommands::notAllowed, false, 0},
                    PrefixRow{"withoutCommandsChangedNearTheCheckpoint", ServerCommands::notAllowed, true, 0},
                    PrefixRow{"withCommandsIntact", ServerCommands::allowed, false, 1},
                    PrefixRow{"withCommandsChangedNearTheCheckpoint", ServerCommands::allowed, true, 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
