// The queue model on the GUI thread, with a list view attached (offscreen unless a display is given):
//
//   BM_QueueModelEvents     10,000 rows (one job stored in a real state store, read in by a full refresh),
//                           then progress and state events for every row, posted from another thread the way
//                           the queues' listeners post them, applied as fast as the GUI thread takes them.
//                           Counters: refresh_ms (the full refresh, store read included), updates_per_second,
//                           worst_stall_ms (the longest single event the GUI thread handled: an applied queue
//                           event, a repaint of the list, the refresh's rows).
//   BM_QueueEventRateLocal  the real queue of the model's local route moving the files of a folder
//   BM_QueueEventRateSftp   ... and of its route to the test sshd. Counters: events_per_second (what the
//                           queue emitted while the job ran), worst_stall_ms of the GUI thread meanwhile.
//
//   BM_QueueMemoryEngine/N  N small items enqueued as one job into a queue over a real state store (no view,
//                           no model): what the engine holds for them.
//   BM_QueueMemoryModel/N   the same through the model, whose rows are then read in by a full refresh, with
//                           a list view attached, and the job's first thousand items run through their
//                           events. Counters of both: baseline_MiB (resident once the program is warm, before
//                           the items), peak_MiB and growth_MiB (the peak above the baseline; the model's
//                           includes its queue's), held_MiB (resident above the baseline once the list of
//                           items handed to the queue is gone and freed memory is given back: what stays);
//                           the model's also enqueue_ms (from the call until its end, the rows its events
//                           brought in place and drawn) and refresh_ms (a full refresh after it, the store's
//                           pages read included: what the enqueue once needed besides to show its rows).
//                           Run each in a program of its own (--benchmark_filter), so that memory another run
//                           freed but kept does not hide growth.
//
// bench/queue-model-compare.sh runs the first three on 10,000 files of 4 KiB and gives the headroom: the
// model's updates per second over the queue's events per second.
//
//   CORVANE_BENCH_TREE          the folder whose files are moved (flat)
//   CORVANE_BENCH_LOCAL_TARGET  an empty local folder the local run fills (emptied again after the run)
//   CORVANE_BENCH_SFTP_TARGET   an empty folder on the test sshd the upload fills (emptied after the run;
//   with
//                               the test-server variables CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519)

#include "BenchSupport.h"
#include "GuiBenchSupport.h"
#include "SshBenchSupport.h"

#include "Corvane/Queue/QueueModel.h"
#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "TransferCore/StoredDate.h"

#include <QListView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int rowCount = 10'000;

// A model over a state store of its own, with a list view on its rows as a window would show them.
struct Rig {
    Rig()
        : store(std::make_shared<SQLiteStateStore>(folder.path() / "corvane.sqlite")),
          model(std::make_unique<QueueModel>(store, nullptr, [] { return true; }))
    {
        // One line per row, as a queue list shows them.
        view.setUniformItemSizes(true);
        view.setModel(model.get());
        view.resize(900, 600);
        view.show();
    }
    ~Rig()
    {
        view.setModel(nullptr);
        model.reset();
    }

