/*
 * Checks how the transfer value types behave in memory: the stored names of enumerations, protocol
 * properties, equality and hashing, retargeting, errors, capability lookup, and the comparisons
 * that tell whether a file changed or which side is newer. Rules with several combinations of
 * input are tables run by parameterised suites, and the rest are single tests. The snapshot and
 * date tables share one base date and shift it by small steps around the limit being checked. Each
 * test builds its own objects, so their order does not matter.
 */
#include "TransferCore/Capabilities.h"
#include "TransferCore/ConflictComparison.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/CredentialRef.h"
#include "TransferCore/InteractionRequest.h"
#include "TransferCore/ListingResult.h"
#include "TransferCore/ServerEnvironment.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferDirection.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/TransferEvent.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferJob.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace corvane {
namespace {

// Collects the names in the order allCases gives. The views do not own their text, so toString
// must return text that outlives the loop.
template <NamedEnum E> std::vector<std::string_view> storedNames()
{
    std::vector<std::string_view> names;
    for (E value : allCases<E>())
        names.push_back(toString(value));
    return names;
}

// Whole lists are compared, so a case that is added, dropped, renamed or moved fails here until
// the expected list is changed as well. The names are also what the JSON records hold, so renaming
// one makes stored records unreadable.
TEST(StoredNamesTest, EveryEnumerationListsItsCasesInOrder)
{
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(storedNames<TransferProtocol>(), (Names{"sftp", "ftp", "ftpsExplicit", "ftpsImplicit", "scp"}));
    EXPECT_EQ(storedNames<ServerEnvironment>(), (Names{"development", "staging", "production"}));
    EXPECT_EQ(storedNames<VerificationLevel>(), (Names{"unverified", "sizeChecked", "checksumVerified"}));
    EXPECT_EQ(storedNames<ConflictPolicy>(), (Names{"ask", "skip", "replace", "replaceIfNewer", "keepBoth"}));
    EXPECT_EQ(storedNames<TransferErrorCategory>(),
              (Names{"network", "authentication", "trust", "permissionDenied", "notFound", "quotaOrSpace",
                     "unsupportedOperation", "protocolFailure", "localFilesystem", "cancelled", "timedOut"}));
    EXPECT_EQ(
        storedNames<Capability>(),
        (Names{"list", "stat", "read", "write", "mkdir", "rename", "delete", "permissions", "resumeDownload",
               "resumeUpload", "atomicReplace", "serverChecksum", "timestamps", "safeReplace"}));
    EXPECT_EQ(storedNames<Support>(), (Names{"supported", "unsupported", "unknown"}));
    EXPECT_EQ(storedNames<TransferDirection>(), (Names{"upload", "download"}));
    EXPECT_EQ(storedNames<TransferOperation>(), (Names{"copy", "move", "removeAtDestination"}));
    // Parsing is case-sensitive and reports an unknown name as nullopt instead of throwing.
    EXPECT_EQ(parseEnum<TransferOperation>("Move"), std::nullopt);
    EXPECT_EQ(parseEnum<TransferOperation>("move"), TransferOperation::move);
}

struct ProtocolCase {
    TransferProtocol protocol;
    // The port used when an endpoint is made without one.
    std::int64_t port;
    bool ssh;
    // Kept apart from ssh because neither settles the other: both ftps forms are encrypted without
    // using SSH.
    bool encrypted;
};

class TransferProtocolTest : public testing::TestWithParam<ProtocolCase> {};

// Port 4022 is no protocol's default, so the last check passes only if a given port wins over the
// default.
TEST_P(TransferProtocolTest, PortAndPredicates)
{
    const auto &row = GetParam();
    EXPECT_EQ(defaultPort(row.protocol), row.port);
    EXPECT_EQ(usesSSH(row.protocol), row.ssh);
    EXPECT_EQ(isEncrypted(row.protocol), row.encrypted);
    EXPECT_EQ(Endpoint::make("h", std::nullopt, row.protocol).port, row.port);
    EXPECT_EQ(Endpoint::make("h", 4022, row.protocol).port, 4022);
}

// Plain ftp and ftpsExplicit share port 21 and differ only in encryption, while ftpsImplicit has
// its own port 990. Tests are named after the protocol, so a protocol can have only one row.
INSTANTIATE_TEST_SUITE_P(Protocols, TransferProtocolTest,
                         testing::Values(ProtocolCase{TransferProtocol::sftp, 22, true, true},
                                         ProtocolCase{TransferProtocol::ftp, 21, false, false},
                                         ProtocolCase{TransferProtocol::ftpsExplicit, 21, false, true},
                                         ProtocolCase{TransferProtocol::ftpsImplicit, 990, false, true},
                                         ProtocolCase{TransferProtocol::scp, 22, true, true}),
                         [](const auto &info) { return std::string(toString(info.param.protocol)); });

// Host names are compared with their case, so "Host.example" and "host.example" are two different
// keys.
TEST(EndpointTest, KeysAreExactInHostPortAndProtocol)
{
    const Endpoint base{"host.example", 22, TransferProtocol::sftp};
    // The other three endpoints each differ from the base in exactly one field, so a field left
    // out of the equality would merge two of them and the size would drop below four.
    std::unordered_set<Endpoint> keys{base,
                                      {"host.example", 22, TransferProtocol::scp},
                                      {"Host.example", 22, TransferProtocol::sftp},
                                      {"host.example", 2222, TransferProtocol::sftp}};
    EXPECT_EQ(keys.size(), 4u);
    // Made without a port, this endpoint gets 22 from sftp and therefore finds the base entry.
    EXPECT_EQ(keys.count(Endpoint::make("host.example", std::nullopt, TransferProtocol::sftp)), 1u);
    // Equal endpoints must have equal hashes, or a lookup in an unordered container could miss
    // them. The second one is built separately to compare values, not one object with itself.
    EXPECT_EQ(std::hash<Endpoint>{}(base),
              std::hash<Endpoint>{}(Endpoint{"host.example", 22, TransferProtocol::sftp}));
}

TEST(RecordEqualityTest, OptionalFieldsAndOrderCount)
{
    RemoteEntry entry{"a.txt", RemoteEntry::Kind::file, 3, std::nullopt, std::nullopt};
    RemoteEntry withPermissions = entry;
    // An octal literal, as usual for permission bits. A set value must differ from an absent one
    // even when all else is equal.
    withPermissions.permissions = 0644;
    EXPECT_NE(entry, withPermissions);
    EXPECT_NE((ListingResult{{entry}, 0}), (ListingResult{{entry}, 1}));

    TransferJob job;
    // The same roots in another order make a different job, so the comparison must not treat them
    // as a set.
    job.sourceRoots = {"/a", "/b"};
    TransferJob reordered = job;
    reordered.sourceRoots = {"/b", "/a"};
    EXPECT_NE(job, reordered);

    // The reference hashes exactly as the string it holds.
    EXPECT_EQ(std::hash<CredentialRef>{}(CredentialRef{"k"}), std::hash<std::string>{}("k"));
    EXPECT_NE((ConflictDecision{ConflictPolicy::skip, ApplyToRestOfJob::yes}),
              (ConflictDecision{ConflictPolicy::skip, ApplyToRestOfJob::no}));
}

// A new target makes the partial file and the verified offset meaningless, so both are cleared.
// The snapshot, the total size, the paused state and the verification level describe an item that
// is otherwise the same and are kept.
TEST(TransferItemTest, RetargetingStartsOverAtTheNewPlace)
{
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = Uuid::random();
    item.sourcePath = "/src/a";
    item.targetPath = "/dst/a";
    item.partialPath = "/dst/a.corvane-part-X";
    item.snapshot = SourceSnapshot{10, std::nullopt, std::nullopt};
    item.state = TransferState::paused;
    item.verifiedOffset = 4096;
    item.verificationLevel = VerificationLevel::sizeChecked;
    item.totalBytes = 10;

    // Copied from the item before the call, so the random identifiers match, and a change to a
    // field not named below fails the comparison.
    TransferItem expected = item;
    expected.targetPath = "/dst/a 2";
    expected.partialPath.reset();
    expected.verifiedOffset = 0;
    EXPECT_EQ(item.retargeted("/dst/a 2"), expected);
}

// Goes through all categories instead of checking a few, so a new category that counts as
// retryable shows up here. The result follows the order of the enumeration, which the expected
// list must share.
TEST(TransferErrorTest, OnlyNetworkAndProtocolFailuresAndUnansweredServersAreRetried)
{
    std::vector<TransferErrorCategory> retried;
    for (auto category : allCases<TransferErrorCategory>()) {
        if (isRetryable(category))
            retried.push_back(category);
    }
    EXPECT_EQ(retried, (std::vector{TransferErrorCategory::network, TransferErrorCategory::protocolFailure,
                                    TransferErrorCategory::timedOut}));
}

TEST(TransferErrorTest, CarriesItsFieldsAndGainsASide)
{
    const TransferError error(TransferErrorCategory::network, "libssh2:-7", "read: connection reset");
    // withSide returns a new error and leaves the first one alone, as the last check confirms: its
    // side is still nullopt.
    const TransferError sided = error.withSide(TransferSide::destination);
    EXPECT_EQ(sided.category(), TransferErrorCategory::network);
    EXPECT_EQ(sided.protocolCode(), "libssh2:-7");
    EXPECT_EQ(sided.message(), "read: connection reset");
    EXPECT_STREQ(sided.what(), "read: connection reset");
    EXPECT_EQ(sided.side(), TransferSide::destination);
    EXPECT_EQ(error.side(), std::nullopt);
}

// The same source is checked before and after the request, so the throw must come from the request
// and not from the token merely existing.
TEST(TransferErrorTest, AStopRequestBecomesACancelledError)
{
    std::stop_source source;
    EXPECT_NO_THROW(throwIfStopRequested(source.get_token()));
    source.request_stop();
    try {
        throwIfStopRequested(source.get_token());
        // FAIL returns from the test without throwing, so the handler below sees only what
        // throwIfStopRequested threw.
        FAIL() << "a requested stop went unnoticed";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
        EXPECT_EQ(error.protocolCode(), std::nullopt);
        EXPECT_EQ(error.message(), "the operation was cancelled");
    }
}

// An unlisted capability is reported as unknown, just like one listed as unknown, and supports is
// false for both as well as for unsupported. A caller that must tell a refusal from a lack of
// knowledge has to use support.
TEST(CapabilitiesTest, OnlyAnEntrySayingSupportedCounts)
{
    const Capabilities capabilities{{{Capability::read, Support::supported},
                                     {Capability::write, Support::unsupported},
                                     {Capability::safeReplace, Support::unknown}}};
    EXPECT_TRUE(capabilities.supports(Capability::read));
    EXPECT_FALSE(capabilities.supports(Capability::write));
    EXPECT_FALSE(capabilities.supports(Capability::safeReplace));
    EXPECT_FALSE(capabilities.supports(Capability::atomicReplace));
    EXPECT_EQ(capabilities.support(Capability::atomicReplace), Support::unknown);
    EXPECT_EQ(capabilities.support(Capability::write), Support::unsupported);
}

struct MatchCase {
    std::string name;
    SourceSnapshot earlier;
    SourceSnapshot later;
    SourceSnapshot::Match expected;
};

class SnapshotMatchTest : public testing::TestWithParam<MatchCase> {};

// Matching must not depend on which snapshot came first, so each row is run in both directions.
TEST_P(SnapshotMatchTest, ComparesBothWays)
{
    const auto &row = GetParam();
    EXPECT_EQ(row.earlier.match(row.later), row.expected);
    EXPECT_EQ(row.later.match(row.earlier), row.expected);
}

// Base date of the snapshot and newer-side tables, which express their differences as offsets from
// it.
const Date t0 = dateFromWholeSecondsSince1970(1'700'000'000);

// Checksums on both sides decide alone: equal ones give identical even for sizes 1 and 2, and "ab"
// against "AB" gives changed. Otherwise sizes and dates are used, and equality in both gives only
// consistent, since the content was not compared. Differing sizes mean changed even without dates,
// while a missing size or date otherwise gives indeterminate. There is no tolerance for dates: one
// microsecond counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, SnapshotMatchTest,
    testing::Values(
        MatchCase{
            "equalChecksumsOutweighSizes", {1, t0, "ab"}, {2, t0, "ab"}, SourceSnapshot::Match::identical},
        MatchCase{"checksumsDifferInCase", {1, t0, "ab"}, {1, t0, "AB"}, SourceSnapshot::Match::changed},
        MatchCase{"checksumOnOneSideIsIgnored",
                  {1, t0, "ab"},
                  {1, t0, std::nullopt},
                  SourceSnapshot::Match::consistent},
        MatchCase{"noSizes",
                  {std::nullopt, t0, std::nullopt},
                  {std::nullopt, t0, std::nullopt},
                  SourceSnapshot::Match::indeterminate},
        MatchCase{"sizesDiffer",
                  {1, std::nullopt, std::nullopt},
                  {2, std::nullopt, std::nullopt},
                  SourceSnapshot::Match::changed},
        MatchCase{"noDates",
                  {1, std::nullopt, std::nullopt},
                  {1, t0, std::nullopt},
                  SourceSnapshot::Match::indeterminate},
        MatchCase{"datesAMicrosecondApart",
                  {1, t0, std::nullopt},
                  {1, t0 + std::chrono::microseconds(1), std::nullopt},
                  SourceSnapshot::Match::changed}),
    [](const auto &info) { return info.param.name; });

struct NewerSideCase {
    std::string name;
    std::optional<Date> source;
    std::optional<Date> target;
    ConflictComparison::Side expected;
};

class NewerSideTest : public testing::TestWithParam<NewerSideCase> {};

TEST_P(NewerSideTest, WithATwoSecondTolerance)
{
    // The members beside the dates stay empty, so the answer has to come from the dates alone.
    const ConflictComparison comparison{std::nullopt, GetParam().source, std::nullopt, GetParam().target};
    EXPECT_EQ(comparison.newerSide(2), GetParam().expected);
}

// The gap must exceed the tolerance of 2 seconds: 3 seconds picks a side, while 1 second and
// exactly 2 do not. With one date missing the result is indistinguishable, not the side that has a
// date.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, NewerSideTest,
    testing::Values(NewerSideCase{"sourceThreeSecondsNewer", t0 + std::chrono::seconds(3), t0,
                                  ConflictComparison::Side::source},
                    NewerSideCase{"sourceThreeSecondsOlder", t0, t0 + std::chrono::seconds(3),
                                  ConflictComparison::Side::target},
                    NewerSideCase{"sourceOneSecondNewer", t0 + std::chrono::seconds(1), t0,
                                  ConflictComparison::Side::indistinguishable},
                    NewerSideCase{"exactlyTwoSecondsApart", t0 + std::chrono::seconds(2), t0,
                                  ConflictComparison::Side::indistinguishable},
                    NewerSideCase{"targetDateMissing", t0, std::nullopt,
                                  ConflictComparison::Side::indistinguishable}),
    [](const auto &info) { return info.param.name; });

