// The process that the SFTP queue crash test kills. It downloads every file of a folder on the test sshd to a
// folder on this machine as one job of a queue whose runs all share one SFTP connection, so that several
// files are in flight on it at once, and is killed while that runs. With "plain" it starts the job; with
// "resume" it first recovers what an earlier run left in the database, as a launch does, and continues the
// stored job. Either way it leaves the marker file "started" once the job runs.
//
// Usage: QueueSftpCrashChild <database> <server folder> <to folder> <marker folder> plain|resume
// The test server's variables (CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519) say where to connect.

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Queue/QueueRecovery.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "tests/SFTPAdapter/SftpTestSession.h"
#include "tests/TransferCore/Queue/CrashChildStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace corvane {
namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr)
        throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

[[noreturn]] void run(const std::filesystem::path &database, const std::string &from,
                      const std::filesystem::path &to, const std::filesystem::path &markers, bool resume)
{
    test::SftpServer server{variable("CORVANE_TEST_SSH_HOST"),
                            std::stoll(variable("CORVANE_TEST_SSH_PORT")),
                            variable("CORVANE_TEST_SSH_USER"),
                            variable("CORVANE_TEST_SSH_KEY_ED25519"),
                            std::string(),
                            std::string()};
    const std::shared_ptr<FileService> connection = test::openSftpSession(server, server.port);
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    const TransferRoute route(Location::onServer(endpoint), Location::thisMachine());
    auto store = std::make_shared<SQLiteStateStore>(database);
    auto queue = TransferQueue::create(
        std::make_shared<TransferScheduler>(SchedulerLimits{4, 3, 2}),
        [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            return TransferExecutor::overServices(connection, std::make_shared<LocalFileService>(),
                                                  {route.source(), route.destination()},
                                                  std::move(queueStore), std::move(progress));
        },
        store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });

    // The server's folder is on this machine, where the job lists it.
    test::startAndWait(*queue, store, std::make_shared<LocalFileService>(),
                       resume ? test::ChildStart::resume : test::ChildStart::fresh, route, from, to, markers);
}

} // namespace
} // namespace corvane

int main(int argc, char **argv)
{
    const std::string mode = argc == 6 ? argv[5] : "";
    if (mode != "plain" && mode != "resume") {
        std::fprintf(stderr,
                     "usage: %s <database> <server folder> <to folder> <marker folder> plain|resume\n",
                     argv[0]);
        return 2;
    }
    corvane::run(argv[1], argv[2], argv[3], argv[4], mode == "resume");
}
