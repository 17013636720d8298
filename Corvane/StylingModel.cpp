/*
 * Owns the rule list, decodes it from the store on construction and encodes it whole on save. The
 * operations work on a copy, pass it to setRules and then save, so directly connected observers
 * hear of a change before it is stored. A stored value that could not be decoded waits in
 * unreadable_ until a save succeeds in encoding.
 */
#include "Corvane/StylingModel.h"

#include "TransferCore/DecodingError.h"

#include <algorithm>
#include <set>

namespace corvane {

StylingModel::StylingModel(UserDefaults &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    std::optional<UserDefaults::Value> stored = defaults_.object(storageKey);
    if (!stored)
        return;
    if (stored->is_binary()) {
        const auto &bytes = stored->get_binary();
        try {
            rules_ = StylingRules::decode(
                std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
            return;
        } catch (const DecodingError &) {
        }
    }
    // Reached when the value is not binary or decode threw; rules_ is then still empty, since the
    // assignment never took place.
    unreadable_ = std::move(stored);
}

void StylingModel::setRules(StylingRules rules)
{
    if (rules == rules_)
        return;
    rules_ = std::move(rules);
    emit rulesChanged();
}

void StylingModel::save()
{
    std::string encoded;
    try {
        encoded = rules_.encode();
    } catch (const nlohmann::json::exception &) {
        return; // text that is no UTF-8; the stored value stays
    }
    // Comes after encoding, so a failed encode leaves both keys untouched, and before setData,
    // which replaces the original. The reset keeps later saves from writing the copy again.
    if (unreadable_) {
        defaults_.set(unreadableKey, std::move(*unreadable_));
        unreadable_.reset();
    }
    defaults_.setData(storageKey, QByteArray::fromStdString(encoded));
}

void StylingModel::add(StylingRule rule)
{
    StylingRules changed = rules_;
    changed.rules.push_back(std::move(rule));
    setRules(std::move(changed));
    save();
}

void StylingModel::remove(const Uuid &id)
{
    StylingRules changed = rules_;
    std::erase_if(changed.rules, [&](const StylingRule &rule) { return rule.id == id; });
    setRules(std::move(changed));
    save();
}

void StylingModel::move(std::vector<int> offsets, int destination)
{
    const int count = static_cast<int>(rules_.rules.size());
    // A set drops repeated offsets, so no rule is moved twice.
    std::set<int> moving;
    for (int offset : offsets) {
        if (offset >= 0 && offset < count)
            moving.insert(offset);
    }
    destination = std::clamp(destination, 0, count);
    StylingRules changed;
    std::vector<StylingRule> moved;
    // Counts the staying rules before the destination, as taking out the moved ones shifts
    // positions. For A B C D with offsets 0 and 2 and destination 3, B and D stay, only B lies
    // before 3, so A and C go in at 1: B A C D.
    int insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (moving.contains(i)) {
            moved.push_back(rules_.rules[i]);
            continue;
        }
        if (i < destination)
            ++insertAt;
        changed.rules.push_back(rules_.rules[i]);
    }
    changed.rules.insert(changed.rules.begin() + insertAt, moved.begin(), moved.end());
    setRules(std::move(changed));
    save();
}

void StylingModel::update(const StylingRule &rule)
{
    StylingRules changed = rules_;
    const auto found = std::find_if(changed.rules.begin(), changed.rules.end(),
                                    [&](const StylingRule &r) { return r.id == rule.id; });
    if (found == changed.rules.end())
        return;
    *found = rule;
    setRules(std::move(changed));
    save();
}

} // namespace corvane
