// The transfer badge: its text and launcher properties from the four inputs, and the launcher entry's Update
// signal as a bystander on a private bus sees it.

#include "Platform/LauncherEntry.h"
#include "Platform/TransferBadge.h"

#include "tests/support/CoreTestApplication.h"
#include "tests/support/DbusMock.h"
#include "tests/support/DbusMonitor.h"

#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Upper limit for each wait on the bus, in milliseconds; a wait ends as soon as its condition
// holds.
constexpr int patienceMs = 20'000;

// The launcher properties as "key=value" words in key order, the types left out.
std::string describe(const QVariantMap &properties)
{
    QStringList words;
    // QVariantMap iterates in ascending key order, which keeps the resulting string the same
    // whatever the order of insertion.
    for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
        const QVariant &value = property.value();
        const QString shown =
            value.typeId() == QMetaType::Bool ? (value.toBool() ? "true" : "false") : value.toString();
        words.append(property.key() + "=" + shown);
    }
    return words.join(' ').toStdString();
}

// The four inputs of the badge, followed by the text and the described properties expected from
// them. An empty `progress` stands for sizes that are not known.
struct BadgeCase {
    const char *name;
    std::int64_t active;
    std::int64_t attention;
    std::optional<double> progress;
    bool showsProgress;
    const char *text;
    const char *properties;
};

// The rows fix an order of precedence: a switched-off setting hides everything, then a count
// needing attention wins over progress, then nothing active gives an empty badge, and only then do
// unknown sizes or a percentage decide the text.
class TransferBadgeTest : public testing::TestWithParam<BadgeCase> {};

TEST_P(TransferBadgeTest, TextAndLauncherProperties)
{
    const BadgeCase &row = GetParam();
    // The decision depends on the arguments alone, so these rows need neither a bus nor an
    // application object.
    const TransferBadge badge =
        TransferBadge::decide(row.active, row.attention, row.progress, row.showsProgress);
    EXPECT_EQ(badge.text().toStdString(), row.text);
    EXPECT_EQ(describe(badge.launcherProperties()), row.properties);
}

// Both flags are present and false, while the count and progress values are left out altogether.
constexpr const char *hidden = "count-visible=false progress-visible=false";
// The conversion to double rounds up to 2 to the power of 63, one more than the integer type can
// hold. As a fraction it is multiplied by 100 on top, so its row expects the percentage to stop at
// the largest 64-bit value.
constexpr double largestFraction = static_cast<double>(std::numeric_limits<std::int64_t>::max());

// Percentages are cut, not rounded: 0.4567 gives 45% and a launcher value of 0.45. Plain
// truncation would not do, since 0.29 times 100 is slightly below 29 in floating point and would
// give 28%. Above the whole, text and launcher part ways: 1.5 shows as 150%, but the launcher's
// progress stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, TransferBadgeTest,
    testing::Values(BadgeCase{"settingOffHidesAttention", 2, 3, 0.5, false, "", hidden},
                    BadgeCase{"settingOffHidesProgress", 1, 0, 0.5, false, "", hidden},
                    BadgeCase{"attentionBeatsPercentage", 5, 3, 0.5, true, "3",
                              "count=3 count-visible=true progress-visible=false"},
                    BadgeCase{"attentionWithNothingActive", 0, 1, std::nullopt, true, "1",
                              "count=1 count-visible=true progress-visible=false"},
                    BadgeCase{"attentionWithoutGrouping", 0, 1234567, std::nullopt, true, "1234567",
                              "count=1234567 count-visible=true progress-visible=false"},
                    BadgeCase{"nothingActive", 0, 0, 0.5, true, "", hidden},
                    BadgeCase{"unknownSizes", 2, 0, std::nullopt, true, "\u2026", hidden},
                    BadgeCase{"noBytesConfirmed", 1, 0, 0.0, true, "0%",
                              "count-visible=false progress=0 progress-visible=true"},
                    BadgeCase{"fractionDropped", 1, 0, 0.4567, true, "45%",
                              "count-visible=false progress=0.45 progress-visible=true"},
                    BadgeCase{"oneByteShort", 1, 0, 999.0 / 1000.0, true, "99%",
                              "count-visible=false progress=0.99 progress-visible=true"},
                    BadgeCase{"exactRatioNotLostToRounding", 1, 0, 29.0 / 100.0, true, "29%",
                              "count-visible=false progress=0.29 progress-visible=true"},
                    BadgeCase{"everyByte", 1, 0, 1.0, true, "100%",
                              "count-visible=false progress=1 progress-visible=true"},
                    BadgeCase{"moreThanAnnouncedIsFullOnTheLauncher", 1, 0, 1.5, true, "150%",
                              "count-visible=false progress=1 progress-visible=true"},
                    BadgeCase{"percentageBeyond64Bits", 1, 0, largestFraction, true, "9223372036854775807%",
                              "count-visible=false progress=1 progress-visible=true"}),
    [](const auto &info) { return std::string(info.param.name); });

