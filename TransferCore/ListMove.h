#pragma once

// The reordering a list's drag gives: the elements at a set of offsets move, in their order, to a
// destination counted in positions of the list before the move (0 for the start, the length for the end).
// Offsets outside the list are passed over and repeated ones count once; a destination outside the list is
// taken as its nearer end. Pure; any thread.

#include <algorithm>
#include <set>
#include <vector>

namespace corvane {

template <typename T>
std::vector<T> movedElements(const std::vector<T> &list, std::vector<int> offsets, int destination)
{
    const int count = static_cast<int>(list.size());
    std::set<int> moving;
    for (int offset : offsets) {
        if (offset >= 0 && offset < count)
            moving.insert(offset);
    }
    destination = std::clamp(destination, 0, count);
    std::vector<T> kept;
    std::vector<T> moved;
    int insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (moving.contains(i)) {
            moved.push_back(list[i]);
            continue;
        }
        if (i < destination)
            ++insertAt;
        kept.push_back(list[i]);
    }
    kept.insert(kept.begin() + insertAt, moved.begin(), moved.end());
    return kept;
}

} // namespace corvane