    // Stores the items `items` gives of `job` in `queue` through the model and reads every queue's rows in
    // again; returns the seconds the refresh took.
    double enqueueAndRefresh(const TransferJob &job, StateStore::ItemChunks items, TransferQueue &queue)
    {
        std::optional<bool> stored;
        const Clock::time_point asked = Clock::now();
        const JobHandle *handle = model->jobs().enqueueJobInChunks(job, std::move(items), queue);
        QObject::connect(handle, &JobHandle::ended, [&, handle] { stored = handle->outcome().succeeded(); });
        bench::runEventsUntil([&] { return stored.has_value(); });
        if (!*stored)
            throw std::runtime_error("the job was not stored");
        QCoreApplication::processEvents();
        enqueueSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
        rowsAtEnqueueEnd = model->rowCount();
        enqueueStallMs = bench::timedApplication().takeWorstMs();
        bool refreshed = false;
        const Clock::time_point start = Clock::now();
        model->refreshRows([&] { refreshed = true; });
        bench::runEventsUntil([&] { return refreshed; });
        QCoreApplication::processEvents(); // the view lays the new rows out and draws them
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    double enqueueStallMs = 0;
    double enqueueSeconds = 0; // from the call until its end, the rows from its events in place and drawn
    int rowsAtEnqueueEnd = 0;
    bench::ScratchFolder folder;
    std::shared_ptr<SQLiteStateStore> store;
    std::unique_ptr<QueueModel> model;
    QListView view;
};

TransferJob jobOn(const TransferRoute &route, const std::vector<std::string> &sourceRoots,
                  const std::string &targetFolder)
{
    TransferJob job;
    job.id = Uuid::random();
    job.source = Place{route.source(), std::nullopt};
    job.destination = Place{route.destination(), std::nullopt};
    job.sourceRoots = sourceRoots;
    job.destinationRoot = targetFolder;
    job.createdAt = currentDate();
    return job;
}

TransferItem itemOf(const TransferJob &job, const std::string &source, const std::string &targetFolder,
                    std::int64_t size)
{
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = job.id;
    item.sourcePath = source;
    item.targetPath = targetFolder + "/" + fs::path(source).filename().string();
    item.totalBytes = size;
    return item;
}

// What a run of one 4 KiB item emits: it starts, reports three progress steps and completes verified.
std::vector<QueueEvent> eventsOfARun(const TransferItem &item)
{
    QueueEntry entry{item, TransferOperation::copy,       TransferState::transferring,
                     0,    VerificationLevel::unverified, std::nullopt,
                     1};
    std::vector<QueueEvent> events{queueevent::EntryChanged{entry}};
    for (std::int64_t bytes : {1024, 2048, 3072})
        events.emplace_back(queueevent::Progress{item.id, item.jobID, bytes, item.totalBytes});
    entry.state = TransferState::completed;
    entry.bytesConfirmed = 4096;
    entry.verification = VerificationLevel::sizeChecked;
    events.emplace_back(queueevent::EntryChanged{entry});
    return events;
}

void BM_QueueModelEvents(benchmark::State &state)
{
    bench::TimedApplication &app = bench::timedApplication();
    for (auto _ : state) {
        Rig rig;
        TransferQueue &queue = *rig.model->transferQueues().queues().front();
        const TransferRoute route(Location::thisMachine(), Location::thisMachine());
        TransferJob job = jobOn(route, {"/bench/source"}, "/bench/target");
        std::vector<TransferItem> items;
        for (int index = 0; index < rowCount; ++index)
            items.push_back(
                itemOf(job, "/bench/source/file-" + std::to_string(index), job.destinationRoot, 4096));

        app.takeWorstMs();
        const double refresh = rig.enqueueAndRefresh(job, StateStore::oneChunk(items), queue);
        const double refreshStall = app.takeWorstMs();
        if (rig.model->rowCount() != rowCount) {
            state.SkipWithError("the refresh did not make every row");
            return;
        }

        std::vector<QueueEvent> events{queueevent::JobChanged{job.id, TransferState::transferring}};
        for (const TransferItem &item : items)
            std::ranges::move(eventsOfARun(item), std::back_inserter(events));
        events.emplace_back(queueevent::JobChanged{job.id, TransferState::completed});

        // Posted from a thread of its own, one queued call per event, as a queue's listener posts them.
        std::atomic<std::size_t> applied = 0;
        QueueModel *model = rig.model.get();
        const Clock::time_point start = Clock::now();
        std::jthread poster([&] {
            for (const QueueEvent &event : events)
                QMetaObject::invokeMethod(
                    model,
                    [model, &queue, &applied, event] {
                        model->handleEvent(&queue, event);
                        applied.fetch_add(1, std::memory_order_relaxed);
                    },
                    Qt::QueuedConnection);
        });
        bench::runEventsUntil([&] { return applied.load(std::memory_order_relaxed) == events.size(); });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double eventStall = app.takeWorstMs();
        if (rig.model->counts().active != 0 ||
            rig.model->rowsIn(TransferState::completed) != rig.model->rowCount()) {
            state.SkipWithError("the rows did not follow the events");
            return;
        }
        state.counters["refresh_ms"] = refresh * 1000;
        state.counters["refresh_stall_ms"] = refreshStall;
        state.counters["enqueue_stall_ms"] = rig.enqueueStallMs;
        state.counters["events"] = static_cast<double>(events.size());
        state.counters["updates_per_second"] = static_cast<double>(events.size()) / seconds;
        state.counters["worst_stall_ms"] = std::max({rig.enqueueStallMs, refreshStall, eventStall});
    }
}
BENCHMARK(BM_QueueModelEvents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<TransferItem> smallItems(const TransferJob &job, std::int64_t first, std::int64_t count)
{
    std::vector<TransferItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = first; index < first + count; ++index)
        items.push_back(
            itemOf(job, "/bench/source/file-" + std::to_string(index), job.destinationRoot, 4096));
    return items;
}

// The job's `count` small items, `first` and then the rest made a chunk at a time as the queue stores them,
// so that no list of every item is held.
StateStore::ItemChunks smallItemChunks(const TransferJob &job, std::int64_t count,
                                       std::vector<TransferItem> first = {})
{
    static constexpr std::int64_t chunkSize = 4096;
    auto made = static_cast<std::int64_t>(first.size());
    return [job, count, first = std::move(first), made]() mutable {
        if (!first.empty())
            return std::exchange(first, {});
        std::vector<TransferItem> chunk = smallItems(job, made, std::min(chunkSize, count - made));
        made += static_cast<std::int64_t>(chunk.size());
        return chunk;
    };
}

// The resident size now, with the peak started again from it; memory freed earlier is given back first.
std::int64_t memoryBaseline()
{
    malloc_trim(0);
    bench::restartPeak();
    return bench::statusKib("VmRSS");
}

void reportMemory(benchmark::State &state, std::int64_t baselineKib)
{
    const std::int64_t peak = bench::statusKib("VmHWM");
    malloc_trim(0);
    state.counters["held_MiB"] = static_cast<double>(bench::statusKib("VmRSS") - baselineKib) / 1024;
    state.counters["items"] = static_cast<double>(state.range(0));
    state.counters["baseline_MiB"] = static_cast<double>(baselineKib) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["growth_MiB"] = static_cast<double>(peak - baselineKib) / 1024;
}

// The queue sizes both memory benchmarks measure, one iteration each.
void queueSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(10'000)
        ->Arg(100'000)
        ->Arg(300'000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void BM_QueueMemoryEngine(benchmark::State &state)
{
    for (auto _ : state) {
        bench::ScratchFolder folder;
        const auto store = std::make_shared<SQLiteStateStore>(folder.path() / "corvane.sqlite");
        const auto local = std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>());
        const TransferRoute route(Location::thisMachine(), Location::thisMachine());
        const std::int64_t baseline = memoryBaseline();
        {
            auto queue = TransferQueue::create(
                std::make_shared<TransferScheduler>(SchedulerLimits{}),
                [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                    return TransferExecutor(local, local, SideLocations{route.source(), route.destination()},
                                            std::move(queueStore), std::move(progress));
                },
                store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked,
                [] { return true; });
            const TransferJob job = jobOn(route, {"/bench/source"}, "/bench/target");
            queue->enqueueInChunks(job, smallItemChunks(job, state.range(0))).get();
            if (queue->tally(job.id)->runnable != state.range(0)) {
                state.SkipWithError("the queue does not hold every item");
                return;
            }
            reportMemory(state, baseline);
        }
    }
}
BENCHMARK(BM_QueueMemoryEngine)->Apply(queueSizes);

void BM_QueueMemoryModel(benchmark::State &state)
{
    bench::timedApplication();
    for (auto _ : state) {
        const std::int64_t baseline = memoryBaseline();
        Rig rig;
        TransferQueue &queue = *rig.model->transferQueues().queues().front();
        const TransferRoute route(Location::thisMachine(), Location::thisMachine());
        const TransferJob job = jobOn(route, {"/bench/source"}, "/bench/target");
        // The first thousand items run; the others are made as they are stored.
        const std::vector<TransferItem> run =
            smallItems(job, 0, std::min<std::int64_t>(state.range(0), 1000));
        const double refresh = rig.enqueueAndRefresh(job, smallItemChunks(job, state.range(0), run), queue);
        if (rig.model->rowCount() != state.range(0) || rig.rowsAtEnqueueEnd != state.range(0)) {
            state.SkipWithError("the enqueue's events or the refresh did not make every row");
            return;
        }
        for (const TransferItem &item : run)
            for (const QueueEvent &event : eventsOfARun(item))
                rig.model->handleEvent(&queue, event);
        QCoreApplication::processEvents();
        reportMemory(state, baseline);
        state.counters["refresh_ms"] = refresh * 1000;
        state.counters["enqueue_ms"] = rig.enqueueSeconds * 1000;
    }
}
BENCHMARK(BM_QueueMemoryModel)->Apply(queueSizes);

void emptyFolder(const fs::path &folder)
{
    for (const auto &entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// The real queue of the model's route from `source` to `destination` moving every file of `tree` into
// `target`, with the events it emits counted.
void measureQueueRate(benchmark::State &state, const QueueSide &source, const QueueSide &destination,
                      const fs::path &tree, const fs::path &target)
{
    bench::TimedApplication &app = bench::timedApplication();
    for (auto _ : state) {
        Rig rig;
        TransferQueue &queue = rig.model->transferQueues().routeQueue(source, destination);
        const TransferRoute route(source.place.location, destination.place.location);
        TransferJob job = jobOn(route, {tree.string()}, target.string());
        std::vector<TransferItem> items;
        for (const auto &file : fs::directory_iterator(tree))
            items.push_back(itemOf(job, file.path().string(), job.destinationRoot,
                                   static_cast<std::int64_t>(file.file_size())));
        rig.enqueueAndRefresh(job, StateStore::oneChunk(items), queue);

        std::atomic<std::int64_t> emitted = 0;
        ListenerToken counting = queue.subscribe([&](const QueueEvent &) { emitted.fetch_add(1); });
        app.takeWorstMs();
        const Clock::time_point start = Clock::now();
        queue.resumeJob(job.id);
        const auto settled = [&] {
            const auto found = rig.model->jobStates().find(job.id);
            return found != rig.model->jobStates().end() && (found->second == TransferState::completed ||
                                                             found->second == TransferState::needsAttention);
        };
        bench::runEventsUntil(settled);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        counting.unsubscribe();
        const bool completed = rig.model->jobStates().at(job.id) == TransferState::completed;

        state.PauseTiming();
        emptyFolder(target);
        state.ResumeTiming();
        if (!completed) {
            state.SkipWithError("the job did not complete");
            return;
        }
        state.counters["files"] = static_cast<double>(items.size());
        state.counters["events"] = static_cast<double>(emitted.load());
        state.counters["events_per_second"] = static_cast<double>(emitted.load()) / seconds;
        state.counters["worst_stall_ms"] = app.takeWorstMs();
    }
}

void BM_QueueEventRateLocal(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_LOCAL_TARGET");
    if (tree == nullptr || target == nullptr) {
        state.SkipWithError("set CORVANE_BENCH_TREE and CORVANE_BENCH_LOCAL_TARGET");
        return;
    }
    const QueueSide local = QueueSide::thisMachine();
    measureQueueRate(state, local, local, tree, target);
}
BENCHMARK(BM_QueueEventRateLocal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueEventRateSftp(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_SFTP_TARGET");
    const std::optional<test::SftpServer> server = bench::testSshServer();
    if (tree == nullptr || target == nullptr || !server) {
        state.SkipWithError(
            "set CORVANE_BENCH_TREE, CORVANE_BENCH_SFTP_TARGET and the test-server variables");
        return;
    }
    const QueueSide remote{
        std::make_shared<StaticFileServiceProvider>(test::openSftpSession(*server, server->port)),
        Place::onServer(Endpoint{server->host, server->port, TransferProtocol::sftp}, Uuid::random())};
    measureQueueRate(state, QueueSide::thisMachine(), remote, tree, target);
}
BENCHMARK(BM_QueueEventRateSftp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
