#include "TransferCore/Execution/LeftoverPartial.h"
#include "TransferCore/IgnoredFailure.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {
namespace {

bool namedByAnIntent(StateStore &store, const std::string &partial)
{
    const std::string composed = toNFC(partial);
    const auto namesPartial = [&](const OperationIntent &intent) {
        return std::ranges::any_of(mutationPaths(intent.mutation),
                                   [&](const std::string &path) { return toNFC(path) == composed; });
    };
    return std::ranges::any_of(store.openAndUnresolvedIntents(), namesPartial);
}

} // namespace

std::optional<ServiceNotReady> removeLeftoverPartial(const ExecutorContext &context,
                                                     FileServiceProvider &destinationProvider,
                                                     const TransferItem &item, std::stop_token stop) noexcept
{
    try {
        // The name for a folder that takes names of the common length is known without the destination.
        if (namedByAnIntent(context.store(), context.partialPath(item)))
            return std::nullopt;
        const std::shared_ptr<FileService> destination = destinationProvider.service(stop);
        const std::string partial = context.partialPathOn(item, *destination, stop);
        if (partial != context.partialPath(item) && namedByAnIntent(context.store(), partial))
            return std::nullopt;
        const PathObservation found = observePath(*destination, partial, stop);
        if (found.kind == PathObservation::Kind::present && found.entry->kind != RemoteEntry::Kind::directory)
            destination->remove(partial, stop);
    } catch (const ServiceNotReady &notReady) {
        return notReady;
    } catch (...) {
        // Nothing is reported to the user: the partial file stays where it is.
        logCurrentFailure("TransferExecutor", "a leftover partial file was not removed");
    }
    return std::nullopt;
}

} // namespace corvane
