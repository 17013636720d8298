// A run stopped part-way (the queue's cancel and pause both stop the run) leaves its partial file holding at
// least the verified offset of its last checkpoint; the next run of the item checks the partial file's prefix
// against the source (by digests, or by reading its last part back where a side cannot hash) and continues at
// exactly that offset, starts again when the prefix differs or cannot be read, and stops for the user when
// the source changed or cannot be confirmed unchanged.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

namespace corvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::size_t sourceSize = 100000;
constexpr std::int64_t threeCheckpoints = 3 * 16384;

class ResumeTest : public ExecutorTest {
public:
    ResumeTest()
    {
        writeFile(source("video.mp4"), patternBytes(sourceSize));
        setModified(source("video.mp4"), 1'650'000'000, 250'000'000);
    }

    // Runs the item until its third checkpoint and stops it there; returns the item as the queue reloads it.
    TransferItem stoppedAfterThreeCheckpoints()
    {
        const TransferItem item = newItem(source("video.mp4"), target("video.mp4"));
        std::stop_source stop;
        int checkpoints = 0;
        sink->onEvent = [&](const TransferEvent &event) {
            if (std::holds_alternative<transferevent::Progress>(event) && ++checkpoints == 3)
                stop.request_stop();
        };
        EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::copy, stop.get_token()),
                  TransferOutcome::cancelled());
        EXPECT_THAT(sink->events(), testing::IsSupersetOf({"cancelling", "cancelled"}));
        EXPECT_EQ(sink->events().back(), "cancelled");

        const TransferItem reloaded = store->stored(item);
        EXPECT_EQ(reloaded.state, TransferState::cancelled);
        EXPECT_EQ(reloaded.verifiedOffset, threeCheckpoints);
        EXPECT_EQ(std::filesystem::file_size(partial(item)), static_cast<std::uintmax_t>(threeCheckpoints))
            << "the stop takes effect before the next chunk";
        EXPECT_FALSE(std::filesystem::exists(target("video.mp4")));

        sink = std::make_shared<RecordingSink>(TransferState::cancelled);
        sourceService->calls.clear();
        destinationService->calls.clear();
        return reloaded;
    }

    std::string partial(const TransferItem &item) const { return executor().partialPath(item); }
};

TEST_F(ResumeTest, StoppedRunResumesAtExactlyTheStoredOffsetAfterAPrefixCheck)
{
    const TransferItem item = stoppedAfterThreeCheckpoints();

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(target("video.mp4")), sha256sum(source("video.mp4")));
    EXPECT_THAT(sourceService->calls.startingWith("checksum"),
                ElementsAre("checksum " + source("video.mp4")));
    EXPECT_THAT(destinationService->calls.startingWith("checksum"), ElementsAre("checksum " + partial(item)));
    EXPECT_THAT(sourceService->calls.startingWith("openReader"),
                ElementsAre("openReader " + source("video.mp4") + " @49152"));
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                ElementsAre("openWriterWithSize " + partial(item) + " @49152"));
    EXPECT_EQ(sink->events().at(2), "progress 65536/100000") << "the count goes on from the offset";
}

TEST_F(ResumeTest, PrefixThatDiffersFromTheSourceStartsAgainFromNothing)
{
    const TransferItem item = stoppedAfterThreeCheckpoints();
    std::fstream(partial(item), std::ios::binary | std::ios::in | std::ios::out) << "corrupted";

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(target("video.mp4")), sha256sum(source("video.mp4")));
    EXPECT_THAT(sourceService->calls.startingWith("openReader"),
                ElementsAre("openReader " + source("video.mp4") + " @0"));
}

// A prefix check that does not finish has compared nothing: the run ends as the stop or the failure says,
// and the partial file and its verified offset stay for the next run to check again.
TEST_F(ResumeTest, PrefixCheckThatIsStoppedOrFailsKeepsThePartialFile)
{
    struct Case {
        const char *name;
        std::function<void(std::stop_source &)> duringTheCheck;
        TransferOutcome outcome;
    };
    const TransferError readFailure(TransferErrorCategory::localFilesystem, std::nullopt,
                                    "Input/output error");
    const std::vector<Case> cases{
        {"stopped", [](std::stop_source &stop) { stop.request_stop(); }, TransferOutcome::cancelled()},
        {"failed", [&](std::stop_source &) { throw readFailure; },
         TransferOutcome::failed(TransferErrorCategory::localFilesystem, "Input/output error")},
        // A connection ended by the stop of another run that shared it.
        {"connectionLostOnceStopped",
         [](std::stop_source &stop) {
             stop.request_stop();
             throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection is closed");
         },
         TransferOutcome::cancelled()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        sink = std::make_shared<RecordingSink>();
        const TransferItem item = stoppedAfterThreeCheckpoints();
        std::stop_source stop;
        onFirstCall(*destinationService, When::before, "checksum",
                    [&](const std::string &) { test.duringTheCheck(stop); });

        EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::copy, stop.get_token()), test.outcome);

        EXPECT_EQ(std::filesystem::file_size(partial(item)), static_cast<std::uintmax_t>(threeCheckpoints));
        EXPECT_EQ(store->stored(item).verifiedOffset, threeCheckpoints);
        EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"), IsEmpty());
        destinationService->before = nullptr;
    }
}

// A destination that cannot hash its files (a server that may not run commands) has the prefix's last part
// read back and compared byte for byte with the source: the copy continues at the offset when they agree
// and starts again when they differ or the partial file cannot be read; a stop keeps the partial file.
struct TailCase {
    const char *name;
    std::function<void(const std::string &partial)> beforeTheRun;
    std::function<void(HookedFileService &destination)> hooks;
    std::int64_t continuesAt;
};

