#pragma once

// The texts the synchronisation sheet builds from the model's state.

#include "Corvane/Sync/SyncModel.h"

#include <QString>

#include <cstdint>
#include <string>

namespace corvane::SyncTexts {

// A side's name in the direction choice: the last component of `location`, or all of it when that is empty.
QString paneName(const std::string &location);
// The counts line of each mode.
QString oneWayCounts(const SyncModel::OneWayCounts &counts);
QString bothWaysCounts(const SyncModel::BothWaysCounts &counts);
// The left-out notice for `count` files.
QString leftOut(std::int64_t count);

} // namespace corvane::SyncTexts
