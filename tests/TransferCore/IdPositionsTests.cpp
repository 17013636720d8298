/*
 * Tests an index that finds an id's position in a list kept outside it. The index is handed a
 * callable that gives the id at a position, so list and index must change in step: the list first,
 * then put or assign. The tests use a vector as the truth and compare each lookup with it.
 */
#include "TransferCore/IdPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvane {
namespace {

// Ids counted up in their last bytes, the pattern a weak hash would pile into one run of slots.
std::vector<Uuid> patternedIds(std::size_t count)
{
    std::vector<Uuid> ids;
    for (std::size_t index = 0; index < count; ++index) {
        Uuid::Bytes bytes{};
        // The index is split over two bytes, so 300 is stored as 1 and 44, and ids stay distinct
        // up to 65,536 of them.
        bytes[14] = static_cast<std::uint8_t>(index >> 8);
        bytes[15] = static_cast<std::uint8_t>(index);
        ids.emplace_back(bytes);
    }
    return ids;
}

// Serves as its own callable: the index reads ids back through operator().
struct List {
    std::vector<Uuid> ids;
    IdPositions positions;

    const Uuid &operator()(std::size_t position) const { return ids[position]; }
    std::optional<IdPositions::Position> find(const Uuid &id) const { return positions.find(id, *this); }
    void append(const Uuid &id)
    {
        // The id joins the list before put, so the callable can already answer for the new
        // position.
        ids.push_back(id);
        positions.put(id, static_cast<IdPositions::Position>(ids.size() - 1), *this);
    }
};

TEST(IdPositionsTest, FindsEveryIdPutAcrossGrowthAndNoOther)
{
    for (const std::vector<Uuid> &ids : {patternedIds(5'000), [] {
                                             std::vector<Uuid> random(5'000);
                                             std::ranges::generate(random, Uuid::random);
                                             return random;
                                         }()}) {
        // Grown as the ids come, and with room made for all of them first.
        for (const bool reserved : {false, true}) {
            List list;
            EXPECT_FALSE(list.find(ids.front()).has_value()); // empty
            if (reserved)
                list.positions.reserve(ids.size(), list);
            for (const Uuid &id : ids)
                list.append(id);
            EXPECT_EQ(list.positions.size(), ids.size());
            for (std::size_t position = 0; position < ids.size(); ++position)
                ASSERT_EQ(list.find(ids[position]), position);
            EXPECT_FALSE(list.find(Uuid::random()).has_value());
        }
    }
}

TEST(IdPositionsTest, PuttingAKnownIdMovesIt)
{
    List list;
    const Uuid first = Uuid::random();
    list.append(first);
    list.append(Uuid::random());
    list.ids.push_back(first); // the list now shows it last
    list.positions.put(first, 2, list);
    // Known ids aren't added again: the size counts distinct ids, though the list now has three
    // rows.
    EXPECT_EQ(list.positions.size(), 2u);
    EXPECT_EQ(list.find(first), 2u);
}

TEST(IdPositionsTest, AssignFollowsTheListAfterItChanges)
{
    List list;
    for (const Uuid &id : patternedIds(1'000))
        list.append(id);
    const Uuid gone = list.ids[10];
    list.ids.erase(list.ids.begin() + 10);
    std::ranges::reverse(list.ids);
    list.ids.push_back(list.ids.front()); // listed twice: the later position stays
    list.positions.assign(list.ids.size(), list);

    EXPECT_FALSE(list.find(gone).has_value());
    // One of 1,000 ids is erased and one repeated, so the list has 1,000 rows but 999 distinct
    // ids.
    EXPECT_EQ(list.positions.size(), list.ids.size() - 1);
    EXPECT_EQ(list.find(list.ids.front()), list.ids.size() - 1);
    // Position 0 is passed over because its id is also the last one and is found there.
    for (std::size_t position = 1; position + 1 < list.ids.size(); ++position)
        ASSERT_EQ(list.find(list.ids[position]), position);

    list.positions.clear();
    EXPECT_FALSE(list.find(list.ids[1]).has_value());
}

} // namespace
} // namespace corvane
