#pragma once

// What the application's launcher entry shows of the transfers: how many run, how many need the user, and
// the overall progress while that is wanted. This one shows nothing: the desktop's own badge takes its place
// without changing the callers.

#include <cstdint>
#include <optional>

namespace corvane {

class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;

    // `progress` is none when it is not known; `showsProgress` is the user's setting.
    virtual void update(std::int64_t active, std::int64_t attention, std::optional<double> progress,
                        bool showsProgress)
    {
        static_cast<void>(active);
        static_cast<void>(attention);
        static_cast<void>(progress);
        static_cast<void>(showsProgress);
    }
};

} // namespace corvane
