#include "TransferCore/Execution/LeftoverPartial.h"
#include "TransferCore/IgnoredFailure.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/Execution/PathChecks.h"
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

PartialRemoval removeLeftoverPartial(const ExecutorContext &context, FileServiceProvider &destinationProvider,
                                     const TransferItem &item, std::stop_token stop) noexcept
{
    std::optional<std::string> deleting;
    try {
        // The name for a folder that takes names of the common length is known without the destination.
        if (namedByAnIntent(context.store(), context.partialPath(item)))
            return {};
        const std::shared_ptr<FileService> destination = destinationProvider.service(stop);
        const std::string partial = context.partialPathOn(item, *destination, stop);
        if (partial != context.partialPath(item) && namedByAnIntent(context.store(), partial))
            return {};
        // A lost connection or a stop is thrown (and the file may be there); any other failure to look
        // (a name too long for the server, say) counts as no file to delete.
        const PathObservation found = observe(*destination, partial, TransferSide::destination, stop);
        if (found.kind == PathObservation::Kind::present &&
            found.entry->kind != RemoteEntry::Kind::directory) {
            deleting = partial;
            destination->remove(partial, stop);
        }
    } catch (const ServiceNotReady &notReady) {
        return {notReady, std::nullopt};
    } catch (...) {
        logCurrentFailure("TransferExecutor", "a leftover partial file was not removed");
        // Only a delete that failed is the person's to know of; a stop or a look that failed says nothing of
        // the file.
        if (deleting && !stop.stop_requested())
            return {std::nullopt, std::move(deleting)};
        return {.notReady = std::nullopt, .left = std::nullopt, .unseen = true};
    }
    return {};
}

std::string partialLeftText(const std::string &partial)
{
    return "the partial file " + partial + " could not be removed and was left there";
}

} // namespace corvane
