/*
 * Looks at paths and compares what was found, for the steps that must know whether a file is still
 * the same. Failures are sorted in one place: notFound means absent, network and cancelled errors
 * are thrown on with their side, and the rest mean unreadable.
 */
#include "TransferCore/Execution/PathChecks.h"

#include "TransferCore/FileService.h"
#include "TransferCore/IgnoredFailure.h"

namespace corvane {

namespace {

PathObservation observationOfFailure(const TransferError &error, TransferSide side)
{
    switch (error.category()) {
    case TransferErrorCategory::notFound:
        return PathObservation::absent();
    case TransferErrorCategory::network:
    case TransferErrorCategory::cancelled:
        // Thrown instead of reported as unreadable, because a lost connection or a stop concerns
        // the whole attempt and not this path.
        throw error.withSide(side);
    default:
        return PathObservation::unreadable();
    }
}

} // namespace

PathObservation observe(FileService &service, const std::string &path, TransferSide side,
                        std::stop_token stop)
{
    try {
        return PathObservation::present(service.stat(path, stop));
    } catch (const TransferError &error) {
        // An error thrown from inside this handler is not caught by the catch below, so it reaches
        // the caller.
        return observationOfFailure(error, side);
    } catch (...) {
        logCurrentFailure("TransferExecutor", "a path could not be looked at");
        return PathObservation::unreadable();
    }
}

PathObservation observationOf(const LookedAt &looked, TransferSide side)
{
    if (const auto *entry = std::get_if<RemoteEntry>(&looked))
        return PathObservation::present(*entry);
    return observationOfFailure(std::get<TransferError>(looked), side);
}

bool observationsMatch(const PathObservation &first, const PathObservation &second)
{
    if (first.kind != second.kind)
        return false;
    // Two absent or two unreadable observations match by kind alone; they have no entry to
    // compare.
    if (first.kind != PathObservation::Kind::present)
        return true;
    return first.entry->size == second.entry->size && first.entry->modifiedAt == second.entry->modifiedAt;
}

bool entryMatchesSnapshot(const RemoteEntry &entry, const SourceSnapshot &snapshot)
{
    return entry.size == snapshot.size && entry.modifiedAt == snapshot.modifiedAt;
}

bool agreesWithEarlierLook(const RemoteEntry &now, const RemoteEntry &earlier)
{
    // One dated and one undated entry disagree. This test also makes it valid to dereference both
    // dates below.
    if (now.size != earlier.size || now.modifiedAt.has_value() != earlier.modifiedAt.has_value())
        return false;
    // Without dates, equal sizes are enough; with them, each date is compared with its own
    // precision.
    return !now.modifiedAt ||
           datesAgree(*now.modifiedAt, now.modifiedPrecision, *earlier.modifiedAt, earlier.modifiedPrecision);
}

SourceSnapshot snapshotOf(const RemoteEntry &entry)
{
    return {entry.size, entry.modifiedAt, std::nullopt};
}

std::exception_ptr currentErrorWithSide(TransferSide side)
{
    try {
        // Rethrows the exception being handled, so this must be called from within a catch block;
        // otherwise the program terminates.
        throw;
    } catch (const TransferError &error) {
        // A side already set is kept, since it was named closer to the failure.
        return error.side() ? std::current_exception() : std::make_exception_ptr(error.withSide(side));
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace corvane
