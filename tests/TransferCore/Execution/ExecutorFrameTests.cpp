// How a run ends when something fails: whatever is thrown becomes an outcome, a stop becomes `cancelled`
// with the item stored cancelling and then cancelled, a lost connection is reported to the provider of the
// side it concerns (naming the service this run obtained), and a store that refuses every write changes no
// outcome. Removals never ask the source side for anything.

#include "TransferCore/FailureWords.h"
#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Hands out one service (or refuses with `refusal`) and writes down what it is asked.
class RecordingProvider final : public FileServiceProvider {
public:
    // The service is kept as well as handed out, so that invalidate() can tell whether it is given
    // back the same object.
    explicit RecordingProvider(std::shared_ptr<FileService> service) : service_(std::move(service)) {}

    // While this is set, service() throws a copy of it on each request. Tests set it before the
    // run starts.
    std::optional<TransferError> refusal;
    CallLog calls;

    std::shared_ptr<FileService> service(std::stop_token) override
    {
        // Logged before the refusal is thrown, so a request that was turned down still counts as
        // one.
        calls.add("service");
        if (refusal)
            throw *refusal;
        return service_;
    }
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override
    {
        // Compares the pointers, not the contents: the executor has to name the very object it
        // obtained in this run.
        calls.add(service == service_ ? "invalidate its own" : "invalidate another");
    }

private:
    std::shared_ptr<FileService> service_;
};

// Without a side, the executor has to work out from where the error arose which provider to tell.
// With one, the error itself names the side. Tests also call this to build the expected text
// through failureWords().
TransferError lostConnection(std::optional<TransferSide> side = std::nullopt)
{
    return TransferError(TransferErrorCategory::network, "libssh2:-43", "the connection was lost", side);
}

class ExecutorFrameTest : public ExecutorTest {
public:
    ExecutorFrameTest() { writeFile(source("data.bin"), patternBytes(20000)); }

    // Makes a new executor for each call, so each run asks the providers for their services again.
    // The providers themselves are shared, and their logs go on growing across the runs of one
    // test.
    TransferOutcome runWithProviders(const TransferItem &item,
                                     TransferOperation operation = TransferOperation::copy)
    {
        return TransferExecutor(sourceProvider, destinationProvider, locations, store, sink, configuration)
            .execute(item, ConflictPolicy::ask, operation, TransferDirection::download, {});
    }

    // The base class is constructed first, so sourceService and destinationService already exist
    // when these initialisers wrap them. Hooks that a test sets on those services therefore act in
    // provider runs too.
    std::shared_ptr<RecordingProvider> sourceProvider = std::make_shared<RecordingProvider>(sourceService);
    std::shared_ptr<RecordingProvider> destinationProvider =
        std::make_shared<RecordingProvider>(destinationService);
};

TEST_F(ExecutorFrameTest, RemovalRunsWithoutTheSourceSide)
{
    writeFile(target("old.log"), "old");
    // Any request to the source side would throw here, and the empty log below rules out even a
    // request whose failure was swallowed.
    sourceProvider->refusal = lostConnection();

    EXPECT_EQ(runWithProviders(newItem("", target("old.log")), TransferOperation::removeAtDestination),
              TransferOutcome::completed(VerificationLevel::unverified));
    EXPECT_THAT(sourceProvider->calls.all(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(target("old.log")));
}

TEST_F(ExecutorFrameTest, DestinationThatCannotBeReachedFailsWithoutInvalidatingAnything)
{
    destinationProvider->refusal = lostConnection();
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));

    EXPECT_EQ(runWithProviders(item),
              TransferOutcome::failed(TransferErrorCategory::network, failureWords(lostConnection())));
    // No service was obtained, so there is none to invalidate. The empty source log in the next
    // check shows that the destination is asked first and that its refusal ends the run.
    EXPECT_THAT(destinationProvider->calls.all(), ElementsAre("service"));
    EXPECT_THAT(sourceProvider->calls.all(), IsEmpty());
    EXPECT_EQ(store->stored(item).state, TransferState::failed);
    // The run fails before it reaches "preparing", yet the failure is still stored and reported.
    EXPECT_THAT(sink->events(), ElementsAre("failed"));
}

// Each row holds a hook that breaks the connection at one point, and the complete call log
// expected from each provider.
struct LostConnectionRow {
    const char *name;
    std::function<void(ExecutorFrameTest &)> arrange;
    std::vector<std::string> sourceCalls;
    std::vector<std::string> destinationCalls;

    friend void PrintTo(const LostConnectionRow &row, std::ostream *out) { *out << row.name; }
};

class LostConnectionTest : public ExecutorFrameTest, public testing::WithParamInterface<LostConnectionRow> {};

