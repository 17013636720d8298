/*
 * Keeps the folders of each copy job, with their modification times, until the job ends.
 * Completion takes the entry out and sets the times in the background, then reports each folder
 * that was changed; cancelling discards it. Any other state leaves the entry waiting, so
 * `remember` has to come before the completion.
 */
#include "Corvane/Queue/FolderDates.h"

#include "Corvane/Threads/Background.h"
#include "TransferCore/FileService.h"
#include "TransferCore/IgnoredFailure.h"

#include <ranges>

namespace corvane {

FolderDates::FolderDates(Changed changed, QObject *parent) : QObject(parent), changed_(std::move(changed)) {}

// Folders must be listed with parents first, as they are worked through backwards: "/a", "/a/b"
// sets "/a/b" first. An empty list leaves an earlier entry for the job in place.
void FolderDates::remember(const Uuid &jobID, std::shared_ptr<FileServiceProvider> destination,
                           std::vector<Folder> folders)
{
    if (!folders.empty())
        jobs_.insert_or_assign(jobID, Job{std::move(destination), std::move(folders)});
}

void FolderDates::jobChanged(const Uuid &jobID, TransferState state)
{
    if (state == TransferState::cancelled) {
        jobs_.erase(jobID);
        return;
    }
    const auto found = jobs_.find(jobID);
    if (state != TransferState::completed || found == jobs_.end())
        return;
    // The job is moved out before its entry is erased, so a repeated completion finds nothing.
    auto set = [job = std::move(found->second)](std::stop_token stop) {
        std::vector<std::string> done;
        std::shared_ptr<FileService> service;
        try {
            service = job.destination->service(stop);
            if (!service->capabilities().supports(Capability::timestamps))
                return done;
        } catch (...) {
            logCurrentFailure("FolderDates", "the destination of copied folders could not be reached");
            return done;
        }
        // The folders inside another first: setting a folder's time leaves the folder around it alone.
        for (const Folder &folder : std::views::reverse(job.folders)) {
            if (stop.stop_requested())
                break;
            // One folder's failure is logged and leaves it out of `done`; the others still get
            // their dates.
            try {
                service->setModificationTime(folder.modifiedAt, folder.path, stop);
                done.push_back(folder.path);
            } catch (...) {
                logCurrentFailure("FolderDates", "a copied folder's date could not be set");
            }
        }
        return done;
    };
    jobs_.erase(found);
    runInBackground(this, std::move(set), [this, jobID](const Outcome<std::vector<std::string>> &done) {
        if (done.succeeded() && changed_)
            for (const std::string &path : done.value())
                changed_(jobID, path);
    });
}

} // namespace corvane
