/*
 * Checks the records that two-way sync keeps between runs: the key that identifies a pair of
 * folders, and the baseline of what each side last held. SyncPair puts its two sides in a fixed
 * order, so that either way round gives one key, and notes in isSwapped whether it had to exchange
 * them. The baseline tests cover the JSON form of its entries and the exchange of their sides.
 */
#include <gtest/gtest.h>

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/TwoWaySyncBaseline.h"

namespace corvane {
namespace {

TEST(SyncPairTest, TheSameFoldersGiveOneKeyEitherWayRound)
{
    const std::string server = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
    const SyncPair leftLocal = SyncPair::make("local", "/Users/a/x", server, "/srv/x");
    const SyncPair rightLocal = SyncPair::make(server, "/srv/x", "local", "/Users/a/x");
    // Byte 1F parts endpoint from path and 1E parts the sides. The server comes first because "0"
    // sorts before "l".
    EXPECT_EQ(leftLocal.key, server + "\x1F/srv/x\x1Elocal\x1F/Users/a/x");
    EXPECT_EQ(rightLocal.key, leftLocal.key);
    EXPECT_TRUE(leftLocal.isSwapped);
    EXPECT_FALSE(rightLocal.isSwapped);
    // Equal sides count as already in order.
    EXPECT_FALSE(SyncPair::make("local", "/same", "local", "/same").isSwapped);
}

TEST(SyncPairTest, SidesAreOrderedByComposedCodePoints)
{
    // "é" written decomposed composes to U+00E9, which sorts after "z"; as raw bytes (e, U+0301) it would
    // not.
    const SyncPair pair = SyncPair::make("local", "/e\u0301", "local", "/z");
    EXPECT_TRUE(pair.isSwapped);
    // Composition serves the ordering only; the key keeps the path's decomposed spelling.
    EXPECT_EQ(pair.key, "local\x1F/z\x1Elocal\x1F/e\u0301");
    EXPECT_FALSE(SyncPair::make("local", "/Z", "local", "/a").isSwapped);
}

TEST(TwoWaySyncRecordsTest, SnapshotsEncodeOnlyWhatIsKnown)
{
    const TwoWaySync::Snapshot empty;
    EXPECT_EQ(Json(empty).dump(), "{}");
    const TwoWaySync::Snapshot full{12, Date(std::chrono::seconds(978307200 + 60))};
    // Times are stored as seconds since 2001, so 978307200 + 60 becomes 60.0.
    EXPECT_EQ(Json(full).dump(), R"({"modifiedAt":60.0,"size":12})");
    const TwoWaySync::BaselineEntry entry{full, empty};
    EXPECT_EQ(Json(entry).get<TwoWaySync::BaselineEntry>(), entry);
    // An empty snapshot is valid, but an entry must name both sides; here "right" is missing.
    EXPECT_THROW(Json::parse(R"({"left":{}})").get<TwoWaySync::BaselineEntry>(), DecodingError);
    EXPECT_THROW(Json::parse(R"({"size":"12"})").get<TwoWaySync::Snapshot>(), DecodingError);
}

TEST(TwoWaySyncRecordsTest, SwappingExchangesEverySide)
{
    const TwoWaySync::Snapshot a{1, std::nullopt};
    const TwoWaySync::Snapshot b{2, std::nullopt};
    const TwoWaySync::Baseline baseline{{"x", {a, b}}, {"y/z", {b, b}}};
    EXPECT_EQ(TwoWaySync::swappedBaseline(baseline, false), baseline);
    const TwoWaySync::Baseline swapped = TwoWaySync::swappedBaseline(baseline, true);
    EXPECT_EQ(swapped.at("x"), (TwoWaySync::BaselineEntry{b, a}));
    EXPECT_EQ(TwoWaySync::swappedBaseline(swapped, true), baseline);
}

} // namespace
} // namespace corvane
