#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/Tabs/SavedTab.h"

namespace corvane {

// A named layout of the tabs of both sides. Layouts are told apart by `name`: saving one replaces the layout
// of the same name.
struct TabSet {
    std::string name;            // as the user typed it, trimmed
    std::vector<SavedTab> left;  // in strip order
    std::vector<SavedTab> right; // in strip order

    // The server profiles the layout's tabs name that are not in `existing`: left tabs then right tabs, each
    // identifier once, sorted by its text.
    std::vector<Uuid> missingProfileIDs(const std::unordered_set<Uuid> &existing) const;

    friend bool operator==(const TabSet &, const TabSet &) = default;
};

// Keys "name", "left" and "right", all required.
void to_json(nlohmann::json &json, const TabSet &set);
void from_json(const nlohmann::json &json, TabSet &set);

} // namespace corvane
