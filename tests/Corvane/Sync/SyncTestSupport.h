#pragma once

// What the synchronisation model's tests share: trees on this computer written with set times, a model over
// two panes, blocking forms of its operations, and runs carried out through a real queue model.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Sync/SyncModel.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvane::test {

namespace fs = std::filesystem;

constexpr int syncPatienceMs = 60'000;

// A moment a day ago, on a whole hour, the same for every file a test process writes: times set from it
// differ by whole minutes at least, so that they read alike from a listing that gives only minutes.
inline std::chrono::system_clock::time_point writtenMoment()
{
    static const auto moment =
        std::chrono::floor<std::chrono::hours>(std::chrono::system_clock::now() - std::chrono::hours(24));
    return moment;
}

// Writes `content` to `path` (making its folders), last modified `age` before writtenMoment(), so that two
// writes that should look alike do, and two that should not lie far apart.
inline void writeAged(const fs::path &path, const std::string &content, std::chrono::seconds age = {})
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(writtenMoment() - age));
}

// Writes as writeAged does under `root`, a folder of the test server's account, and gives every file and
// folder made below `root` to the account.
template <typename AccountFolder>
void writeOwned(const AccountFolder &folder, const fs::path &root, const std::string &relativePath,
                const std::string &content, std::chrono::seconds age = {})
{
    const fs::path path = root / relativePath;
    writeAged(path, content, age);
    for (fs::path made = path; made != root; made = made.parent_path())
        folder.giveToAccount(made.string());
}

// A file one folder deeper than a walk lists, below `root`; the deepest folder's path.
inline fs::path writeTooDeep(const fs::path &root, int maxDepth)
{
    fs::path deep = root;
    for (int level = 1; level <= maxDepth + 1; ++level)
        deep /= "d";
    writeAged(deep / "bottom.txt", "too deep");
    return deep;
}

inline std::string textOf(const fs::path &path)
{
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// Every file below `root` by relative path, with its SHA-256 as the sha256sum command prints it.
inline std::map<std::string, std::string> digests(const fs::path &root)
{
    std::map<std::string, std::string> found;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && !item.is_symlink())
            found[fs::relative(item.path(), root).generic_string()] = sha256(item.path());
    }
    return found;
}

template <typename T> T resultOf(const QFuture<T> &future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, syncPatienceMs));
    return future.resultCount() > 0 ? future.result() : T{};
}

inline bool scans(SyncModel &model)
{
    const QFuture<void> future = model.scan();
    return QTest::qWaitFor([&] { return future.isFinished(); }, syncPatienceMs) && !model.isWorking();
}

// The actions of a two-way plan by relative path, as text ("copy left", "remove right", "unchanged").
inline std::map<std::string, std::string> actions(const std::vector<TwoWaySync::Entry> &plan)
{
    static const char *const kinds[] = {"copy", "remove", "keep", "conflict", "adopt", "unchanged"};
    std::map<std::string, std::string> found;
    for (const TwoWaySync::Entry &entry : plan) {
        std::string text = kinds[static_cast<int>(entry.action.kind)];
        if (entry.action.kind == TwoWaySync::Action::Kind::copy ||
            entry.action.kind == TwoWaySync::Action::Kind::remove ||
            entry.action.kind == TwoWaySync::Action::Kind::keep)
            text += entry.action.side == TwoWaySync::Side::left ? " left" : " right";
        found[entry.relativePath] = text;
    }
    return found;
}

// A queue model over a real database, which carries out what a run hands over.
class SyncQueue {
public:
    explicit SyncQueue(std::shared_ptr<SQLiteStateStore> store)
        : model(std::make_unique<QueueModel>(std::move(store), &center, [] { return true; }))
    {}

    // Enqueues `leg` under `terms` and waits until its jobs have settled; their ids.
    std::vector<Uuid> carryOut(const SyncLeg &leg, JobTerms terms)
    {
        if (leg.isEmpty())
            return {};
        std::optional<std::vector<Uuid>> ids;
        model->jobs().enqueuePlan(leg.toQueuePlan(std::move(terms)),
                                  [&](std::vector<Uuid> made) { ids = std::move(made); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ids.has_value(); }, syncPatienceMs));
        bool settled = false;
        model->jobs().waitForJobs(ids.value_or(std::vector<Uuid>{}), model.get(), [&] { settled = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled; }, syncPatienceMs));
        return ids.value_or(std::vector<Uuid>{});
    }

    // The rows whose target is `path`.
    std::vector<QueueRow> rowsFor(const std::string &path) const
    {
        std::vector<QueueRow> rows;
        for (const QueueRow &row : model->rows()) {
            if (row.targetPath == path)
                rows.push_back(row);
        }
        return rows;
    }

    InteractionCenter center;
    std::unique_ptr<QueueModel> model;
};

// What SyncModel::run hands over, carried out through `queue`: the right side's leg under `toRight`, the left
// side's under `toLeft`, then the baseline recorded. `beforeQueueing` runs after the re-check, before
// anything is queued.
inline SyncModel::RunResult runBothWays(SyncModel &model, SyncQueue &queue, const JobTerms &toRight,
                                        const JobTerms &toLeft,
                                        const std::function<void()> &beforeQueueing = {})
{
    std::optional<SyncModel::Run> handed;
    const SyncModel::RunResult result =
        resultOf(model.run([&](SyncModel::Run run) { handed = std::move(run); }));
    if (!handed)
        return result;
    if (beforeQueueing)
        beforeQueueing();
    queue.carryOut(handed->toRight, toRight);
    queue.carryOut(handed->toLeft, toLeft);
    const QFuture<void> recorded = model.recordBaselines(handed->work);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorded.isFinished(); }, syncPatienceMs));
    return result;
}

// Terms of a route between two folders of this computer.
inline JobTerms localTerms(const std::string &destinationRoot)
{
    JobTerms terms;
    terms.source = QueueSide::thisMachine();
    terms.destination = QueueSide::thisMachine();
    terms.destinationRoot = destinationRoot;
    return terms;
}

} // namespace corvane::test
