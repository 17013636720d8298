#pragma once

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/Sync/TwoWaySyncSnapshot.h"

namespace corvane::TwoWaySync {

// The state of one relative path on both sides after the last two-way run of a folder pair.
struct BaselineEntry {
    Snapshot left;
    Snapshot right;

    friend bool operator==(const BaselineEntry &, const BaselineEntry &) = default;
};

// Keys "left" and "right".
void to_json(nlohmann::json &json, const BaselineEntry &entry);
void from_json(const nlohmann::json &json, BaselineEntry &entry);

// A folder pair's baseline: relative path (components separated by "/") to its entry.
using Baseline = std::map<std::string, BaselineEntry>;

// `baseline` itself when `swapped` is false; otherwise a copy with `left` and `right` exchanged in every
// entry. The store keeps baselines in the order of their pair's key and passes them through this on the way
// in and out, so that in memory `left` always means the left pane.
Baseline swappedBaseline(Baseline baseline, bool swapped);

} // namespace corvane::TwoWaySync
