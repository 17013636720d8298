#pragma once

// The service of an archive file of this computer read as a folder, for a pane and for the queue. The queue's
// side of a copy out of an archive restored after a restart has no pane's service to take: ArchiveProvider
// reads the archive again when the first of its transfers asks, and keeps it for the ones after.
//
// Threads: openArchiveService and ArchiveProvider::service block (they read the archive): background helper
// or a queue's worker only. invalidate may be called on any thread.

#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/TransferJob.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

// Reads the archive at `path` (ZIP by the system's own reader, the tar family, 7z and rar by the system
// archiver) and makes its service. Throws the reader's TransferError.
std::shared_ptr<FileService> openArchiveService(const std::string &path, std::stop_token stop);

// The archive file the sources of `job` lie inside ("<archive path>!/<inner path>"), none when they are
// not inside one.
std::optional<std::string> archiveOfSources(const TransferJob &job);

class ArchiveProvider final : public FileServiceProvider {
public:
    explicit ArchiveProvider(std::string archivePath) : archivePath_(std::move(archivePath)) {}

    // The archive's service, read at the first call. Throws the reader's TransferError, and reads it again
    // at the next call.
    std::shared_ptr<FileService> service(std::stop_token stop) override;

    // The archive is read again at the next call.
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override;

private:
    const std::string archivePath_;
    std::mutex mutex_;
    std::shared_ptr<FileService> opened_;
};

} // namespace corvane
