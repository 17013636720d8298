/*
 * Tests how tabs and named sets of tabs are written as JSON and read back, and that unreadable
 * input ends in a DecodingError and not in a default value. The last test asks a set which
 * profiles its tabs refer to that are not among the existing ones.
 */
#include <gtest/gtest.h>

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/Tabs/TabSet.h"

namespace corvane {
namespace {

// The parsed optionals are dereferenced unchecked, so both texts have to be valid UUIDs. first
// also sorts before second as text, which the test of missing profiles relies on.
const Uuid first = *Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const Uuid second = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(TabLockTest, NamesTitlesAndOrder)
{
    EXPECT_EQ(allCases<TabLock>(),
              (std::array{TabLock::unlocked, TabLock::locked, TabLock::lockedAllowingChanges}));
    EXPECT_EQ(title(TabLock::unlocked), "Unlocked");
    EXPECT_EQ(title(TabLock::locked), "Locked to this folder");
    EXPECT_EQ(title(TabLock::lockedAllowingChanges), "Locked, but may wander");
    // Stored names are matched with their case, so the capitalised form is unknown.
    EXPECT_EQ(parseEnum<TabLock>("Locked"), std::nullopt);
}

TEST(SavedTabTest, EncodesItsProfileOnlyWhenPresent)
{
    const SavedTab local{"/home/me", TabLock::lockedAllowingChanges, std::nullopt};
    EXPECT_EQ(Json(local).dump(), R"({"location":"/home/me","lock":"lockedAllowingChanges"})");
    const SavedTab remote{"/srv", TabLock::locked, first};
    EXPECT_EQ(Json(remote)["profileID"], first.toString());
    EXPECT_EQ(Json(remote).get<SavedTab>(), remote);
    // A null profileID reads like a missing one, and the unknown key is ignored.
    EXPECT_EQ(
        Json::parse(R"({"location":"/a","lock":"unlocked","profileID":null,"extra":1})").get<SavedTab>(),
        (SavedTab{"/a", TabLock::unlocked, std::nullopt}));
}

TEST(SavedTabTest, RefusesWhatItCannotRead)
{
    // In turn: a lock name in the wrong case, no location, and a profileID that is no UUID.
    for (const char *text : {R"({"location":"/a","lock":"Locked"})", R"({"lock":"locked"})",
                             R"({"location":"/a","lock":"locked","profileID":"first"})"})
        EXPECT_THROW(Json::parse(text).get<SavedTab>(), DecodingError) << text;
}

TEST(TabSetTest, RoundTripsAndComparesInOrder)
{
    const TabSet set{"Work",
                     {{"/a", TabLock::unlocked, std::nullopt}, {"/b", TabLock::locked, first}},
                     {{"/c", TabLock::unlocked, second}}};
    EXPECT_EQ(Json(set).get<TabSet>(), set);
    TabSet reordered = set;
    std::swap(reordered.left[0], reordered.left[1]);
    EXPECT_NE(reordered, set);
    // One of the two tab lists is missing, and it is not read as empty.
    EXPECT_THROW(Json::parse(R"({"name":"x","left":[]})").get<TabSet>(), DecodingError);
}

TEST(TabSetTest, MissingProfilesAreListedOnceInTextOrder)
{
    const Uuid existing = Uuid::random();
    const TabSet set{"Mixed",
                     {{"/1", TabLock::unlocked, second},
                      {"/2", TabLock::unlocked, existing},
                      {"/3", TabLock::unlocked, second},
                      {"/4", TabLock::unlocked, std::nullopt}},
                     {{"/5", TabLock::unlocked, first},
                      {"/6", TabLock::unlocked, second},
                      {"/7", TabLock::unlocked, existing}}};
    // second is used three times across both lists and reported once. first turns up only in the
    // later list yet leads the result, so the order is by text and not by position.
    EXPECT_EQ(set.missingProfileIDs({existing}), (std::vector{first, second}));
    EXPECT_EQ(set.missingProfileIDs({existing, first, second}), std::vector<Uuid>{});
    EXPECT_EQ((TabSet{"Local", {{"/", TabLock::unlocked, std::nullopt}}, {}}).missingProfileIDs({}),
              std::vector<Uuid>{});
}

} // namespace
} // namespace corvane
