/*
 * Checks the bookkeeping that gives each queued item an index in join order and a place within its
 * job. Items are added under a job, then looked up by id, by index and by job, and dropped again
 * from the end. Two jobs are interleaved so that an item's index and its place in its job differ.
 * A long run repeats the lookups over thousands of items, with the expected places worked out by
 * arithmetic.
 */
#include "TransferCore/Queue/QueueOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using Index = QueueOrder::Index;

std::vector<Uuid> addItems(QueueOrder &order, const Uuid &jobID, std::size_t count)
{
    std::vector<Uuid> ids;
    for (std::size_t made = 0; made < count; ++made) {
        ids.push_back(Uuid::random());
        EXPECT_TRUE(order.add(ids.back(), jobID).has_value());
    }
    return ids;
}

class QueueOrderTest : public testing::Test {
protected:
    // Job a's items, then job b's, then more of a's: a's list has a gap where b's are.
    QueueOrderTest()
        : first(addItems(order, a, 3)), between(addItems(order, b, 2)), later(addItems(order, a, 2))
    {}

    std::vector<Index> itemsOf(const Uuid &jobID) const
    {
        const auto items = order.jobItems(jobID);
        return {items.begin(), items.end()};
    }

    QueueOrder order;
    // Members are initialised in declaration order, so the order and both job ids must stay above
    // the three lists, whose initialisers use them.
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const std::vector<Uuid> first;
    const std::vector<Uuid> between;
    const std::vector<Uuid> later;
};

TEST_F(QueueOrderTest, ItemsKeepTheirIndexInJoinOrderAndTheirPlaceInTheirJob)
{
    EXPECT_EQ(order.size(), 7u);
    EXPECT_EQ(itemsOf(a), (std::vector<Index>{0, 1, 2, 5, 6}));
    EXPECT_EQ(itemsOf(b), (std::vector<Index>{3, 4}));
    EXPECT_TRUE(itemsOf(Uuid::random()).empty());

    EXPECT_EQ(order.find(later[0]), 5u);
    EXPECT_EQ(order.idAt(5), later[0]);
    EXPECT_EQ(order.jobAt(5), a);
    // Index 5 is a's fourth item, after 0, 1 and 2; b's 3 and 4 do not count towards its place.
    EXPECT_EQ(order.positionInJob(5), 3u);
    EXPECT_EQ(order.positionInJob(4), 1u);
    EXPECT_FALSE(order.find(Uuid::random()).has_value());

    // A known item is not added again, under any job.
    EXPECT_FALSE(order.add(between[1], a).has_value());
    EXPECT_EQ(order.size(), 7u);
    EXPECT_EQ(itemsOf(a).size(), 5u);
}

TEST_F(QueueOrderTest, ForgettingTheLastItemsLeavesTheOthersWhereTheyWere)
{
    order.forgetLast(2); // a's later ones
    EXPECT_EQ(order.size(), 5u);
    EXPECT_FALSE(order.find(later[0]).has_value());
    EXPECT_EQ(itemsOf(a), (std::vector<Index>{0, 1, 2}));
    EXPECT_EQ(order.find(between[1]), 4u);

    order.forgetLast(2); // all of b's: b stays known, without items
    EXPECT_TRUE(itemsOf(b).empty());
    EXPECT_EQ(order.find(first[2]), 2u);

    // Those forgotten may join again, and take the next indices.
    EXPECT_EQ(order.add(later[1], b), 3u);
    // The item rejoining here was a's at index 6; nothing of its old job or index may remain.
    EXPECT_EQ(itemsOf(b), std::vector<Index>{3});
    EXPECT_EQ(order.positionInJob(3), 0u);

    // Only four items are left, so a count beyond the size must simply empty the order.
    order.forgetLast(100);
    EXPECT_EQ(order.size(), 0u);
    EXPECT_FALSE(order.find(first[0]).has_value());
}

TEST(QueueOrderLongTest, EveryItemOfALongQueueIsFoundWithItsPlace)
{
    QueueOrder order;
    const Uuid one = Uuid::random();
    const Uuid other = Uuid::random();
    std::vector<Uuid> ids;
    for (std::size_t index = 0; index < 20'000; ++index) {
        ids.push_back(Uuid::random());
        ASSERT_EQ(order.add(ids.back(), index % 4 == 0 ? other : one), index);
    }
    order.forgetLast(5'000);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (index >= 15'000) {
            ASSERT_FALSE(order.find(ids[index]).has_value());
            continue;
        }
        ASSERT_EQ(order.find(ids[index]), index);
        // Rounds index / 4 up, as `other` owns 0, 4, 8 and so on. For index 5 it gives 2 (items 0
        // and 4), so the item is at place 5 - 2 = 3 in `one`, after 1, 2 and 3.
        const std::size_t ofOther = (index + 3) / 4; // of `other`'s items, those before this one
        ASSERT_EQ(order.positionInJob(static_cast<Index>(index)), index % 4 == 0 ? ofOther : index - ofOther);
    }
}

} // namespace
} // namespace corvane
