/*
 * Checks how sizes, durations and counts become coarse labels, how analytics names convert to and
 * from text, and what an emitter keeps, rejects or passes on. The label rows are a table run
 * through one parameterized test. The emitter tests make a few calls and then compare several
 * views of them: the returned record, the emitter's pending records and rejected names, and, where
 * a sink is attached, the records that reached it.
 */
#include "TransferCore/Diagnostics/Analytics.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace corvane {
namespace {

// `label` holds the finished result of a Bucket call rather than its input, so rows for sizes,
// durations and counts, whose argument types differ, can share one type and one test body.
struct BucketCase {
    const char *name;
    std::string label;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// BucketCase; a failing row is then printed by its name.
void PrintTo(const BucketCase &row, std::ostream *out)
{
    *out << row.name;
}

class BucketTest : public testing::TestWithParam<BucketCase> {};

TEST_P(BucketTest, Labels)
{
    EXPECT_EQ(GetParam().label, GetParam().expected);
}

// The unit is binary, so 1GB in the rows is 1024 * MB and 10GB is 10240 * MB.
constexpr std::int64_t MB = 1048576;

// A bucket includes its lower bound and excludes its upper one: 100 * MB - 1 is still "1MB-100MB",
// while 100 * MB is already "100MB-1GB". Missing and negative values, and NaN for durations, give
// "unknown", yet an infinite duration falls in the top bucket. Each row name becomes part of a
// test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, BucketTest,
    testing::Values(
        BucketCase{"SizeNone", Bucket::size(std::nullopt), "unknown"},
        BucketCase{"SizeNegative", Bucket::size(-1), "unknown"}, BucketCase{"SizeZero", Bucket::size(0), "0"},
        BucketCase{"SizeOne", Bucket::size(1), "<1MB"},
        BucketCase{"SizeBelowMB", Bucket::size(MB - 1), "<1MB"},
        BucketCase{"SizeMB", Bucket::size(MB), "1MB-100MB"},
        BucketCase{"SizeBelow100MB", Bucket::size(100 * MB - 1), "1MB-100MB"},
        BucketCase{"Size100MB", Bucket::size(100 * MB), "100MB-1GB"},
        BucketCase{"SizeBelowGB", Bucket::size(1024 * MB - 1), "100MB-1GB"},
        BucketCase{"SizeGB", Bucket::size(1024 * MB), "1GB-10GB"},
        BucketCase{"SizeBelow10GB", Bucket::size(10240 * MB - 1), "1GB-10GB"},
        BucketCase{"Size10GB", Bucket::size(10240 * MB), ">10GB"},
        BucketCase{"DurationNone", Bucket::duration(std::nullopt), "unknown"},
        BucketCase{"DurationNaN", Bucket::duration(std::numeric_limits<double>::quiet_NaN()), "unknown"},
        BucketCase{"DurationNegative", Bucket::duration(-0.1), "unknown"},
        BucketCase{"DurationHalf", Bucket::duration(0.5), "<1s"},
        BucketCase{"DurationOne", Bucket::duration(1), "1s-10s"},
        BucketCase{"DurationTen", Bucket::duration(10), "10s-1m"},
        BucketCase{"DurationJustBelowMinute", Bucket::duration(59.9), "10s-1m"},
        BucketCase{"DurationMinute", Bucket::duration(60), "1m-10m"},
        BucketCase{"DurationTenMinutes", Bucket::duration(600), "10m-1h"},
        BucketCase{"DurationHour", Bucket::duration(3600), ">1h"},
        BucketCase{"DurationInfinite", Bucket::duration(std::numeric_limits<double>::infinity()), ">1h"},
        BucketCase{"CountNone", Bucket::itemCount(std::nullopt), "unknown"},
        BucketCase{"CountNegative", Bucket::itemCount(-3), "unknown"},
        BucketCase{"CountZero", Bucket::itemCount(0), "0"}, BucketCase{"CountOne", Bucket::itemCount(1), "1"},
        BucketCase{"CountTwo", Bucket::itemCount(2), "2-9"},
        BucketCase{"CountTen", Bucket::itemCount(10), "10-99"},
        BucketCase{"CountHundred", Bucket::itemCount(100), "100-999"},
        BucketCase{"CountThousand", Bucket::itemCount(1000), ">=1000"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AnalyticsEventTest, IsMadeFromItsTextValueOnly)
{
    // The text value, not the enumerator's spelling, is what parses; the next check shows that
    // "featureUsed" gives no event.
    EXPECT_EQ(parseEnum<AnalyticsEvent>("feature_used"), AnalyticsEvent::featureUsed);
    EXPECT_EQ(parseEnum<AnalyticsEvent>("featureUsed"), std::nullopt);
    EXPECT_EQ(toString(AnalyticsAttribute::protocolName), "protocol");
    // Adding or removing an attribute changes this count, so the number has to be updated together
    // with the enum.
    EXPECT_EQ(allCases<AnalyticsAttribute>().size(), 9u);
}

class CountingSink : public AnalyticsSink {
public:
    void send(const AnalyticsRecord &record) override { sent.push_back(record); }
    std::vector<AnalyticsRecord> sent;
};

TEST(AnalyticsEmitterTest, DisabledRecordsNothing)
{
    // The emitter is given a pointer to the sink, so the sink is declared first and outlives it.
    CountingSink sink;
    AnalyticsEmitter emitter(&sink, false);
    EXPECT_EQ(emitter.record(AnalyticsEvent::featureUsed, {{AnalyticsAttribute::result, "ok"}}),
              std::nullopt);
    // An enabled emitter would list "path" as rejected. While disabled, it does not even note the
    // name, as the empty rejected set below shows.
    EXPECT_EQ(emitter.recordChecked(AnalyticsEvent::featureUsed, {{"path", "/x"}}), std::nullopt);
    EXPECT_TRUE(emitter.pending().empty());
    EXPECT_TRUE(emitter.rejectedAttributes().empty());
    EXPECT_TRUE(sink.sent.empty());
}

TEST(AnalyticsEmitterTest, RecordCheckedKeepsOnlyExactAttributeNames)
{
    CountingSink sink;
    AnalyticsEmitter emitter(&sink, true);
    // Names match by exact case, so "Protocol" is refused although "protocol" is accepted. Refused
    // attributes do not cost the event: it is still recorded with the one pair that is left.
    const auto made = emitter.recordChecked(AnalyticsEvent::connectionResult,
                                            {{"protocol", "sftp"}, {"Protocol", "ftp"}, {"path", "/home/a"}});
    const AnalyticsRecord expected{AnalyticsEvent::connectionResult, {{"protocol", "sftp"}}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(emitter.rejectedAttributes(), (std::set<std::string>{"Protocol", "path"}));
    EXPECT_EQ(emitter.pending(), std::vector<AnalyticsRecord>{expected});
    EXPECT_EQ(sink.sent, std::vector<AnalyticsRecord>{expected});
}

TEST(AnalyticsEmitterTest, SwitchingOffEmptiesPendingButKeepsRejected)
{
    // A null sink is a valid setup here: records still collect in the pending list.
    AnalyticsEmitter emitter(nullptr, true);
    for (int i = 0; i < 3; ++i)
        emitter.record(AnalyticsEvent::sessionSummary,
                       {{AnalyticsAttribute::itemCountBucket, Bucket::itemCount(i)}});
    emitter.recordChecked(AnalyticsEvent::sessionSummary, {{"host", "x"}});
    // Three records come from the loop. The fourth is the checked one, which counts although its
    // sole attribute, "host", was rejected.
    EXPECT_EQ(emitter.pending().size(), 4u);
    emitter.setEnabled(false);
    // Switching on again before looking shows that the pending records are gone for good, not just
    // hidden while disabled.
    emitter.setEnabled(true);
    EXPECT_TRUE(emitter.pending().empty());
    EXPECT_EQ(emitter.rejectedAttributes(), std::set<std::string>{"host"});
    emitter.record(AnalyticsEvent::featureUsed, {});
    EXPECT_EQ(emitter.pending(), (std::vector<AnalyticsRecord>{{AnalyticsEvent::featureUsed, {}}}));
}

} // namespace
} // namespace corvane
