/*
 * Walks up from a folder, collecting those reported absent, then creates them on the way back
 * down.
 */
#include "TransferCore/Execution/TargetFolders.h"

#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/FileService.h"
#include "TransferCore/PathText.h"

#include <vector>

namespace corvane {

bool makeMissingFolders(FileService &destination, const std::string &folder, std::stop_token stop)
{
    std::vector<std::string> missing; // innermost first
    for (std::string at = folder; !at.empty() && at != "/"; at = PathText::folderOf(at)) {
        // An unreadable folder ends the walk just as a present one does, since only notFound shows
        // that a folder has to be made.
        if (observe(destination, at, TransferSide::destination, stop).kind != PathObservation::Kind::absent)
            break;
        missing.push_back(at);
    }
    // With only "/srv" present, "/srv/a/b" collects "/srv/a/b", then "/srv/a"; the reverse order
    // makes each parent before its child.
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        try {
            destination.makeDirectory(*at, stop);
        } catch (const TransferError &error) {
            // A stop is passed on unchanged, so it is not reported as a folder that could not be
            // made.
            if (error.category() == TransferErrorCategory::cancelled)
                throw;
            logFailure(*at, error);
            throw TransferError(error.category(), std::nullopt,
                                "the folder " + *at + " could not be made: " + failureWords(error),
                                TransferSide::destination);
        }
    }
    return !missing.empty();
}

} // namespace corvane
