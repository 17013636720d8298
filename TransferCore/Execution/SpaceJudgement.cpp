/*
 * Turns a copy's failure into a full-disk error when the server said so itself or has too little
 * room left. A quotaOrSpace error is converted at once, a protocolFailure only after the free
 * space was asked for, and other categories come back unchanged. When the room cannot be learned,
 * the original error stands.
 */
#include "TransferCore/Execution/SpaceJudgement.h"

#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/PathText.h"

#include <algorithm>
#include <utility>

namespace corvane::SpaceJudgement {
namespace {

// Keeps the protocol code, message and side; only the category and the cause are new.
TransferError diskFull(const TransferError &error)
{
    FailureCause cause;
    cause.kind = FailureCause::Kind::serverDiskFull;
    return TransferError(TransferErrorCategory::quotaOrSpace, error.protocolCode(), error.message(),
                         error.side())
        .withCause(std::move(cause));
}

// The room left in the target's folder, or none when the server cannot be asked.
std::optional<std::int64_t> roomLeft(const TransferItem &item, const std::shared_ptr<FileService> &used,
                                     FileServiceProvider &provider, std::stop_token stop)
{
    const std::string folder = PathText::folderOf(item.targetPath);
    try {
        std::shared_ptr<FileService> service = used;
        if (!service || service->connectionEnded()) {
            if (service)
                provider.invalidate(service);
            service = provider.service(stop);
        }
        // A target without a folder part, such as "a.txt", is asked about at "/".
        return service->freeSpace(folder.empty() ? std::string("/") : folder, stop);
    } catch (...) {
        // A connect under way, or no connection at all: the failure stays what it was.
        logCurrentFailure("TransferExecutor", "the server's free space could not be asked for");
        return std::nullopt;
    }
}

} // namespace

TransferError judged(const TransferError &error, const TransferItem &item,
                     const std::shared_ptr<FileService> &destination,
                     FileServiceProvider &destinationProvider, std::stop_token stop) noexcept
{
    if (error.category() == TransferErrorCategory::quotaOrSpace)
        return diskFull(error);
    // After a stop the server is not asked, as that could mean opening a new connection.
    if (error.category() != TransferErrorCategory::protocolFailure || stop.stop_requested())
        return error;
    const std::optional<std::int64_t> room = roomLeft(item, destination, destinationProvider, stop);
    // An unknown size counts as 0, so the floor applies: a 10,000-byte file needs 1,048,576 bytes
    // free, a 5,000,000-byte one needs 5,000,000.
    const std::int64_t needed = std::max(item.totalBytes.value_or(0), spaceFloor);
    return room && *room < needed ? diskFull(error) : error;
}

} // namespace corvane::SpaceJudgement
