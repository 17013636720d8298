// A pane's batch rename and its undo: the planned renames run in one background task (RenameRun) against the
// folder and service the pane showed when the batch started; back on the GUI thread the completed renames
// become the last rename batch, unless the pane has moved on meanwhile.

#include "Corvane/Pane/PaneOperations.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneTexts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Listing/CountText.h"
#include "TransferCore/Rename/RenameRun.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {
namespace {

// How many failed names the message shows.
constexpr std::size_t namesShown = 3;

PaneOperations::OperationText failureMessage(const std::vector<std::string> &failures)
{
    if (failures.empty())
        return std::nullopt;
    std::string names;
    for (std::size_t index = 0; index < failures.size() && index < namesShown; ++index)
        names += (index == 0 ? "" : ", ") + failures[index];
    return PaneTexts::translated(pluralForm(static_cast<std::int64_t>(failures.size()),
                                            "%1 file could not be renamed: %2",
                                            "%1 files could not be renamed: %2")
                                     .data(),
                                 {std::to_string(failures.size()), names});
}

} // namespace

QFuture<PaneOperations::OperationText>
PaneOperations::renameBatch(const std::vector<RenamePlan::Entry> &entries)
{
    std::vector<RenamePlan::Entry> kept = RenameRun::keptEntries(entries);
    if (kept.empty())
        return QtFuture::makeReadyFuture(OperationText());
    auto promise = startedPromise<OperationText>();
    runInBackground(
        this,
        [service = pane_.service(), folder = pane_.location(), kept = std::move(kept)](std::stop_token) {
            return RenameRun::carryOut(*service, folder, kept);
        },
        [this, promise, folder = pane_.location()](const Outcome<RenameRun::Result> &outcome) {
            if (!outcome.succeeded()) {
                endOperation(promise, OperationEnd::done(outcome.error().message()));
                return;
            }
            const RenameRun::Result &result = outcome.value();
            // Undo names files of the folder shown; after a move elsewhere there is nothing to undo.
            setLastRenameBatch(canonicallyEqual(pane_.location(), folder) ? result.completed
                                                                          : decltype(result.completed){});
            endOperation(promise, OperationEnd::done(failureMessage(result.failures)));
        });
    return promise->future();
}

QFuture<PaneOperations::OperationText> PaneOperations::undoLastRename()
{
    if (lastRenameBatch_.empty())
        return QtFuture::makeReadyFuture(OperationText());
    // Emptied before any file is touched, so an undo started meanwhile finds nothing to do.
    const auto pairs = std::move(lastRenameBatch_);
    setLastRenameBatch({});
    std::vector<RenamePlan::Entry> entries;
    for (const auto &[from, to] : pairs)
        entries.push_back({from, to, std::nullopt});
    auto promise = startedPromise<OperationText>();
    QFuture<OperationText>(renameBatch(entries)).then(this, [this, promise](const OperationText &text) {
        // The undo itself cannot be undone.
        setLastRenameBatch({});
        promise->addResult(text);
        promise->finish();
    });
    return promise->future();
}

} // namespace corvane
