/*
 * Pins the JSON form and the equality of the two bookmark records, both by decoding literal text
 * and by encoding and decoding again.
 */
#include <gtest/gtest.h>

#include "TransferCore/Bookmarks/BookmarkGroup.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"

namespace corvane {
namespace {

const Uuid groupID = *Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const Uuid profileID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(BookmarkGroupTest, EncodesItsThreeKeys)
{
    const BookmarkGroup group{groupID, "Clients", 3};
    EXPECT_EQ(Json(group).dump(),
              R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","name":"Clients","sortOrder":3})");
    // UUID text is read in either letter case and the unknown key "x" is ignored, so the result
    // equals the group above.
    EXPECT_EQ(
        Json::parse(R"({"id":"0e984725-c51c-4bf4-9960-e1c80e27aba0","name":"Clients","sortOrder":3,"x":0})")
            .get<BookmarkGroup>(),
        group);
    // A missing sortOrder throws; it is not filled with a default.
    EXPECT_THROW(
        Json::parse(R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","name":"Clients"})").get<BookmarkGroup>(),
        DecodingError);
}

TEST(FavoritePathTest, LeavesAnAbsentLocalFolderOut)
{
    const FavoritePath favorite{groupID, profileID, "logs", "/var/log", std::nullopt};
    const Json encoded = favorite;
    EXPECT_EQ(encoded.size(), 4u);
    EXPECT_FALSE(encoded.contains("localPath"));
    // An explicit null must decode just as a missing key does.
    Json withNull = encoded;
    withNull["localPath"] = nullptr;
    EXPECT_EQ(withNull.get<FavoritePath>(), favorite);

    const FavoritePath paired{groupID, profileID, "logs", "/var/log", "/home/me/logs"};
    EXPECT_EQ(Json(paired).get<FavoritePath>(), paired);
    // Equality takes in the id, so two otherwise identical favourites differ.
    FavoritePath otherID = paired;
    otherID.id = Uuid::random();
    EXPECT_NE(otherID, paired);
    // Only profileID is malformed here; the missing localPath would be accepted.
    EXPECT_THROW(Json::parse(R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","profileID":"x","label":"a",)"
                             R"("remotePath":"/"})")
                     .get<FavoritePath>(),
                 DecodingError);
}

} // namespace
} // namespace corvane
