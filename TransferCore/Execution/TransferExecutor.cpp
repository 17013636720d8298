/*
 * Runs one queue item from start to finish and turns whatever its steps return or throw into a
 * TransferOutcome. Control goes from execute through executeAlone into endOf, which calls a body
 * that obtains the services and then either removes an entry or calls transfer. Transfer chains
 * the copy steps over a CopyRun and hands them to againIfStale, so a stale listing gets its second
 * attempt before endOf can record a failure. The methods share the two providers, the context and
 * the expected targets; what belongs to one run is kept in locals and in its CopyRun.
 */
#include "TransferCore/Execution/TransferExecutor.h"

#include "TransferCore/Execution/CopyData.h"
#include "TransferCore/Execution/CopyFinalizing.h"
#include "TransferCore/Execution/CopyPreparation.h"
#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/CopyVerification.h"
#include "TransferCore/Execution/DestinationRemoval.h"
#include "TransferCore/Execution/FailureText.h"
#include "TransferCore/Execution/LeftoverPartial.h"
#include "TransferCore/Execution/ListingTrust.h"
#include "TransferCore/Execution/MoveSourceRemoval.h"
#include "TransferCore/Execution/SpaceJudgement.h"
#include "TransferCore/FailureWords.h"

namespace corvane {
namespace {

// Tells the providers whose services a lost connection concerns; a service this run never obtained is not
// reported.
void invalidateAfterLostConnection(const TransferError &error, FileServiceProvider &sourceProvider,
                                   const std::shared_ptr<FileService> &source,
                                   FileServiceProvider &destinationProvider,
                                   const std::shared_ptr<FileService> &destination)
{
    // Each test asks whether the error names the other side, not whether it names this one. An
    // error at the source passes only this test, while one that names neither side passes both.
    if (source && error.side() != TransferSide::destination)
        sourceProvider.invalidate(source);
    if (destination && error.side() != TransferSide::source)
        destinationProvider.invalidate(destination);
}

// Tells the provider of `service` when a stop ended its connection (a request stopped midway ends the
// connection it ran on), so that neither the cleanup after a cancel nor a resume is handed a dead one.
void invalidateIfEnded(FileServiceProvider &provider, const std::shared_ptr<FileService> &service)
{
    if (service && service->connectionEnded())
        provider.invalidate(service);
}

} // namespace

TransferExecutor::TransferExecutor(std::shared_ptr<FileServiceProvider> sourceProvider,
                                   std::shared_ptr<FileServiceProvider> destinationProvider,
                                   SideLocations locations, std::shared_ptr<StateStore> store,
                                   std::shared_ptr<EventSink> events, Configuration configuration)
    : sourceProvider_(std::move(sourceProvider)), destinationProvider_(std::move(destinationProvider)),
      context_(std::move(locations), std::move(store), std::move(events), std::move(configuration))
{}

void TransferExecutor::expectTargetsFrom(std::shared_ptr<const ExpectedTargets> expected)
{
    // Runs read this pointer through expectsTarget without a lock, so it has to be set before any
    // run starts. A copy of the executor made earlier keeps the pointer it had.
    expected_ = std::move(expected);
}

TransferExecutor TransferExecutor::overServices(std::shared_ptr<FileService> source,
                                                std::shared_ptr<FileService> destination,
                                                SideLocations locations, std::shared_ptr<StateStore> store,
                                                std::shared_ptr<EventSink> events,
                                                Configuration configuration)
{
    return TransferExecutor(std::make_shared<StaticFileServiceProvider>(std::move(source)),
                            std::make_shared<StaticFileServiceProvider>(std::move(destination)),
                            std::move(locations), std::move(store), std::move(events),
                            std::move(configuration));
}

TransferOutcome TransferExecutor::execute(const TransferItem &item, ConflictPolicy policy,
                                          TransferOperation operation, TransferDirection direction,
                                          std::stop_token stop) const
{
    // A lone run announces its own written data; executeSeveral passes unsaid instead and sends
    // one event for the whole group.
    return executeAlone(item, policy, operation, direction, stop, DataWrittenReport::said);
}

TransferOutcome TransferExecutor::executeAlone(const TransferItem &item, ConflictPolicy policy,
                                               TransferOperation operation, TransferDirection direction,
                                               std::stop_token stop, DataWrittenReport report) const
{
    // Declared outside the body and passed to endOf by reference, so that its handlers see
    // whatever the body had assigned before it threw. A pointer still null means that side's
    // service was never obtained.
    std::shared_ptr<FileService> source;
    std::shared_ptr<FileService> destination;
    // The dereference needs the body to yield an outcome: endOf passes an empty result through
    // unchanged, and only its own handlers are sure to supply a value.
    return *endOf(item, operation, source, destination, stop, [&]() -> std::optional<TransferOutcome> {
        // Asked for first because both kinds of run need it. If this throws, the source is still
        // null and its provider is left alone.
        destination = destinationProvider_->service(stop);
        if (operation == TransferOperation::removeAtDestination)
            return removeAtDestination(context_, item, *destination, stop);
        source = sourceProvider_->service(stop);
        return transfer(item, policy, operation, direction, *source, *destination, stop, report);
    });
}

// A result the body returns passes through without any state stored here; only stops and failures
// are recorded by this method.
std::optional<TransferOutcome> TransferExecutor::endOf(const TransferItem &item, TransferOperation operation,
                                                       const std::shared_ptr<FileService> &source,
                                                       const std::shared_ptr<FileService> &destination,
                                                       std::stop_token stop, const Attempt &body) const
{
    // Set up front because the catch-all handler fills in only the message, so this category
    // stands for every exception of an unknown type.
    TransferErrorCategory category = TransferErrorCategory::localFilesystem;
    std::string message;
    try {
        return body();
    } catch (const ServiceNotReady &notReady) {
        return TransferOutcome::awaitingService(notReady); // nothing was done, so nothing is recorded
    } catch (const TransferError &raised) {
        const TransferError error = judged(raised, item, operation, destination, stop);
        // A network error after a stop was requested ends here as cancelled, while the same error
        // without a stop goes on to be logged and stored as failed. In this branch a service is
        // dropped only if it reports its connection ended, whichever side the error names.
        if (error.category() == TransferErrorCategory::cancelled ||
            (error.category() == TransferErrorCategory::network && stop.stop_requested())) {
            invalidateIfEnded(*sourceProvider_, source);
            invalidateIfEnded(*destinationProvider_, destination);
            context_.recordState(item, TransferState::cancelling);
            context_.recordState(item, TransferState::cancelled);
            return TransferOutcome::cancelled();
        }
        // Other categories do not show that the connection is gone, so both services stay with
        // their providers.
        if (error.category() == TransferErrorCategory::network)
            invalidateAfterLostConnection(error, *sourceProvider_, source, *destinationProvider_,
                                          destination);
        category = error.category();
        logFailure(item.targetPath, error);
        message = failureWords(error);
        // The dereference relies on this cause appearing only when the destination is a server.
        // The host goes in front, so host "h" and message "m" give "h: m".
        if (error.cause() && error.cause()->kind == FailureCause::Kind::serverDiskFull)
            message = context_.locations().destination.server->host + ": " + message;
    } catch (...) {
        message = failureText(std::current_exception());
    }
    // Reached only from the last two handlers; success, a wait for a service and a stop have all
    // returned by now.
    context_.recordState(item, TransferState::failed);
    return TransferOutcome::failed(category, std::move(message));
}

TransferError TransferExecutor::judged(const TransferError &error, const TransferItem &item,
                                       TransferOperation operation,
                                       const std::shared_ptr<FileService> &destination,
                                       std::stop_token stop) const
{
    // An error that names no side is returned as it is, unlike in invalidateAfterLostConnection,
    // where it counts for both sides.
    if (operation == TransferOperation::removeAtDestination || error.side() != TransferSide::destination ||
        context_.locations().destination.isThisMachine())
        return error;
    return SpaceJudgement::judged(error, item, destination, *destinationProvider_, stop);
}

bool TransferExecutor::expectsTarget(const TransferItem &item) const
{
    // With no set given, the null check makes the answer false for every item.
    return expected_ && expected_->expectsFile(item.id);
}

CopyRun TransferExecutor::runOf(const TransferItem &item, ConflictPolicy policy, TransferOperation operation,
                                TransferDirection direction, FileService &source, FileService &destination,
                                std::stop_token stop, ListingUse listing, DataWrittenReport report) const
{
    return CopyRun{.policy = policy,
                   .operation = operation,
                   .direction = direction,
                   .source = source,
                   .destination = destination,
                   .stop = stop,
                   .targetExpected = expectsTarget(item),
                   .listing = listing,
                   .reportsDataWritten = report == DataWrittenReport::said,
                   .working = item};
}

TransferOutcome TransferExecutor::transfer(const TransferItem &item, ConflictPolicy policy,
                                           TransferOperation operation, TransferDirection direction,
                                           FileService &source, FileService &destination,
                                           std::stop_token stop, DataWrittenReport report) const
{
    // Calling this only builds a closure; nothing is copied until againIfStale invokes it, so
    // building both attempts below does not start the second.
    const auto attempt = [&](ListingUse listing) {
        // `listing` is captured by value because it is a parameter that is gone once the outer
        // lambda returns. The other captures refer to transfer's own parameters, which outlive
        // both attempts.
        return [&, listing]() -> std::optional<TransferOutcome> {
            // Built inside the closure, so a second attempt starts with a new run instead of the
            // progress fields of the first.
            CopyRun run =
                runOf(item, policy, operation, direction, source, destination, stop, listing, report);
            // An empty result means carry on, and a value ends the run at once. If prepareCopy
            // returns an outcome, no data is written and nothing is verified, finalized or
            // removed. Verification has to stay ahead of finalizing, which puts the data at its
            // target.
            for (auto step : {prepareCopy, writeCopyData, verifyCopy, finalizeCopy})
                if (std::optional<TransferOutcome> end = step(context_, run))
                    return end;
            // Called for copies as well as moves, and only after every step above came back empty,
            // so a source is not removed before its copy is finalized. It has to return a value,
            // since transfer dereferences the result.
            return removeMovedSource(context_, run);
        };
    };
    const ListingUse listing = listingUseFor(item, expectsTarget(item));
    return *againIfStale(item, listing, stop, attempt(listing), attempt(ListingUse::lookAgain));
}

std::optional<TransferOutcome> TransferExecutor::againIfStale(const TransferItem &item, ListingUse listing,
                                                              std::stop_token stop, const Attempt &first,
                                                              const Attempt &again) const
{
    // This attempt does not rest on the listing, so a repeat would have nothing newer to go on;
    // its errors go straight to the caller and the partial file is left alone.
    if (listing == ListingUse::lookAgain)
        return first();
    try {
        return first();
    } catch (const ListingStale &) {
        // The listing no longer holds: decided again on what the two sides hold now.
    } catch (const TransferError &error) {
        // A listing that no longer holds shows as a path not found, or as the source failing (gone, or become
        // a folder); a stop or a lost connection says nothing about it.
        const bool mayBeStale =
            error.category() == TransferErrorCategory::notFound || error.side() == TransferSide::source;
        // For example, notFound at the destination and localFilesystem at the source both lead to
        // a second attempt, while network at the source is rethrown although its side matches. The
        // bare throw passes the original exception on to the caller.
        if (!mayBeStale || error.category() == TransferErrorCategory::cancelled ||
            error.category() == TransferErrorCategory::network)
            throw;
    }
    // What the attempt wrote is no one's: the next one decides afresh whether anything is written at all.
    (void)corvane::removeLeftoverPartial(context_, *destinationProvider_, item, stop);
    // Runs outside the try block, so anything it throws reaches the caller and there are at most
    // two attempts. It runs whether or not the leftover could be removed, as that result is
    // discarded.
    return again();
}

PartialRemoval TransferExecutor::removeLeftoverPartial(const TransferItem &item,
                                                       std::stop_token stop) const noexcept
{
    // The namespace qualifier is needed: inside this member the plain name would find the member
    // itself and not the free function.
    return corvane::removeLeftoverPartial(context_, *destinationProvider_, item, stop);
}

} // namespace corvane