TEST_P(LostConnectionTest, ProviderOfTheSideConcernedIsToldItsServiceStoppedWorking)
{
    // The hooks have to be in place before the run, which happens entirely inside
    // runWithProviders().
    GetParam().arrange(*this);
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));

    EXPECT_EQ(runWithProviders(item),
              TransferOutcome::failed(TransferErrorCategory::network, failureWords(lostConnection())));
    // The logs are compared whole, so a row fails as well when the side not concerned is told to
    // drop its service.
    EXPECT_EQ(sourceProvider->calls.all(), GetParam().sourceCalls);
    EXPECT_EQ(destinationProvider->calls.all(), GetParam().destinationCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, LostConnectionTest,
    testing::Values(LostConnectionRow{"readingTheSource",
                                      [](ExecutorFrameTest &scene) {
                                          scene.sourceService->before = [](std::string_view call,
                                                                           const std::string &) {
                                              // The error names no side. It is put down to the
                                              // source because it came out of a call to the
                                              // source's service.
                                              if (call == "read")
                                                  throw lostConnection();
                                          };
                                      },
                                      {"service", "invalidate its own"},
                                      {"service"}},
                    LostConnectionRow{"writingThePartialFile",
                                      [](ExecutorFrameTest &scene) {
                                          scene.destinationService->before = [](std::string_view call,
                                                                                const std::string &) {
                                              // The same error from a destination call is put down
                                              // to the destination, and the source keeps its
                                              // service.
                                              if (call == "write")
                                                  throw lostConnection();
                                          };
                                      },
                                      {"service"},
                                      {"service", "invalidate its own"}},
                    LostConnectionRow{"namingTheOtherSide",
                                      [](ExecutorFrameTest &scene) {
                                          scene.sourceService->before = [](std::string_view call,
                                                                           const std::string &) {
                                              // The error comes out of a source call but names the
                                              // destination. The named side wins over the place
                                              // where it was thrown.
                                              if (call == "read")
                                                  throw lostConnection(TransferSide::destination);
                                          };
                                      },
                                      {"service"},
                                      {"service", "invalidate its own"}},
                    LostConnectionRow{"namingNoSide",
                                      [](ExecutorFrameTest &scene) {
                                          // Thrown from the event sink, outside both services, and
                                          // naming no side. Nothing tells which connection was
                                          // lost, so both services are invalidated.
                                          scene.sink->onEvent = [](const TransferEvent &event) {
                                              if (std::holds_alternative<transferevent::Progress>(event))
                                                  throw lostConnection();
                                          };
                                      },
                                      {"service", "invalidate its own"},
                                      {"service", "invalidate its own"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExecutorFrameTest, FailureThatIsNoTransferErrorFailsWithItsDescription)
{
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));
    // The store's exception is not a TransferError, so it carries no category of its own; the run
    // reports it as localFilesystem with the exception's text. Only saveItems is refused, so the
    // failed state can still be stored.
    storeRefuses("saveItems");

    EXPECT_EQ(runWithProviders(item),
              TransferOutcome::failed(TransferErrorCategory::localFilesystem, "disk I/O error"));
    EXPECT_EQ(store->stored(item).state, TransferState::failed);
    // The service was obtained and not invalidated, since a failing store says nothing about the
    // connection.
    EXPECT_THAT(sourceProvider->calls.all(), ElementsAre("service"));
}

TEST_F(ExecutorFrameTest, CancelledErrorEndsTheRunAsCancelled)
{
    // No stop is requested in this test, as the run gets an empty stop token. The error alone has
    // to be enough to end the run as cancelled.
    sourceService->before = [](std::string_view call, const std::string &) {
        if (call == "read")
            throw TransferError::cancelled();
    };
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));

    EXPECT_EQ(runWithProviders(item), TransferOutcome::cancelled());
    // The item passes through cancelling before cancelled in the store as well as in the events.
    // The step to transferring appears among the events but is not stored through updateItemState.
    EXPECT_THAT(
        store->calls.startingWith("updateItemState"),
        ElementsAre("updateItemState preparing", "updateItemState cancelling", "updateItemState cancelled"));
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "transferring", "cancelling", "cancelled"));
    EXPECT_EQ(store->stored(item).state, TransferState::cancelled);
}

TEST_F(ExecutorFrameTest, StoreRefusingEveryStateWriteChangesNoOutcome)
{
    store->before =
        [](const std::string &call) { // checkpoints aside: an offset must be stored or not claimed
            // Refuses "updateItemState preparing" and "updateItemProgress completed", for example,
            // but lets "updateItemProgress transferring" through.
            if (call.starts_with("updateItem") && !call.starts_with("updateItemProgress transferring"))
                throw std::runtime_error("database is locked");
        };
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));

    EXPECT_EQ(runWithProviders(item), TransferOutcome::completed(VerificationLevel::sizeChecked));
    // This hook fires on whichever source call comes first. The store still refuses its writes, so
    // neither cancelling nor cancelled can be saved, and the outcome must be the same regardless.
    sourceService->before = [](std::string_view, const std::string &) { throw TransferError::cancelled(); };
    // Each run has its own target, so the data.bin completed by the first one is not in the way.
    EXPECT_EQ(runWithProviders(newItem(source("data.bin"), target("other.bin"))),
              TransferOutcome::cancelled());
    sourceService->before = [](std::string_view, const std::string &) { throw lostConnection(); };
    EXPECT_EQ(runWithProviders(newItem(source("data.bin"), target("third.bin"))).kind,
              TransferOutcome::Kind::failed);
}

TEST_F(ExecutorFrameTest, WithoutAnEventSinkTheSameStoreWritesHappen)
{
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));
    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));
    // Taken as a copy, because the store's log is cleared before the second run.
    const std::vector<std::string> withSink = store->calls.all();

    // Removing the first result gives the second run the same starting point; otherwise it would
    // meet an existing target and take another path.
    std::filesystem::remove(target("data.bin"));
    const TransferItem again = newItem(source("data.bin"), target("data.bin"));
    store->calls.clear();
    // The null pointer stands for having no sink. The run must neither call it nor leave out a
    // store write that goes with an event.
    EXPECT_EQ(
        TransferExecutor::overServices(sourceService, destinationService, locations, store, nullptr,
                                       configuration)
            .execute(again, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload, {}),
        TransferOutcome::completed(VerificationLevel::sizeChecked));
    // Compares the calls and their order, so a write that is missing, added or moved fails the
    // test.
    EXPECT_EQ(store->calls.all(), withSink);
}

} // namespace
} // namespace corvane::test
