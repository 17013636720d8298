#pragma once

// The decisions of a side's tab strip, as plain functions so that they are tested without a window: which
// entries of a tab's menu are enabled, where the drop marker sits, how hovering moves the drop target, which
// drops are accepted, a cell's accessible name and the name a rename stores. Pure; any thread.

#include "TransferCore/Tabs/TabLock.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::TabStripRules {

// The entries of the menu of the tab at `index` among `count` that can be chosen; the others always can.
struct MenuEnabling {
    bool moveLeft = false;
    bool moveRight = false;
    bool closeOtherTabs = false;
    bool closeDuplicateTabs = false;

    friend bool operator==(const MenuEnabling &, const MenuEnabling &) = default;
};
MenuEnabling menuEnabling(std::int64_t index, std::int64_t count);

// Where a cell shows the drop marker: none, or on the edge the dragged tab will land beside.
enum class MarkerSide {
    none,
    leading,  // the dragged tab comes from the right and lands before this cell
    trailing, // the dragged tab comes from the left and lands after this cell
};
MarkerSide markerSide(std::int64_t cell, std::optional<std::int64_t> dropTarget,
                      std::optional<std::int64_t> draggedIndex);

// The drop target after a drag left the cell at `cell`: cleared only when it still names that cell, so that
// entering the next cell before leaving this one keeps the new target.
std::optional<std::int64_t> targetAfterLeaving(std::optional<std::int64_t> target, std::int64_t cell);

// The index of the tab whose identifier, in its standard upper-case text, is exactly `droppedText`; none when
// there is no text or no such tab (text from elsewhere, a tab of the other side's strip): the drop is
// refused.
std::optional<std::int64_t> droppedTabIndex(const std::vector<Uuid> &tabs,
                                            const std::optional<std::string> &droppedText);

// "<title>" for an unlocked tab, "<title>, <lock title>" for a locked one.
std::string accessibleName(std::string_view title, TabLock lock);

// The custom title a rename stores: the draft without white space and line breaks at its ends; none when
// nothing is left, so that the tab shows its folder's name again.
std::optional<std::string> renamedTitle(std::string_view draft);

} // namespace corvane::TabStripRules
