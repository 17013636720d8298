/*
 * Checks when an interrupted transfer may continue, must start again or has to ask the user. The
 * rows start from one request that resumes and change it, sometimes in two places at once to show
 * which rule is applied first. Further tests cover when the already written prefix can be checked,
 * and the JSON form of snapshots and directions. That form matters to the decision because a
 * stored snapshot is later compared with a fresh one.
 */
#include "TransferCore/Execution/ResumePlanner.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The odd fraction of a second makes any rounding to milliseconds or whole seconds visible.
const Date startTime = Date(1'733'000'000s + 123'456us);
// Size, date and checksum, in that order. The checksum is left out, so size and date decide unless
// a row adds checksums.
const SourceSnapshot atStart{1'000'000, startTime, std::nullopt};
const std::string changedText = "source changed since the transfer started";
const std::string indeterminateText = "server did not report enough to confirm the source is unchanged";

// Fills in only the entry for the given direction and leaves the other one missing. The row that
// switches to download but keeps the upload table depends on this: it finds no resumeDownload
// entry and restarts.
Capabilities resumable(TransferDirection direction, Support support = Support::supported)
{
    Capabilities capabilities;
    capabilities.values[direction == TransferDirection::upload ? Capability::resumeUpload
                                                               : Capability::resumeDownload] = support;
    return capabilities;
}

// A request that resumes; each row changes what it names.
ResumeRequest resumingRequest()
{
    // Both snapshots are the same value, so a row can bring about a difference by altering just
    // one of them.
    return ResumeRequest{.verifiedOffset = 8 * 1024 * 1024,
                         .direction = TransferDirection::upload,
                         .capabilities = resumable(TransferDirection::upload),
                         .snapshotAtStart = atStart,
                         .snapshotNow = atStart,
                         .ownPartialFound = true,
                         .prefixState = PrefixState::verified};
}

struct ResumeCase {
    const char *label;
    // A plain function pointer, so a row's lambda cannot capture anything and may use only its
    // argument and the constants above.
    void (*change)(ResumeRequest &);
    ResumeDecision expected;
};

class ResumePlannerTest : public testing::TestWithParam<ResumeCase> {};

TEST_P(ResumePlannerTest, DecidesByTheFirstRowThatApplies)
{
    // Built anew for every row, so one row's change cannot reach the next.
    ResumeRequest request = resumingRequest();
    GetParam().change(request);
    EXPECT_EQ(ResumePlanner::decide(request), GetParam().expected);
}