class ResumeByTailTest : public ResumeTest, public testing::WithParamInterface<TailCase> {};

TEST_P(ResumeByTailTest, ComparesTheBytesBelowTheOffsetWithoutDigests)
{
    const TransferItem item = stoppedAfterThreeCheckpoints();
    Capabilities capabilities = LocalFileService().capabilities();
    capabilities.values.erase(Capability::serverChecksum);
    destinationService->capabilitiesShown = capabilities;
    GetParam().beforeTheRun(partial(item));
    GetParam().hooks(*destinationService);

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_THAT(sourceService->calls.startingWith("checksum"), IsEmpty());
    EXPECT_THAT(destinationService->calls.startingWith("checksum"), IsEmpty());
    EXPECT_THAT(destinationService->calls.startingWith("openReader"),
                ElementsAre("openReader " + partial(item) + " @0"))
        << "the whole prefix is below the 1 MiB the check reads back";
    EXPECT_THAT(
        destinationService->calls.startingWith("openWriterWithSize"),
        ElementsAre("openWriterWithSize " + partial(item) + " @" + std::to_string(GetParam().continuesAt)));
    EXPECT_EQ(sha256sum(target("video.mp4")), sha256sum(source("video.mp4")));
}

const auto noHooks = [](HookedFileService &) {};
const auto untouched = [](const std::string &) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeByTailTest,
    testing::Values(TailCase{"intactPrefixContinues", untouched, noHooks, threeCheckpoints},
                    TailCase{"byteChangedJustBelowTheOffsetRestarts",
                             [](const std::string &partial) {
                                 std::fstream file(partial, std::ios::binary | std::ios::in | std::ios::out);
                                 file.seekg(threeCheckpoints - 1);
                                 const auto flipped = static_cast<char>(~file.get());
                                 file.seekp(threeCheckpoints - 1);
                                 file.put(flipped);
                             },
                             noHooks, 0},
                    TailCase{"shorterPartialRestarts",
                             [](const std::string &partial) {
                                 std::filesystem::resize_file(partial, threeCheckpoints - 1);
                             },
                             noHooks, 0},
                    TailCase{"unreadablePartialRestarts", untouched,
                             [](HookedFileService &destination) {
                                 destination.before = [](std::string_view call, const std::string &) {
                                     if (call == "openReader")
                                         throw TransferError(TransferErrorCategory::permissionDenied,
                                                             std::nullopt, "Permission denied");
                                 };
                             },
                             0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResumeTest, TailCheckThatIsStoppedKeepsThePartialFile)
{
    const TransferItem item = stoppedAfterThreeCheckpoints();
    Capabilities capabilities = LocalFileService().capabilities();
    capabilities.values.erase(Capability::serverChecksum);
    destinationService->capabilitiesShown = capabilities;
    std::stop_source stop;
    onFirstCall(*destinationService, When::before, "read", [&](const std::string &) { stop.request_stop(); });

    EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::copy, stop.get_token()),
              TransferOutcome::cancelled());

    EXPECT_EQ(std::filesystem::file_size(partial(item)), static_cast<std::uintmax_t>(threeCheckpoints));
    EXPECT_EQ(store->stored(item).verifiedOffset, threeCheckpoints);
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"), IsEmpty());
}

TEST_F(ResumeTest, SourceChangedSinceTheStoppedRunStopsForTheUserAndKeepsThePartialFile)
{
    const TransferItem item = stoppedAfterThreeCheckpoints();
    setModified(source("video.mp4"), 1'650'000'000, 250'001'000); // a microsecond later

    EXPECT_EQ(run(item), TransferOutcome::needsAttention("source changed since the transfer started"));

    EXPECT_EQ(std::filesystem::file_size(partial(item)), static_cast<std::uintmax_t>(threeCheckpoints));
    const TransferItem after = store->stored(item);
    EXPECT_EQ(after.state, TransferState::needsAttention);
    EXPECT_EQ(after.verifiedOffset, threeCheckpoints);
    EXPECT_EQ(after.snapshot, item.snapshot) << "the snapshot of the first attempt stays";
    EXPECT_THAT(sourceService->calls.startingWith("openReader"), IsEmpty());
}

TEST_F(ResumeTest, SourceThatReportsNeitherSizeNorDateCannotBeConfirmedUnchanged)
{
    sourceService->statShows = [](RemoteEntry &entry) {
        entry.size.reset();
        entry.modifiedAt.reset();
    };
    const TransferItem item = stoppedAfterThreeCheckpoints();
    EXPECT_EQ(item.totalBytes, std::nullopt);

    EXPECT_EQ(run(item), TransferOutcome::needsAttention(
                             "server did not report enough to confirm the source is unchanged"));
    EXPECT_EQ(store->stored(item).state, TransferState::needsAttention);
}

TEST_F(ResumeTest, OffsetWithoutASnapshotStartsAtNothingWithoutLookingAtThePartialFile)
{
    TransferItem item = newItem(source("video.mp4"), target("video.mp4"));
    item.verifiedOffset = 16384;
    store->inner().saveItems(std::span(&item, 1));

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    const std::vector<std::string> calls = destinationService->calls.all();
    const auto opened = std::ranges::find(calls, "openWriterWithSize " + partial(item) + " @0");
    ASSERT_NE(opened, calls.end());
    EXPECT_EQ(std::find(calls.begin(), opened, "stat " + partial(item)), opened)
        << "nothing looks at the partial file before it is written";
    EXPECT_THAT(sourceService->calls.startingWith("openReader"),
                ElementsAre("openReader " + source("video.mp4") + " @0"));
}

} // namespace
} // namespace corvane::test
