#include "TransferCore/Execution/IntentJournal.h"

#include "TransferCore/Execution/IntentReconciler.h"
#include "TransferCore/Stores/StateStore.h"

#include <algorithm>

namespace corvane {

OperationIntent IntentJournal::unsaved(Location location, OperationIntent::Mutation mutation,
                                       std::optional<SourceSnapshot> expected,
                                       std::optional<SourceSnapshot> replacing)
{
    return OperationIntent{Uuid::random(),
                           std::move(mutation),
                           std::move(expected),
                           std::move(replacing),
                           OperationIntent::State::inFlight,
                           std::move(location)};
}

OperationIntent IntentJournal::begin(Location location, OperationIntent::Mutation mutation,
                                     std::optional<SourceSnapshot> expected,
                                     std::optional<SourceSnapshot> replacing)
{
    OperationIntent intent =
        unsaved(std::move(location), std::move(mutation), std::move(expected), std::move(replacing));
    store_.saveIntent(intent);
    return intent;
}

void IntentJournal::beginAll(std::span<const OperationIntent> intents)
{
    if (intents.size() == 1)
        store_.saveIntent(intents.front()); // as begin saves it
    else
        store_.saveIntents(intents);
}

void IntentJournal::update(OperationIntent &intent, OperationIntent::State state)
{
    intent.state = state;
    store_.saveIntent(intent);
}

void IntentJournal::confirmDeferred(OperationIntent &intent)
{
    intent.state = OperationIntent::State::confirmed;
    store_.saveIntentDeferred(intent);
}

Reconciliation IntentJournal::settle(OperationIntent &intent, const PathObservations &observations)
{
    Reconciliation verdict = IntentReconciler::settle(intent, observations);
    store_.saveIntent(intent);
    return verdict;
}

namespace {

// The hex digits and hyphens a partial file's name ends with (its item's id). No other character's
// decomposition ends with one of them (it ends with a combining mark, or is one character outside them), so
// every path canonically equal to the partial's ends with the same ones, as written.
std::string hexEnding(std::string_view path)
{
    const std::size_t last = path.find_last_not_of("0123456789ABCDEFabcdef-");
    return std::string(path.substr(last == std::string_view::npos ? 0 : last + 1));
}

} // namespace

std::optional<OperationIntent> IntentJournal::earlierFinalize(std::string_view partial,
                                                              std::string_view target)
{
    return earlierFinalizeAmong(store_.openAndUnresolvedIntentsHolding(hexEnding(partial)), partial, target);
}

std::optional<OperationIntent> IntentJournal::earlierFinalizeAmong(std::span<const OperationIntent> intents,
                                                                   std::string_view partial,
                                                                   std::string_view target)
{
    const OperationIntent::Mutation wanted =
        OperationIntent::FinalizeUpload{std::string(partial), std::string(target)};
    // An open intent comes before an unresolved one in the answer, and is the one taken when both exist.
    const auto found = std::ranges::find(intents, wanted, &OperationIntent::mutation);
    if (found == intents.end())
        return std::nullopt;
    return *found;
}

} // namespace corvane