// The numbers in the labels give the order of the rules: offset, own partial file, capability,
// changed source, too little known, unchanged source, prefix. The prefix comes last, so a
// mismatched or unchecked one leads to a restart only after the source has passed as unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResumePlannerTest,
    testing::Values(
        ResumeCase{"resumesAtTheVerifiedOffset", [](ResumeRequest &) {},
                   ResumeDecision::resume(8 * 1024 * 1024)},
        ResumeCase{"downloadUsesItsOwnCapability",
                   [](ResumeRequest &r) {
                       r.direction = TransferDirection::download;
                       // The direction selects which capability is read, so the table has to
                       // change along with it.
                       r.capabilities = resumable(TransferDirection::download);
                   },
                   ResumeDecision::resume(8 * 1024 * 1024)},
        ResumeCase{"row1ZeroOffsetWithChangedSource",
                   [](ResumeRequest &r) {
                       // Size 5 against 1,000,000 would by itself ask the user. The expected
                       // restart shows that an offset of zero is looked at first, as there is no
                       // confirmed part to continue.
                       r.verifiedOffset = 0;
                       r.snapshotNow.size = 5;
                   },
                   ResumeDecision::restart()},
        ResumeCase{"row1NegativeOffset", [](ResumeRequest &r) { r.verifiedOffset = -1; },
                   ResumeDecision::restart()},
        ResumeCase{"row2NoOwnPartialWithChangedSource",
                   [](ResumeRequest &r) {
                       // Again the changed size would ask the user if it were looked at before the
                       // missing partial file.
                       r.ownPartialFound = false;
                       r.snapshotNow.size = 5;
                   },
                   ResumeDecision::restart()},
        ResumeCase{
            "row3UploadCapabilityUnknown",
            [](ResumeRequest &r) { r.capabilities = resumable(TransferDirection::upload, Support::unknown); },
            ResumeDecision::restart()},
        ResumeCase{"row3UploadCapabilityMissing", [](ResumeRequest &r) { r.capabilities = {}; },
                   ResumeDecision::restart()},
        ResumeCase{"row3DownloadWithOnlyUploadCapability",
                   [](ResumeRequest &r) { r.direction = TransferDirection::download; },
                   ResumeDecision::restart()},
        ResumeCase{"row4SizeChanged", [](ResumeRequest &r) { r.snapshotNow.size = 999'999; },
                   ResumeDecision::needsAttention(changedText)},
        ResumeCase{"row4DateChangedByAFraction",
                   [](ResumeRequest &r) { r.snapshotNow.modifiedAt = startTime + 1us; },
                   ResumeDecision::needsAttention(changedText)},
        ResumeCase{"row4ChecksumsDiffer",
                   [](ResumeRequest &r) {
                       // Size and date are still equal here, so the checksums alone cause the
                       // stop. They are compared letter for letter, and "abc" does not match
                       // "ABC".
                       r.snapshotAtStart.checksum = "abc";
                       r.snapshotNow.checksum = "ABC";
                   },
                   ResumeDecision::needsAttention(changedText)},
        ResumeCase{"row5NothingKnown",
                   [](ResumeRequest &r) {
                       // Two snapshots without any values are equal, yet they prove nothing about
                       // the source, so the user is asked. Losing only the current date, as in the
                       // next row, has the same result although the sizes match.
                       r.snapshotAtStart = {};
                       r.snapshotNow = {};
                   },
                   ResumeDecision::needsAttention(indeterminateText)},
        ResumeCase{"row5NoDateNow", [](ResumeRequest &r) { r.snapshotNow.modifiedAt.reset(); },
                   ResumeDecision::needsAttention(indeterminateText)},
        ResumeCase{"row6EqualChecksumsOutweighSizes",
                   [](ResumeRequest &r) {
                       // With equal checksums on both sides, neither the size of 7 against
                       // 1,000,000 nor the missing date matters. A checksum on one side only, as
                       // in the row after this, is passed over and size and date decide.
                       r.snapshotAtStart.checksum = "abc";
                       r.snapshotNow = {7, std::nullopt, "abc"};
                   },
                   ResumeDecision::resume(8 * 1024 * 1024)},
        ResumeCase{"row6ChecksumOnOneSideIgnored", [](ResumeRequest &r) { r.snapshotNow.checksum = "abc"; },
                   ResumeDecision::resume(8 * 1024 * 1024)},
        ResumeCase{"row7PrefixMismatched", [](ResumeRequest &r) { r.prefixState = PrefixState::mismatched; },
                   ResumeDecision::restart()},
        ResumeCase{"row7PrefixUnchecked", [](ResumeRequest &r) { r.prefixState = PrefixState::unchecked; },
                   ResumeDecision::restart()}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ResumeRequestTest, PrefixCanBeCheckedWhereTheDestinationHashesOrReadsBack)
{
    // This request's table holds only resumeUpload, so the first expectation covers both relevant
    // entries being missing.
    ResumeRequest request = resumingRequest();
    EXPECT_FALSE(request.canCheckPrefix());
    // Unknown is not enough for either entry; only Support::supported counts.
    request.capabilities.values[Capability::serverChecksum] = Support::unknown;
    request.capabilities.values[Capability::read] = Support::unknown;
    EXPECT_FALSE(request.canCheckPrefix());
    request.capabilities.values[Capability::read] = Support::supported;
    EXPECT_TRUE(request.canCheckPrefix()) << "the prefix's last part is read back";
    // Reading is switched off before the checksum is switched on, so the last result rests on the
    // checksum alone.
    request.capabilities.values[Capability::read] = Support::unsupported;
    request.capabilities.values[Capability::serverChecksum] = Support::supported;
    EXPECT_TRUE(request.canCheckPrefix());
}

// The item's snapshot is read back from the database before it is compared with the source as it is now, so
// a date must survive the stored form exactly or every resume would ask the user.
TEST(SourceSnapshotStoredFormTest, StoredSnapshotStillMatchesTheSourceAfterItsRoundTrip)
{
    // The stored form counts seconds from 2001-01-01 UTC, which is 978,307,200 here. The dates
    // cover that zero point, one microsecond before it (a small negative number), the year 2100
    // with a fraction of one microsecond, where a floating-point number has little precision to
    // spare, and a moment just before 1970.
    for (const Date date : {startTime, Date(978'307'200s), Date(978'307'199s + 999'999us),
                            Date(4'102'444'800s + 1us), Date(-1s + 1us)}) {
        const SourceSnapshot original{123, date, std::nullopt};
        // Going through text, and not just through a JSON value in memory, also tests how the
        // number is printed and parsed.
        const auto text = nlohmann::json(original).dump();
        const SourceSnapshot stored = nlohmann::json::parse(text).get<SourceSnapshot>();
        EXPECT_EQ(stored, original) << text;
        // Equality alone would not show how the planner's kind of comparison judges the pair, so
        // the match is asked for as well.
        EXPECT_EQ(original.match(stored), SourceSnapshot::Match::consistent) << text;
    }
}

TEST(SourceSnapshotStoredFormTest, WritesOnlyThePresentKeys)
{
    // An absent value leaves its key out instead of writing null, and reading an object without
    // keys gives a snapshot without values.
    EXPECT_EQ(nlohmann::json(SourceSnapshot{42, std::nullopt, std::nullopt}).dump(), R"({"size":42})");
    EXPECT_EQ(nlohmann::json(SourceSnapshot{}).dump(), "{}");
    EXPECT_EQ(nlohmann::json::parse("{}").get<SourceSnapshot>(), SourceSnapshot{});
    // Half a second after the stored form's zero point, hence 0.5.
    EXPECT_EQ(nlohmann::json(SourceSnapshot{std::nullopt, Date(978'307'200s + 500ms), std::nullopt}).dump(),
              R"({"modifiedAt":0.5})");
    // A size given as text is rejected, not converted to a number or treated as absent.
    EXPECT_THROW(nlohmann::json::parse(R"({"size":"42"})").get<SourceSnapshot>(), DecodingError);
}

// The match is exact, so "Upload" fails just as an unknown word does, with an exception and not a
// default direction.
TEST(TransferDirectionTest, DecodesOnlyItsTwoTexts)
{
    EXPECT_EQ(nlohmann::json("upload").get<TransferDirection>(), TransferDirection::upload);
    EXPECT_EQ(nlohmann::json("download").get<TransferDirection>(), TransferDirection::download);
    EXPECT_THROW(nlohmann::json("Upload").get<TransferDirection>(), DecodingError);
    EXPECT_THROW(nlohmann::json("sideways").get<TransferDirection>(), DecodingError);
}

} // namespace
} // namespace corvane
