#pragma once

// The modification times of the folders a copy made at its destination, carried over from the source's
// listing. A folder's time changes whenever an entry is written into it, so a folder's time is set only once
// everything inside it is in place: when its job has completed, the folders inside another before it. A
// folder that was there already keeps its own time, and a destination that cannot set times is left alone.
// Like a file's time, a folder's is a courtesy: a failure to set it is logged and nothing more. The times
// live as long as the model: a job finished after a restart leaves its folders with the time of the copy.
//
// GUI thread only; the times are set on the background helper.

#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class FolderDates : public QObject {
    Q_OBJECT
public:
    // A folder the copy made, by its full path at the destination, and the time the source listed for it.
    struct Folder {
        std::string path;
        Date modifiedAt;
    };
    // Told on the GUI thread of each folder whose time was set, with its job.
    using Changed = std::function<void(const Uuid &jobID, const std::string &path)>;

    explicit FolderDates(Changed changed, QObject *parent = nullptr);

    // Keeps the folders of the job `jobID` (each before the folders inside it), written through
    // `destination`.
    void remember(const Uuid &jobID, std::shared_ptr<FileServiceProvider> destination,
                  std::vector<Folder> folders);
    // A job's state changed: once it completed, its folders get their times; once it is cancelled they are
    // forgotten. A job left failed keeps them for a retry.
    void jobChanged(const Uuid &jobID, TransferState state);

private:
    struct Job {
        std::shared_ptr<FileServiceProvider> destination;
        std::vector<Folder> folders;
    };

    Changed changed_;
    std::unordered_map<Uuid, Job> jobs_;
};

} // namespace corvane
