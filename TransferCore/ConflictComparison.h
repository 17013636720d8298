#pragma once

#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>

namespace corvane {

// The sizes and dates of both sides of a name conflict, shown to the user when asked. Not stored.
struct ConflictComparison {
    // Which side is the newer one.
    enum class Side { source, target, indistinguishable };

    std::optional<std::int64_t> sourceSize;
    std::optional<Date> sourceModifiedAt;
    std::optional<std::int64_t> targetSize;
    std::optional<Date> targetModifiedAt;

    // `source` when the source is newer than the target by more than `toleranceSeconds`, `target` when older
    // by more than that, otherwise (also when either date is missing) `indistinguishable`.
    Side newerSide(double toleranceSeconds) const;

    friend bool operator==(const ConflictComparison &, const ConflictComparison &) = default;
};

} // namespace corvane
