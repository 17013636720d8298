/*
 * Checks the conversions between a date counted in microseconds and the stored number, a double of
 * seconds since 1970 or since 2001. The table sends each date through storedSeconds and back
 * through dateFromStoredSeconds in the same form, and the result must equal the start to the
 * microsecond. The plain tests pin the distance between the two forms, the numbers refused and the
 * two rounding rules: whole seconds truncate, while clock times go to the nearest microsecond.
 */
#include "TransferCore/StoredDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

using std::chrono::microseconds;

struct DateCase {
    std::string name;
    std::int64_t microsSince1970;
};

class StoredDateRoundTripTest : public testing::TestWithParam<DateCase> {};

TEST_P(StoredDateRoundTripTest, ReadsBackIdenticallyInBothForms)
{
    const Date date{microseconds(GetParam().microsSince1970)};
    for (DateForm form : {DateForm::secondsSince1970, DateForm::secondsSince2001}) {
        const double seconds = storedSeconds(date, form);
        EXPECT_EQ(dateFromStoredSeconds(seconds, form), date)
            << "form " << static_cast<int>(form) << " seconds " << seconds;
    }
}

// From 2^32 seconds (the year2106 row) up to 2^33, neighbouring doubles lie 2^-20 s apart, about
// 0.95 microseconds. A stored value is then off by at most 0.48 microseconds, so rounding to the
// nearest microsecond still finds the date, while truncation could land one short.
INSTANTIATE_TEST_SUITE_P(Dates, StoredDateRoundTripTest,
                         testing::Values(DateCase{"epoch1970", 0}, DateCase{"epoch2001", 978'307'200'000'000},
                                         DateCase{"oneMicrosecondBefore1970", -1},
                                         DateCase{"oneMicrosecondBefore2001", 978'307'199'999'999},
                                         DateCase{"lastMicrosecondOfASecond", 1'700'000'000'999'999},
                                         DateCase{"firstMicrosecondOfASecond", 1'700'000'000'000'001},
                                         DateCase{"tenthsThatBinaryCannotHold", 1'700'000'000'100'000},
                                         DateCase{"year1800", -5'364'662'399'345'679},
                                         DateCase{"year2106", 4'294'967'296'999'999},
                                         DateCase{"year2200", 7'258'118'400'123'457}),
                         [](const auto &info) { return info.param.name; });

TEST(StoredDateTest, FormsDifferByTheOffsetOf2001)
{
    const Date date = dateFromWholeSecondsSince1970(1'700'000'000) + microseconds(250'000);
    EXPECT_EQ(storedSeconds(date, DateForm::secondsSince1970), 1'700'000'000.25);
    EXPECT_EQ(storedSeconds(date, DateForm::secondsSince2001), 721'692'800.25);
    EXPECT_EQ(dateFromStoredSeconds(0.1, DateForm::secondsSince2001),
              Date(microseconds(978'307'200'100'000)));
}

TEST(StoredDateTest, RefusesNumbersThatAreNoDate)
{
    // -1e17 is finite, but as microseconds it is -1e23, far past the 64-bit limit of about 9.2e18,
    // so finiteness alone does not make a number a date.
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e17}) {
        EXPECT_EQ(dateFromStoredSeconds(seconds, DateForm::secondsSince1970), std::nullopt) << seconds;
    }
}

TEST(StoredDateTest, WholeSecondsDropTheFractionTowardZero)
{
    EXPECT_EQ(wholeSecondsSince1970(Date(microseconds(1'999'999))), 1);
    // -1.5 s gives -1; flooring would give -2.
    EXPECT_EQ(wholeSecondsSince1970(Date(microseconds(-1'500'000))), -1);
    EXPECT_EQ(dateFromWholeSecondsSince1970(-1), Date(microseconds(-1'000'000)));
}

TEST(StoredDateTest, TimesEnterAtTheNearestMicrosecond)
{
    using std::chrono::nanoseconds;
    const std::chrono::system_clock::time_point base{};
    EXPECT_EQ(toDate(base + nanoseconds(1'000'499)), Date(microseconds(1'000)));
    EXPECT_EQ(toDate(base + nanoseconds(1'000'501)), Date(microseconds(1'001)));
    // -1.6 microseconds goes to -2; truncation would give -1.
    EXPECT_EQ(toDate(base - nanoseconds(1'600)), Date(microseconds(-2)));
}

} // namespace
} // namespace corvane