// The application object comes first: the private bus needs it.
class LauncherEntryTest : public testing::Test, protected test::CoreTestApplication {
protected:
    // Base classes are constructed before members, so the application object from the base already
    // exists when this bus starts.
    test::DbusMock bus;
};

TEST_F(LauncherEntryTest, EveryUpdateIsOneSignalWithTheBadgesProperties)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    // The rule limits the monitor to signals of the launcher interface, so other traffic on the
    // bus does not enter the count.
    test::DbusMonitor monitor(bus.address(),
                              QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'"));
    // The monitor must be listening before the first update, because a bus does not keep signals
    // for those who join later.
    ASSERT_TRUE(monitor.waitUntilReady(patienceMs)) << "dbus-monitor did not listen";

    LauncherEntry entry(bus.connection());
    // Attention is 2, so the count is sent and the progress of 0.5 is not.
    entry.update(4, 2, 0.5, true);
    entry.update(3, 0, 0.4567, true);
    entry.update(3, 0, 0.4567, true); // unchanged: sent again all the same
    entry.update(3, 0, std::nullopt, true);
    entry.update(0, 0, std::nullopt, true);

    // One map for each update above, in the order of sending. The types are part of the comparison
    // here, which the described strings of the badge test leave out: the count has to travel as a
    // 64-bit integer and the progress as a double.
    const std::vector<std::map<QString, QString>> expected{
        {{"count", "int64 2"}, {"count-visible", "boolean true"}, {"progress-visible", "boolean false"}},
        {{"progress", "double 0.45"},
         {"count-visible", "boolean false"},
         {"progress-visible", "boolean true"}},
        {{"progress", "double 0.45"},
         {"count-visible", "boolean false"},
         {"progress-visible", "boolean true"}},
        {{"count-visible", "boolean false"}, {"progress-visible", "boolean false"}},
        {{"count-visible", "boolean false"}, {"progress-visible", "boolean false"}},
    };
    // Waits for at least the expected number, so surplus signals do not end in a timeout; the
    // exact count is checked after the pause.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return monitor.messages(QStringLiteral("Update")).size() >= expected.size(); }, patienceMs));
    QTest::qWait(100); // nothing more follows
    const std::vector<test::DbusMonitor::Message> seen = monitor.messages(QStringLiteral("Update"));
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t index = 0; index < seen.size(); ++index) {
        // Adds the update's number to a failure message, which would otherwise not tell the five
        // rounds apart.
        SCOPED_TRACE("update " + std::to_string(index));
        EXPECT_EQ(seen[index].kind, QStringLiteral("signal"));
        EXPECT_EQ(seen[index].path, QStringLiteral("/app/corvane/LauncherEntry"));
        // The application's address must be the signal's only text argument; the properties are
        // compared separately below.
        EXPECT_EQ(seen[index].texts, QStringList{QStringLiteral("application://corvane.desktop")});
        EXPECT_EQ(seen[index].variants, expected[index]);
    }
}

} // namespace
} // namespace corvane
