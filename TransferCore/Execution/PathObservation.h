#pragma once

#include "TransferCore/RemoteEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

// What one path was found to be when it was looked at.
struct PathObservation {
    enum class Kind {
        present,    // the path exists; `entry` is what stat reported
        absent,     // the file service said notFound
        unreadable, // any other failure, or the path was not looked at
    };

    Kind kind = Kind::unreadable;
    std::optional<RemoteEntry> entry; // present only

    static PathObservation present(RemoteEntry entry) { return {Kind::present, std::move(entry)}; }
    static PathObservation absent() { return {Kind::absent, {}}; }
    static PathObservation unreadable() { return {Kind::unreadable, {}}; }

    friend bool operator==(const PathObservation &, const PathObservation &) = default;
};

// Observations keyed by path. Paths are matched as text in their composed (NFC) form, as intents compare
// them: nothing else is folded (letter case and slashes count). A path never recorded reads as unreadable.
class PathObservations {
public:
    // Records what `path` was found to be; a later record of the same path replaces the earlier one.
    void set(std::string_view path, PathObservation observation);
    PathObservation of(std::string_view path) const;

private:
    std::unordered_map<std::string, PathObservation> byComposedPath_;
};

} // namespace corvane
