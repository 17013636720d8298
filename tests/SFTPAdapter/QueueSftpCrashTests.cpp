// A process downloading a folder from the test sshd through a queue, several files in flight on its one SFTP
// connection, is killed again and again at random moments; each next process recovers what the last one left,
// and a last launch finishes the job. Every file arrives whole and once, with nothing left open, those whose
// names take all 255 bytes a folder allows among them.

#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Execution/LongNames.h"
#include "tests/TransferCore/Queue/QueueCrashSupport.h"

#include <random>

namespace corvane::test {
namespace {

using ServerQueueSftpCrashTest = SftpServerTest;

TEST_F(ServerQueueSftpCrashTest, KilledAtRandomMomentsWithSeveralFilesInFlightEveryFileArrivesWholeAndOnce)
{
    const TempFolder local;
    const CrashFolders::Paths paths{folder->path(), local / "to", local / "markers",
                                    local / "corvane.sqlite"};
    std::filesystem::create_directory(paths.to);
    std::filesystem::create_directory(paths.markers);
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<std::string> names =
        makeSmallFiles(random, 200, [&](const std::string &name, const std::string &bytes) {
            folder->makeFile(name, bytes);
        });
    const std::string big = "big";
    folder->makeFile(big, patternBytes(9 << 20, 1000)); // past a checkpoint, so that it may be resumed
    names.insert(big);
    for (const LongName &name : longNames()) { // names of all 255 bytes, whose partial names are cut to fit
        if (name.name.size() == 255) {
            folder->makeFile(name.name, patternBytes(2 << 20, static_cast<unsigned>(names.size())));
            names.insert(name.name);
        }
    }

    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove(paths.markers / "started");
        KilledChild child(CORVANE_QUEUE_SFTP_CRASH_CHILD,
                          {paths.database.string(), paths.from.string(), paths.to.string(),
                           paths.markers.string(), round == 0 ? "plain" : "resume"});
        ASSERT_TRUE(waitUntil(
            [&] { return !child.running() || std::filesystem::exists(paths.markers / "started"); }));
        // The kill lands at a random point.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 300)(random)));
        ASSERT_TRUE(child.kill()) << "the child ended before it was killed";
    }

    const std::shared_ptr<FileService> connection = openSftpSession(server, server.port);
    const SideLocations locations{
        Location::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp}),
        Location::thisMachine()};
    recoverAndFinish(
        std::make_shared<SQLiteStateStore>(paths.database), paths, names,
        [&](const std::shared_ptr<StateStore> &store) {
            return TransferQueue::create(
                std::make_shared<TransferScheduler>(),
                [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                    return TransferExecutor::overServices(connection, std::make_shared<LocalFileService>(),
                                                          locations, std::move(queueStore),
                                                          std::move(progress));
                },
                store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked,
                [] { return true; });
        });
}

} // namespace
} // namespace corvane::test
