/*
 * Keeps the rule list in memory and passes each change on in a fixed order: an operation edits a
 * copy, hands it to setRules, which signals when the list differs, and then calls save. Observers
 * connected directly therefore run before the store is written. Loading and saving both go through
 * StoredDocument, with unreadable_ carrying a refused value from one to the other.
 */
#include "Corvane/Styling/StylingModel.h"

#include "Corvane/Preferences/StoredDocument.h"
#include "TransferCore/ListMove.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane {

StylingModel::StylingModel(UserDefaults &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    if (auto rules = StoredDocument::read(defaults_, storageKey, unreadable_, &StylingRules::decode))
        rules_ = std::move(*rules);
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
    StoredDocument::write(defaults_, storageKey, unreadableKey, unreadable_,
                          QByteArray::fromStdString(encoded));
}

void StylingModel::add(StylingRule rule)
{
    // The edit is made on a copy because setRules compares with rules_; changed in place, the two
    // would be equal and rulesChanged would not be emitted.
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
    setRules(StylingRules{movedElements(rules_.rules, std::move(offsets), destination)});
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
