/*
 * Gives the display text for a tab's lock state.
 */
#include "TransferCore/Tabs/TabLock.h"

namespace corvane {

std::string_view title(TabLock lock)
{
    switch (lock) {
    case TabLock::locked:
        return "Locked to this folder";
    case TabLock::lockedAllowingChanges:
        return "Locked, but may wander";
    case TabLock::unlocked:
        break;
    }
    // Outside the switch, so a value matching no case also gets a text.
    return "Unlocked";
}

} // namespace corvane
