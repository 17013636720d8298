#pragma once

// A folder that a transfer changed, on the side it changed it: the side's key (SideKey.h: a saved server's
// profile id, "local" for this computer) and the folder's path. A folder whose side is not known (its job is
// no longer held) has none, and a tab of either side showing its path matches it.

#include <compare>
#include <optional>
#include <string>

namespace corvane {

struct TouchedFolder {
    std::optional<std::string> side;
    std::string path;

    friend auto operator<=>(const TouchedFolder &, const TouchedFolder &) = default;
    friend bool operator==(const TouchedFolder &, const TouchedFolder &) = default;
};

} // namespace corvane