TEST(InteractionRequestTest, EqualWhenSameCaseAndPayload)
{
    using namespace interaction;
    const KeyboardInteractiveChallenge challenge{"", "sign in", {{"Password: ", Echo::hidden}}};
    EXPECT_EQ(InteractionRequest(KeyboardInteractive{"h", challenge}),
              InteractionRequest(KeyboardInteractive{"h", challenge}));
    // Only the echo flag of the one prompt is changed, so the comparison has to reach into the
    // list of prompts.
    KeyboardInteractiveChallenge echoed = challenge;
    echoed.prompts[0].echo = true;
    EXPECT_NE(InteractionRequest(KeyboardInteractive{"h", challenge}),
              InteractionRequest(KeyboardInteractive{"h", echoed}));
    // Both hold the same text "h" and differ only in the kind of request, which must be enough to
    // make them unequal.
    EXPECT_NE(InteractionRequest(ConfirmUnencrypted{"h"}), InteractionRequest(Credentials{"h"}));
    // No comparison at all is not the same as a comparison whose members are empty.
    EXPECT_NE(InteractionRequest(ResolveConflict{"/a", ConflictPolicy::ask, std::nullopt}),
              InteractionRequest(ResolveConflict{"/a", ConflictPolicy::ask, ConflictComparison{}}));
}

TEST(TransferEventTest, NamesItsOperation)
{
    // A random identifier, so the check passes only if operationID returns the one stored in the
    // event.
    const Uuid id = Uuid::random();
    const TransferEvent event = transferevent::Progress{id, 10, std::nullopt};
    EXPECT_EQ(operationID(event), id);
}

} // namespace
} // namespace corvane
