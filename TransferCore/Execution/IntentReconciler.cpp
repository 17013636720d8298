#include "TransferCore/Execution/IntentReconciler.h"

#include <type_traits>
#include <variant>

namespace corvane::IntentReconciler {
namespace {

using Kind = PathObservation::Kind;

const char *const unreadablePaths = "the server did not report the state of both paths";

Reconciliation reconcileDelete(const OperationIntent::Delete &mutation, const PathObservations &observations)
{
    switch (observations.of(mutation.path).kind) {
    case Kind::present:
        return Reconciliation::notPerformed();
    case Kind::absent:
        return Reconciliation::confirmed();
    case Kind::unreadable:
        break;
    }
    return Reconciliation::unresolved("the path could not be read, so the delete cannot be confirmed");
}

Reconciliation reconcileRename(const OperationIntent::Rename &mutation, const PathObservations &observations)
{
    const Kind from = observations.of(mutation.from).kind;
    const Kind to = observations.of(mutation.to).kind;
    if (from == Kind::unreadable || to == Kind::unreadable)
        return Reconciliation::unresolved(unreadablePaths);
    if (from == Kind::present && to == Kind::present)
        return Reconciliation::unresolved(
            "both the source and the destination exist; renaming again would overwrite");
    if (from == Kind::present)
        return Reconciliation::notPerformed();
    if (to == Kind::present)
        return Reconciliation::confirmed();
    return Reconciliation::unresolved("neither the source nor the destination exists");
}

// The target is there and the partial file is gone: confirmed only when the target has the size written and
// can be told apart from the file it replaced.
Reconciliation reconcilePlacedTarget(const OperationIntent &intent, const RemoteEntry &target)
{
    if (!intent.expected || !intent.expected->size)
        return Reconciliation::unresolved("the target exists but its expected size was never recorded");
    const std::int64_t expectedSize = *intent.expected->size;
    if (target.size != expectedSize)
        return Reconciliation::unresolved("the target exists with an unexpected size");
    const auto &replacing = intent.replacing;
    if (!replacing || replacing->size != expectedSize)
        return Reconciliation::confirmed();
    if (replacing->modifiedAt == target.modifiedAt)
        return Reconciliation::unresolved("the target still looks like the file it was to replace");
    return Reconciliation::confirmed();
}

Reconciliation reconcileFinalize(const OperationIntent &intent,
                                 const OperationIntent::FinalizeUpload &mutation,
                                 const PathObservations &observations)
{
    const PathObservation partial = observations.of(mutation.partial);
    const PathObservation target = observations.of(mutation.target);
    if (partial.kind == Kind::unreadable || target.kind == Kind::unreadable)
        return Reconciliation::unresolved(unreadablePaths);
    if (partial.kind == Kind::present) {
        // A rename or a replace takes the finished file's name away in the same step that fills the target,
        // and the replace by renames puts the previous target back when it fails. So while the partial file
        // is still there it was not put in place, whatever stands at the target: the next attempt decides
        // again under the conflict rules and resumes from the partial file. (Calling this unresolved would
        // stop the item for good: every later attempt would find the same two files.)
        if (target.kind == Kind::present || !intent.replacing)
            return Reconciliation::notPerformed();
        return Reconciliation::unresolved(
            "the file being replaced is no longer at the target; it may have been "
            "moved aside under a name ending in .corvane-old-\xE2\x80\xA6");
    }
    if (target.kind == Kind::absent)
        return Reconciliation::unresolved("the partial file is gone and the target was never written");
    return reconcilePlacedTarget(intent, *target.entry);
}

} // namespace

Reconciliation reconcile(const OperationIntent &intent, const PathObservations &observations)
{
    return std::visit(
        [&](const auto &mutation) {
            using Case = std::decay_t<decltype(mutation)>;
            if constexpr (std::is_same_v<Case, OperationIntent::Delete>)
                return reconcileDelete(mutation, observations);
            else if constexpr (std::is_same_v<Case, OperationIntent::Rename>)
                return reconcileRename(mutation, observations);
            else
                return reconcileFinalize(intent, mutation, observations);
        },
        intent.mutation);
}

OperationIntent::State stateFor(const Reconciliation &verdict)
{
    switch (verdict.kind) {
    case Reconciliation::Kind::confirmed:
        return OperationIntent::State::confirmed;
    case Reconciliation::Kind::notPerformed:
        return OperationIntent::State::notPerformed;
    case Reconciliation::Kind::unresolved:
        break;
    }
    return OperationIntent::State::unresolved;
}

Reconciliation settle(OperationIntent &intent, const PathObservations &observations)
{
    Reconciliation verdict = reconcile(intent, observations);
    intent.state = stateFor(verdict);
    return verdict;
}

} // namespace corvane::IntentReconciler
