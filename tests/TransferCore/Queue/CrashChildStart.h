#pragma once

// What a crash-test child does once its queue is made: starts the job that copies one folder to another, or
// resumes what recovery leaves in the store, and then waits to be killed.

#include "TransferCore/Queue/QueueRecovery.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferJob.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace corvane::test {

struct FolderJob {
    TransferJob job;
    std::vector<TransferItem> items; // in name order
};

// The job and its items for every file of `from` (a folder listed on this machine, the server's too) into
// `to`, over `route`.
inline FolderJob folderJob(const TransferRoute &route, const std::filesystem::path &from,
                           const std::filesystem::path &to)
{
    FolderJob made;
    TransferJob &job = made.job;
    job.id = Uuid::random();
    job.source = Place{route.source(), std::nullopt};
    job.destination = Place{route.destination(), std::nullopt};
    job.sourceRoots = {from.string()};
    job.destinationRoot = to.string();
    job.createdAt = currentDate();

    std::vector<std::filesystem::path> files;
    for (const auto &file : std::filesystem::directory_iterator(from))
        files.push_back(file.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path &file : files) {
        TransferItem item;
        item.id = Uuid::random();
        item.jobID = job.id;
        item.sourcePath = file.string();
        item.targetPath = (to / file.filename()).string();
        item.totalBytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
        made.items.push_back(std::move(item));
    }
    return made;
}

// Leaves the marker file and waits to be killed.
[[noreturn]] inline void stopForever(const std::filesystem::path &marker)
{
    std::ofstream(marker) << "here";
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1)); // until killed
}

enum class ChildStart {
    fresh,  // enqueues and starts the folder's job
    listed, // the same, each item with what the folder's listing (by `disk`) shows and no file at its target
    resume, // recovers the store as a launch does (over `disk`, this machine's) and resumes its jobs
};

// Starts as `start` says on `queue` (over `store`), leaves the marker "started" in `markers` and waits to be
// killed.
[[noreturn]] inline void startAndWait(TransferQueue &queue, const std::shared_ptr<StateStore> &store,
                                      const std::shared_ptr<FileService> &disk, ChildStart start,
                                      const TransferRoute &route, const std::filesystem::path &from,
                                      const std::filesystem::path &to, const std::filesystem::path &markers)
{
    if (start == ChildStart::resume) {
        const RecoveryReport report = QueueRecovery(store, disk).recover();
        for (const TransferJob &job : report.jobs) {
            queue.enqueue(job, store->loadItems(job.id)).get();
            queue.resumeJob(job.id);
        }
    } else {
        FolderJob made = folderJob(route, from, to);
        if (start == ChildStart::listed) {
            std::map<std::string, RemoteEntry> listing;
            for (RemoteEntry &entry : disk->listDirectory(from.string(), {}))
                listing.emplace(entry.name, std::move(entry));
            for (TransferItem &item : made.items) {
                item.listed = ListedAttributes::of(
                    listing.at(std::filesystem::path(item.sourcePath).filename().string()));
                item.listed->target = ListedAttributes::Target::absent;
            }
        }
        queue.enqueue(made.job, made.items).get();
        queue.resumeJob(made.job.id);
    }
    stopForever(markers / "started");
}

} // namespace corvane::test
