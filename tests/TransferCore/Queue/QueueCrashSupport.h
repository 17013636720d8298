#pragma once

// What the queue crash tests share: the child process they kill, its folders and database, and what the next
// launch does after the kill, checked file by file.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "TransferCore/Queue/QueueRecovery.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace corvane::test {

// A crash-test child, `program` started with `arguments`; killed with SIGKILL when the object goes.
class KilledChild {
public:
    KilledChild(const std::string &program, const std::vector<std::string> &arguments)
    {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("the crash-test child did not start");
    }
    ~KilledChild() { kill(); }

    // Kills the child at once and waits for it; true when SIGKILL ended it.
    bool kill()
    {
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// The crash-test child's folders and database, in a temporary folder of their own.
struct CrashFolders {
    struct Paths {
        std::filesystem::path from, to, markers, database;
    };
    CrashFolders()
    {
        for (const auto &made : {paths.from, paths.to, paths.markers})
            std::filesystem::create_directory(made);
    }
    TempFolder folder;
    Paths paths{folder / "from", folder / "to", folder / "markers", folder / "corvane.sqlite"};
};

// `count` files named "small-<index>" of 0 to 16 KiB, their sizes drawn from `random`, each made through
// `make`; returns their names.
inline std::set<std::string>
makeSmallFiles(std::mt19937 &random, unsigned count,
               const std::function<void(const std::string &name, const std::string &bytes)> &make)
{
    std::set<std::string> names;
    for (unsigned index = 0; index < count; ++index) {
        const std::string name = "small-" + std::to_string(index);
        make(name, patternBytes(std::uniform_int_distribution<std::size_t>(0, 16384)(random), index));
        names.insert(name);
    }
    return names;
}

// A queue on `store` as the next launch makes it.
using QueueMaker = std::function<std::unique_ptr<TransferQueue>(const std::shared_ptr<StateStore> &)>;

// What the next launch does after a kill: recovers the store, resumes every unfinished job to its end in a
// queue of `makeQueue`; then every one of `names` must have arrived whole and once in the `to` folder, the
// same as in the `from` folder (both on this machine), with nothing left open.
inline void recoverAndFinish(const std::shared_ptr<SQLiteStateStore> &store, const CrashFolders::Paths &paths,
                             const std::set<std::string> &names, const QueueMaker &makeQueue)
{
    auto disk = std::make_shared<LocalFileService>();
    const RecoveryReport report = QueueRecovery(store, disk).recover();
    EXPECT_TRUE(report.unresolvedIntents().empty());
    EXPECT_TRUE(store->openIntents().empty());
    auto queue = makeQueue(store);
    EventLog events(*queue);
    for (const TransferJob &job : report.jobs) { // none when the job was completed before the last kill
        queue->enqueue(job, store->loadItems(job.id)).get();
        queue->resumeJob(job.id);
        ASSERT_TRUE(events.waitForJob(job.id, TransferState::completed));
    }

    std::set<std::string> arrived;
    for (const auto &file : std::filesystem::directory_iterator(paths.to))
        arrived.insert(file.path().filename().string());
    EXPECT_EQ(arrived, names) << "nothing lost, nothing duplicated, no partial file left";
    for (const std::string &name : names)
        EXPECT_EQ(disk->checksum(paths.to / name, std::nullopt, {}),
                  disk->checksum(paths.from / name, std::nullopt, {}))
            << name;
    EXPECT_TRUE(store->openIntents().empty());
    EXPECT_TRUE(store->unresolvedIntents().empty());
    EXPECT_TRUE(store->loadJobs().empty()) << "the job is stored completed";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
    release(queue);
}

} // namespace corvane::test
