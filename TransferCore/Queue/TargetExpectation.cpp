/*
 * Decides whether a file found at the target may be replaced, comparing sizes first and then
 * dates.
 */
#include "TransferCore/Queue/TargetExpectation.h"

namespace corvane {

bool TargetExpectation::admits(std::optional<std::int64_t> size, std::optional<Date> modifiedAt) const
{
    switch (kind_) {
    case Kind::unchecked:
        return true;
    case Kind::absent:
        return false;
    case Kind::matching:
        break;
    }
    if (!snapshot_->size || !size || *snapshot_->size != *size)
        return false;
    if (!snapshot_->modifiedAt || !modifiedAt)
        return false;
    // Subtracts the earlier date from the later, so the direction does not matter: 2 seconds apart
    // either way passes, 2.5 does not.
    const auto apart = *snapshot_->modifiedAt > *modifiedAt ? *snapshot_->modifiedAt - *modifiedAt
                                                            : *modifiedAt - *snapshot_->modifiedAt;
    return apart <= dateTolerance;
}

} // namespace corvane
