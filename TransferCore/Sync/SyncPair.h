#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The identity under which the two-way baseline of a pair of folders is kept. Each side is described as
// its endpoint text (its side key, TransferCore/SideKey.h: a server profile's identifier, or "local")
// followed by U+001F and its folder path; `key` is the two descriptions joined by U+001E, the one that sorts
// first (code-point order of the composed text) leading, so the same two folders give the same key whichever
// pane holds which. `isSwapped` is true when the left pane holds the folder that comes second in `key`.
struct SyncPair {
    std::string key;
    bool isSwapped = false;

    static SyncPair make(std::string_view leftEndpoint, std::string_view leftPath,
                         std::string_view rightEndpoint, std::string_view rightPath);

    friend bool operator==(const SyncPair &, const SyncPair &) = default;
};

} // namespace corvane
