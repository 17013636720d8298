/*
 * Keeps a pane's back and forward lists as two stacks whose top is the last element. Leaving a
 * folder pushes onto one and clears the other, while a step moves one entry across.
 */
#include "Corvane/Pane/PaneHistory.h"

#include "Corvane/Pane/StoredValue.h"

#include <algorithm>
#include <set>

namespace corvane {

void PaneHistory::setEarlier(std::vector<std::string> earlier)
{
    if (StoredValue::store(earlier_, std::move(earlier)))
        emit changed(Field::earlier);
}

void PaneHistory::setLater(std::vector<std::string> later)
{
    if (StoredValue::store(later_, std::move(later)))
        emit changed(Field::later);
}

void PaneHistory::leave(const std::string &current)
{
    earlier_.push_back(current);
    emit changed(Field::earlier);
    setLater({});
}

std::string PaneHistory::step(bool back, const std::string &current)
{
    // With earlier [A, B] and current C, a step back returns B and leaves earlier [A], with C
    // pushed onto later.
    std::vector<std::string> &source = back ? earlier_ : later_;
    std::vector<std::string> &target = back ? later_ : earlier_;
    std::string destination = source.back();
    source.pop_back();
    emit changed(back ? Field::earlier : Field::later);
    target.push_back(current);
    emit changed(back ? Field::later : Field::earlier);
    return destination;
}

std::vector<std::string> PaneHistory::recent(const std::string &current) const
{
    constexpr std::size_t most = 10;
    // Seeding the set with `current` keeps it out of the result; names are compared in NFC but
    // returned as stored.
    std::set<std::string> seen{toNFC(current)};
    std::vector<std::string> found;
    for (auto earlier = earlier_.rbegin(); earlier != earlier_.rend() && found.size() < most; ++earlier) {
        if (seen.insert(toNFC(*earlier)).second)
            found.push_back(*earlier);
    }
    return found;
}

} // namespace corvane
