/*
 * Lists the paths a mutation touches and looks at each through one file service, collecting the
 * results by path. A failed look becomes an unreadable observation instead of an exception.
 */
#include "TransferCore/Execution/IntentObservation.h"

#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/IgnoredFailure.h"

namespace corvane {

std::vector<std::string> mutationPaths(const OperationIntent::Mutation &mutation)
{
    if (const auto *remove = std::get_if<OperationIntent::Delete>(&mutation))
        return {remove->path};
    if (const auto *rename = std::get_if<OperationIntent::Rename>(&mutation))
        return {rename->from, rename->to};
    // Taken without a test, so std::get throws std::bad_variant_access on any further kind of
    // mutation: a new kind needs its own branch above.
    const auto &finalize = std::get<OperationIntent::FinalizeUpload>(mutation);
    return {finalize.partial, finalize.target};
}

PathObservation observePath(FileService &service, const std::string &path, std::stop_token stop)
{
    try {
        // observe throws again on network and cancelled errors; the side passed here only labels
        // that error, which stops at the catch below.
        return observe(service, path, TransferSide::destination, stop);
    } catch (...) {
        // A lost connection or a stop: nothing is known of the path, which the observation says.
        logCurrentFailure("TransferExecutor", "a path of an earlier step could not be looked at");
        return PathObservation::unreadable();
    }
}

PathObservations observeIntentPaths(const OperationIntent &intent, FileService &service,
                                    const PathFilter &reachable, std::stop_token stop)
{
    PathObservations observations;
    for (const std::string &path : mutationPaths(intent.mutation))
        observations.set(path,
                         reachable(path) ? observePath(service, path, stop) : PathObservation::unreadable());
    return observations;
}

} // namespace corvane
