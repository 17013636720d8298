/*
 * Pins down the rules of an upload after a remote file was edited locally: whether to upload,
 * report a conflict, report that the server's file is gone, or do nothing. The same size and time
 * comparison is then tested on pairs of server states, for sameness and for whether a sent file
 * arrived. The last part covers the name given to a copy kept beside the original, which carries a
 * UTC time stamp and must not depend on the machine's time zone. The tables share a few constants,
 * among them a baseline state and its time, and express each case as an offset from these.
 */
#include "TransferCore/RemoteEdit/RemoteEdit.h"

#include "tests/support/EnvironmentOverride.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <ostream>
#include <string>

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Two digests that differ in every character. The decision only asks whether the local digest
// equals the synced one, and letter case counts: 64 times 'A' is a change from 64 times 'a'.
const std::string synced(64, 'a');
const std::string edited(64, 'b');
// A whole second, so that the offsets added below, such as 2001 milliseconds, are the exact
// distance between two times.
const Date baselineTime = dateFromWholeSecondsSince1970(1'700'000'000);

// Leaving out the checksum gives a state without one. Size and time have no default, so a row has
// to say openly when the server did not report them.
SourceSnapshot snapshot(std::optional<std::int64_t> size, std::optional<Date> modifiedAt,
                        std::optional<std::string> checksum = std::nullopt)
{
    return {size, modifiedAt, std::move(checksum)};
}

struct DecideCase {
    const char *name;
    std::string localDigest;
    SourceSnapshot baseline;
    std::optional<SourceSnapshot> remoteNow;
    RemoteEditDecision expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// which then show the row's name instead of a dump of the object's bytes.
void PrintTo(const DecideCase &row, std::ostream *out)
{
    *out << row.name;
}

class RemoteEditDecideTest : public testing::TestWithParam<DecideCase> {};

// The order of the rules matters. An unchanged digest ends the decision first, even if the
// server's file is gone or different. Next comes the missing file, then the size, then the time,
// and an upload is what remains when none of them objects.
TEST_P(RemoteEditDecideTest, choosesByTheFirstRuleThatApplies)
{
    const DecideCase &row = GetParam();
    RemoteEditSession session;
    session.syncedDigest = synced;
    session.remoteBaseline = row.baseline;
    EXPECT_EQ(RemoteEdit::decide(row.localDigest, session, row.remoteNow), row.expected);
}

// Built from baselineTime, so it has to stay below it: globals of one source file are initialized
// from top to bottom.
const SourceSnapshot full = snapshot(10, baselineTime);

// The baseline decides what is checked. If it has no size or no time, that check is skipped, so a
// baseline with neither allows an upload over any existing file. The reverse is a conflict: a
// server that no longer reports a value the baseline holds may have a different file. Times may
// differ by two seconds in either direction, inclusive: 2000 ms uploads, 2001 ms conflicts. A
// conflict carries the server's current state.
INSTANTIATE_TEST_SUITE_P(
    Rules, RemoteEditDecideTest,
    testing::Values(
        DecideCase{"unchangedWhileServerFileGone", synced, full, std::nullopt,
                   RemoteEditDecision::nothingToUpload()},
        DecideCase{"unchangedWhileServerChanged", synced, full, snapshot(99, baselineTime + seconds(60)),
                   RemoteEditDecision::nothingToUpload()},
        DecideCase{"digestComparedExactly", std::string(64, 'A'), full, full, RemoteEditDecision::upload()},
        DecideCase{"changedAndServerFileGone", edited, full, std::nullopt, RemoteEditDecision::remoteGone()},
        DecideCase{"sameSizeAndTime", edited, full, full, RemoteEditDecision::upload()},
        DecideCase{"otherSize", edited, full, snapshot(11, baselineTime),
                   RemoteEditDecision::conflict(snapshot(11, baselineTime))},
        DecideCase{"serverNoLongerReportsSize", edited, full, snapshot(std::nullopt, baselineTime),
                   RemoteEditDecision::conflict(snapshot(std::nullopt, baselineTime))},
        DecideCase{"baselineWithoutSizeIgnoresNewSize", edited, snapshot(std::nullopt, baselineTime),
                   snapshot(500, baselineTime), RemoteEditDecision::upload()},
        DecideCase{"baselineWithNothingUploadsOverAnything", edited, snapshot(std::nullopt, std::nullopt),
                   snapshot(7, baselineTime + seconds(3600)), RemoteEditDecision::upload()},
        DecideCase{"baselineWithoutTime", edited, snapshot(10, std::nullopt), snapshot(10, baselineTime),
                   RemoteEditDecision::upload()},
        DecideCase{"serverWithoutTime", edited, full, snapshot(10, std::nullopt),
                   RemoteEditDecision::conflict(snapshot(10, std::nullopt))},
        DecideCase{"exactlyTwoSecondsLater", edited, full, snapshot(10, baselineTime + seconds(2)),
                   RemoteEditDecision::upload()},
        DecideCase{"exactlyTwoSecondsEarlier", edited, full, snapshot(10, baselineTime - seconds(2)),
                   RemoteEditDecision::upload()},
        DecideCase{"justOverTwoSecondsLater", edited, full, snapshot(10, baselineTime + milliseconds(2001)),
                   RemoteEditDecision::conflict(snapshot(10, baselineTime + milliseconds(2001)))},
        DecideCase{"justOverTwoSecondsEarlier", edited, full, snapshot(10, baselineTime - milliseconds(2001)),
                   RemoteEditDecision::conflict(snapshot(10, baselineTime - milliseconds(2001)))},
        DecideCase{"checksumPlaysNoPart", edited, snapshot(10, baselineTime, "x"),
                   snapshot(10, baselineTime, "y"), RemoteEditDecision::upload()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RemoteEditDecideTolerance, isTheCallersAndInclusive)
{
    RemoteEditSession session;
    session.syncedDigest = synced;
    session.remoteBaseline = full;
    const SourceSnapshot later = snapshot(10, baselineTime + milliseconds(500));
    // The distance is 500 ms. A tolerance of 500 accepts it and one of 499 does not, although the
    // two seconds used when no tolerance is passed would.
    EXPECT_EQ(RemoteEdit::decide(edited, session, later, milliseconds(500)), RemoteEditDecision::upload());
    EXPECT_EQ(RemoteEdit::decide(edited, session, later, milliseconds(499)),
              RemoteEditDecision::conflict(later));
}

// Two server states side by side, and whether they count as the same file (sameRemoteState) and whether the
// first is the copy that was sent when the second is what was sent (arrivedAsSent).
struct StatePairCase {
    const char *name;
    SourceSnapshot server;
    SourceSnapshot other;
    bool same;
    bool arrived;
};

void PrintTo(const StatePairCase &row, std::ostream *out)
{
    *out << row.name;
}

class RemoteEditStatePairTest : public testing::TestWithParam<StatePairCase> {};

TEST_P(RemoteEditStatePairTest, comparesSizesExactlyAndTimesWithinTwoSeconds)
{
    const StatePairCase &row = GetParam();
    EXPECT_EQ(RemoteEdit::sameRemoteState(row.server, row.other), row.same);
    // Sameness has no direction, so the swapped call must agree. The call to arrivedAsSent is not
    // swapped, because there the first state is the server's and the second is what was sent.
    EXPECT_EQ(RemoteEdit::sameRemoteState(row.other, row.server), row.same) << "symmetric";
    EXPECT_EQ(RemoteEdit::arrivedAsSent(row.server, row.other), row.arrived);
}

// The two questions part where a value is missing. A server that keeps no time still confirms an
// arrival by its size, yet such a state is not the same as one with a time. Two states that both
// lack a size count as the same, but an arrival is not confirmed without one. If the sent time is
// unknown while the server reports one, both answers are no.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RemoteEditStatePairTest,
    testing::Values(
        StatePairCase{"identical", full, full, true, true},
        StatePairCase{"oneAndAHalfSecondsApart", full, snapshot(10, baselineTime + milliseconds(1500)), true,
                      true},
        StatePairCase{"exactlyTwoSecondsApart", full, snapshot(10, baselineTime - seconds(2)), true, true},
        StatePairCase{"twoAndAHalfSecondsApart", full, snapshot(10, baselineTime + milliseconds(2500)), false,
                      false},
        StatePairCase{"otherSize", full, snapshot(11, baselineTime), false, false},
        StatePairCase{"checksumsPlayNoPart", snapshot(10, baselineTime, "x"), snapshot(10, baselineTime, "y"),
                      true, true},
        StatePairCase{"neitherHasATime", snapshot(10, std::nullopt), snapshot(10, std::nullopt), true, true},
        StatePairCase{"serverKeepsNoTime", snapshot(10, std::nullopt), full, false, true},
        StatePairCase{"sentTimeUnknown", full, snapshot(10, std::nullopt), false, false},
        StatePairCase{"neitherHasASize", snapshot(std::nullopt, baselineTime),
                      snapshot(std::nullopt, baselineTime), true, false},
        StatePairCase{"serverReportsNoSize", snapshot(std::nullopt, baselineTime), full, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the body under each of two time zones far from UTC, putting the old one back afterwards.
template <typename Body> void inTwoTimeZones(Body body)
{
    // One zone is 14 hours ahead of UTC, the other behind it by a fraction that is not a whole
    // hour. A stamp made from local time would thus be wrong in the hour, in the minutes or in the
    // date.
    for (const char *zone : {"Pacific/Kiritimati", "America/St_Johns"}) {
        const test::EnvironmentOverride timeZone("TZ", zone);
        // The C library keeps the zone it has read, so a changed TZ variable has to be announced.
        tzset();
        // The body runs the same assertions twice, and this adds the zone to a failure message.
        SCOPED_TRACE(zone);
        body();
    }
    // By now the last override has been destroyed and the variable restored. This call makes the
    // library read it again, so that later tests do not run in the last zone.
    tzset();
}

struct MineCopyCase {
    const char *name;
    std::string remotePath;
    Date at;
    std::string expected;
};

void PrintTo(const MineCopyCase &row, std::ostream *out)
{
    *out << row.name;
}

class RemoteEditMineCopyPathTest : public testing::TestWithParam<MineCopyCase> {};

TEST_P(RemoteEditMineCopyPathTest, keepsFolderAndExtensionWithUtcStamp)
{
    const MineCopyCase &row = GetParam();
    inTwoTimeZones([&] { EXPECT_EQ(RemoteEdit::mineCopyPath(row.remotePath, row.at), row.expected); });
}

// 2026-12-31 23:59:59.750 UTC: already the next day and year east of UTC, still the 31st west of it.
const Date newYearsEve = dateFromWholeSecondsSince1970(1'798'761'599) + milliseconds(750);

// The stamp goes before the last dot of the file name, so "site.tar.gz" keeps only ".gz" as its
// extension. A dot that begins or ends the name does not count, and the stamp is then appended.
// Fractions are rounded down, also before 1970: one millisecond before the epoch gives
// 19691231-235959, where cutting toward zero would give 19700101-000000.
INSTANTIATE_TEST_SUITE_P(
    Names, RemoteEditMineCopyPathTest,
    testing::Values(
        MineCopyCase{"withExtension", "/srv/www/index.html", newYearsEve,
                     "/srv/www/index (mine 20261231-235959).html"},
        MineCopyCase{"lastDotOnly", "/srv/site.tar.gz", newYearsEve,
                     "/srv/site.tar (mine 20261231-235959).gz"},
        MineCopyCase{"noExtension", "/etc/hosts", newYearsEve, "/etc/hosts (mine 20261231-235959)"},
        MineCopyCase{"hiddenFile", "/home/me/.profile", newYearsEve,
                     "/home/me/.profile (mine 20261231-235959)"},
        MineCopyCase{"trailingDot", "/tmp/notes.", newYearsEve, "/tmp/notes. (mine 20261231-235959)"},
        MineCopyCase{"atRoot", "/motd", newYearsEve, "/motd (mine 20261231-235959)"},
        MineCopyCase{"relative", "readme.txt", newYearsEve, "readme (mine 20261231-235959).txt"},
        MineCopyCase{"epoch", "/a/b.c", dateFromWholeSecondsSince1970(0), "/a/b (mine 19700101-000000).c"},
        MineCopyCase{"beforeEpochFloors", "/a/b.c", dateFromWholeSecondsSince1970(0) - milliseconds(1),
                     "/a/b (mine 19691231-235959).c"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RemoteEditStamp, isTheSameWithinOneSecond)
{
    inTwoTimeZones([] {
        // Taking away 750 ms lands on the start of the same second, so the stamp stays equal.
        // Adding 250 ms below reaches the next full second, which is midnight of the new year.
        EXPECT_EQ(RemoteEdit::stamp(newYearsEve), RemoteEdit::stamp(newYearsEve - milliseconds(750)));
        EXPECT_EQ(RemoteEdit::stamp(newYearsEve + milliseconds(250)), "20270101-000000");
    });
}

} // namespace
} // namespace corvane
