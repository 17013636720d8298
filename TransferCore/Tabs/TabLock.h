#pragma once

#include <string_view>

#include "TransferCore/EnumText.h"

namespace corvane {

// How firmly a pane tab is tied to its folder; stored by case name.
enum class TabLock {
    unlocked,              // moves freely
    locked,                // refuses every move to another folder
    lockedAllowingChanges, // moves freely; saved into a layout under the folder it was locked at
};

template <> struct EnumNames<TabLock> {
    static constexpr std::string_view typeName = "TabLock";
    static constexpr std::array<std::string_view, 3> names{"unlocked", "locked", "lockedAllowingChanges"};
};

// The name menus and the tab strip show for a lock.
std::string_view title(TabLock lock);

} // namespace corvane
