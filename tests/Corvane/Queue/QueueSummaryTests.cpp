/*
 * Checks how the states of transfer rows turn into the queue's counts and how the summary strip
 * shows them. A table of state lists goes through countQueueRows and is compared with whole
 * QueueCounts values. The strip tests then feed counts to setCounts, some taken from
 * countQueueRows and some written by hand, and read back the label texts, accessible names and
 * colours.
 */
#include "Corvane/Queue/QueueCounts.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Widgets/PromptParts.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <vector>

namespace corvane {
namespace {

using enum TransferState;

struct CountsCase {
    const char *name;
    std::vector<TransferState> states;
    QueueCounts expected;
};

class QueueCountsTest : public ::testing::TestWithParam<CountsCase> {};

TEST_P(QueueCountsTest, CountsRowsByState)
{
    EXPECT_EQ(countQueueRows(GetParam().states), GetParam().expected);
}

// Expands runs into a flat list in the order given: {{paused, 1}, {failed, 2}} becomes paused,
// failed, failed.
std::vector<TransferState> repeated(std::initializer_list<std::pair<TransferState, int>> runs)
{
    std::vector<TransferState> states;
    for (const auto &[state, times] : runs)
        states.insert(states.end(), static_cast<std::size_t>(times), state);
    return states;
}

// The expected values are total, active, attention, paused and what can still be cancelled. In
// "mixed", 3 + 1 + 2 + 1 + 4 rows make 11, attention is 2 failed + 1 stuck = 3, and the last 5 is
// 3 transferring + 1 paused + 1 stuck.
INSTANTIATE_TEST_SUITE_P(
    States, QueueCountsTest,
    ::testing::Values(
        CountsCase{"empty", {}, {0, 0, 0, 0, 0}},
        CountsCase{
            "mixed",
            repeated({{transferring, 3}, {paused, 1}, {failed, 2}, {needsAttention, 1}, {completed, 4}}),
            {11, 3, 3, 1, 5}},
        CountsCase{"everyStateOnTheWay",
                   {queued, preparing, transferring, verifying, finalizing, removingSource, removingTarget,
                    waitingForNetwork, retryScheduled, cancelling},
                   {10, 10, 0, 0, 10}},
        CountsCase{"pausedCountsInNeither", {paused, paused}, {2, 0, 0, 2, 2}},
        CountsCase{"finishedCountInNeither", {completed, cancelled}, {2, 0, 0, 0, 0}},
        CountsCase{"failedAndStuckNeedAttention", {failed, needsAttention}, {2, 0, 2, 0, 1}}),
    [](const ::testing::TestParamInfo<CountsCase> &info) { return std::string(info.param.name); });

class QueueSummaryTest : public ::testing::Test {
protected:
    // Declared before the strip, because a widget needs the application object from its
    // construction to its destruction.
    test::TestApplication application;
    QueueSummary strip;
};

TEST_F(QueueSummaryTest, ShowsTheCountsWithAttentionInOrangeFromOne)
{
    strip.setCounts(countQueueRows(
        repeated({{transferring, 3}, {paused, 1}, {failed, 2}, {needsAttention, 1}, {completed, 4}})));
    EXPECT_EQ(strip.activeLabel()->text(), QStringLiteral("3 active"));
    EXPECT_EQ(strip.attentionLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(strip.attentionLabel()->accessibleName(), QStringLiteral("3 needing attention"));
    EXPECT_EQ(strip.attentionLabel()->palette().color(QPalette::WindowText), PromptParts::warningColor);

    // One row is the lowest count that must turn the label orange.
    strip.setCounts({1, 0, 1});
    EXPECT_EQ(strip.attentionLabel()->palette().color(QPalette::WindowText), PromptParts::warningColor);
}

TEST_F(QueueSummaryTest, AnEmptyQueueReadsNoneInTheSecondaryColour)
{
    // Attention starts at 2, so the empty counts have to undo the orange and not merely leave a
    // fresh label alone.
    strip.setCounts({4, 1, 2});
    strip.setCounts({});
    EXPECT_EQ(strip.activeLabel()->text(), QStringLiteral("0 active"));
    EXPECT_EQ(strip.attentionLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(strip.attentionLabel()->accessibleName(), QStringLiteral("0 needing attention"));
    EXPECT_EQ(strip.attentionLabel()->palette().color(QPalette::WindowText),
              PromptParts::secondaryColor(strip.palette()));
}

TEST_F(QueueSummaryTest, ShowAsksToExpand)
{
    QSignalSpy expand(&strip, &QueueSummary::expand);
    strip.showButton()->click();
    EXPECT_EQ(expand.count(), 1);
}

} // namespace
} // namespace corvane
