// Whether a later look at a source still shows what the job's listing showed of it. A LIST line gives the
// minute (or, for an older file, the day) and a look at the file gives the second: the two agree within the
// listed precision only, and a real change (the size, or a time outside it) is seen.

#include "TransferCore/Execution/PathChecks.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono;
using P = DatePrecision;

// Midnight at the start of the day that every row's time is counted from, so it doubles as the day
// a listing with day precision would give.
const sys_days listedDay = 2025y / 12 / 15;

// Adds the parts to midnight without limiting any of them to its usual range. Hours may therefore
// run past the day: at(24h, 0min, 0s) is 2025-12-16 00:00:00, which the row for the next day
// relies on.
Date at(hours h, minutes m, seconds s, microseconds us = microseconds{0})
{
    return Date{listedDay + h + m + s + us};
}

// The name is the same for every entry, so two entries in a row can differ only in size, time and
// precision. An empty size or date stands for a look that did not report it; the precision is set
// even then.
RemoteEntry entry(std::optional<std::int64_t> size, std::optional<Date> date, DatePrecision precision)
{
    RemoteEntry each;
    each.name = "a";
    each.size = size;
    each.modifiedAt = date;
    each.modifiedPrecision = precision;
    return each;
}

// One pair of looks at a file. By convention the coarser precision is in `listed` wherever the two
// differ, and `agrees` is the answer expected in both argument orders.
struct AgreementCase {
    const char *name;
    RemoteEntry listed;
    RemoteEntry now;
    bool agrees;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// AgreementCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const AgreementCase &c, std::ostream *out)
{
    *out << c.name;
}

class ListingAgreementTest : public testing::TestWithParam<AgreementCase> {};

TEST_P(ListingAgreementTest, AgreesWithinTheListedPrecisionOnly)
{
    const AgreementCase &c = GetParam();
    EXPECT_EQ(agreesWithEarlierLook(c.now, c.listed), c.agrees);
    // Swapping the arguments puts the coarser time second, so the comparison has to take its
    // tolerance from whichever side is less precise and not from a fixed position.
    EXPECT_EQ(agreesWithEarlierLook(c.listed, c.now), c.agrees) << "either order";
}

// Each precision is tried at its edges: 13:34 to the minute covers 13:34:00 to 13:34:59, but
// neither 13:33:59 nor 13:35:00. In the same way 09:30:01 to the second covers 09:30:01.5, while
// two exact times one microsecond apart differ. A size or time known on one side only counts as a
// disagreement, but a time missing on both sides does not. Row names become test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingAgreementTest,
    testing::Values(AgreementCase{"minuteAndItsFirstSecond", entry(4096, at(13h, 34min, 0s), P::minute),
                                  entry(4096, at(13h, 34min, 0s), P::second), true},
                    AgreementCase{"minuteAndItsLastSecond", entry(4096, at(13h, 34min, 0s), P::minute),
                                  entry(4096, at(13h, 34min, 59s), P::second), true},
                    AgreementCase{"minuteAndTheNextMinute", entry(4096, at(13h, 34min, 0s), P::minute),
                                  entry(4096, at(13h, 35min, 0s), P::second), false},
                    AgreementCase{"minuteAndTheSecondBefore", entry(4096, at(13h, 34min, 0s), P::minute),
                                  entry(4096, at(13h, 33min, 59s), P::second), false},
                    AgreementCase{"minuteAndAnotherSize", entry(4096, at(13h, 34min, 0s), P::minute),
                                  entry(4097, at(13h, 34min, 20s), P::second), false},
                    AgreementCase{"dayAndItsLastSecond", entry(5, at(0h, 0min, 0s), P::day),
                                  entry(5, at(23h, 59min, 59s), P::second), true},
                    AgreementCase{"dayAndTheNextDay", entry(5, at(0h, 0min, 0s), P::day),
                                  entry(5, at(24h, 0min, 0s), P::second), false},
                    AgreementCase{"secondAndAnExactTimeWithinIt", entry(5, at(9h, 30min, 1s), P::second),
                                  entry(5, at(9h, 30min, 1s, microseconds{500'000}), P::exact), true},
                    AgreementCase{"secondAndTheNextSecond", entry(5, at(9h, 30min, 1s), P::second),
                                  entry(5, at(9h, 30min, 2s), P::second), false},
                    AgreementCase{"exactTimesAMicrosecondApart", entry(5, at(9h, 30min, 1s), P::exact),
                                  entry(5, at(9h, 30min, 1s, microseconds{1}), P::exact), false},
                    AgreementCase{"exactTimesEqual", entry(5, at(9h, 30min, 1s, microseconds{7}), P::exact),
                                  entry(5, at(9h, 30min, 1s, microseconds{7}), P::exact), true},
                    AgreementCase{"aTimeOnOneSideOnly", entry(5, std::nullopt, P::exact),
                                  entry(5, at(9h, 30min, 1s), P::second), false},
                    AgreementCase{"noTimeOnEitherSide", entry(5, std::nullopt, P::exact),
                                  entry(5, std::nullopt, P::exact), true},
                    AgreementCase{"aSizeOnOneSideOnly", entry(std::nullopt, at(13h, 34min, 0s), P::minute),
                                  entry(5, at(13h, 34min, 0s), P::second), false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
