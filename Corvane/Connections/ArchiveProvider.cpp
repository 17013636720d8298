/*
 * Opens archives as folder services and lets the transfers of one archive share a single reading
 * of it. The first call to service fills opened_ under the lock and later calls return the same
 * pointer, until invalidate empties it.
 */
#include "Corvane/Connections/ArchiveProvider.h"

#include "LocalFS/ExternalArchive.h"
#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/PathText.h"

namespace corvane {

std::shared_ptr<FileService> openArchiveService(const std::string &path, std::stop_token stop)
{
    if (lowercasedExtension(PathText::lastComponent(path)) == "zip")
        return ArchiveFileService::openZip(path);
    auto backing = std::make_unique<ExternalArchive::Backing>(ExternalArchive::openForBrowsing(path, stop));
    return std::make_shared<ArchiveFileService>(path, std::move(backing));
}

std::optional<std::string> archiveOfSources(const TransferJob &job)
{
    // The first root alone decides for the whole job; a job with no roots has no archive.
    if (job.sourceRoots.empty())
        return std::nullopt;
    if (const auto split = ArchiveFileService::splitLocation(job.sourceRoots.front()))
        return split->first;
    return std::nullopt;
}

std::shared_ptr<FileService> ArchiveProvider::service(std::stop_token stop)
{
    // Held while the archive is read, so that the transfers starting together read it once.
    std::lock_guard lock(mutex_);
    if (!opened_)
        opened_ = openArchiveService(archivePath_, stop);
    return opened_;
}

void ArchiveProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    std::lock_guard lock(mutex_);
    // A late report about a service already replaced must not drop its successor, so the pointers
    // are compared.
    if (opened_ == service)
        opened_.reset();
}

} // namespace corvane
