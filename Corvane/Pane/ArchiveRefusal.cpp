/*
 * Checks the destination first, then the source of a move, and returns the message for the first
 * rule broken.
 */
#include "Corvane/Pane/ArchiveRefusal.h"

#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/Archives/ArchiveFileService.h"

namespace corvane {

std::optional<QString> archiveRefusal(TransferOperation operation, const PaneModel *source,
                                      const PaneModel &destination)
{
    using Refused = ArchiveFileService::Refused;
    if (destination.beforeArchive())
        return QString::fromStdString(ArchiveFileService::refusal(Refused::writing).message());
    // A null source skips this check, and a copy passes because it removes nothing from the
    // archive.
    if (operation == TransferOperation::move && source && source->beforeArchive())
        return QString::fromStdString(ArchiveFileService::refusal(Refused::deleting).message());
    return std::nullopt;
}

} // namespace corvane
