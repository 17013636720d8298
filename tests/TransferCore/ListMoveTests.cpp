// The reordering of a list's drag: offsets and a destination counted before the move.

#include "TransferCore/ListMove.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct MoveCase {
    const char *name;
    std::vector<int> offsets;
    // A gap counted in the list before anything is taken out: 0 is before "a", 5 after "e".
    int destination;
    std::string expected; // of "abcde"
};

class ListMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(ListMoveTest, Moves)
{
    const std::vector<char> list{'a', 'b', 'c', 'd', 'e'};
    const std::vector<char> moved = movedElements(list, GetParam().offsets, GetParam().destination);
    EXPECT_EQ(std::string(moved.begin(), moved.end()), GetParam().expected);
}

// Moving offset 1 to 3 takes "b" out and puts it before "d", giving "acbde"; destination 2 would
// leave it in place. Offsets {3, 0} with destination 2 put "a" and "d" before "c" in list order,
// not in the order given. Offsets -1 and 9 name no element and are ignored, a repeated offset
// moves its element once, and destination 99 acts as the end.
INSTANTIATE_TEST_SUITE_P(Cases, ListMoveTest,
                         testing::Values(MoveCase{"FirstToEnd", {0}, 5, "bcdea"},
                                         MoveCase{"LastToStart", {4}, 0, "eabcd"},
                                         MoveCase{"DownOnePlaceIsDestinationTwoAhead", {1}, 3, "acbde"},
                                         MoveCase{"OntoItselfStays", {2}, 2, "abcde"},
                                         MoveCase{"JustAfterItselfStays", {2}, 3, "abcde"},
                                         MoveCase{"SeveralKeepTheirOrder", {3, 0}, 2, "badce"},
                                         MoveCase{"RepeatedOffsetCountsOnce", {1, 1}, 0, "bacde"},
                                         MoveCase{"OutsideOffsetsPassedOver", {-1, 9, 4}, 1, "aebcd"},
                                         MoveCase{"DestinationBeyondTheEnd", {0}, 99, "bcdea"},
                                         MoveCase{"NothingMoved", {}, 1, "abcde"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
