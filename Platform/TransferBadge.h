#pragma once

// What the application shows of its transfers while its window is out of sight: on the launcher entry and
// after the main window's title. The badge is decided from four inputs by the first rule that applies:
//   1. the user turned the progress off ("dock.progress"): no badge;
//   2. rows need the user (needsAttention or failed): their count, in plain decimal digits;
//   3. nothing is active: no badge (paused rows alone show nothing);
//   4. the overall progress is not known (a size is still open): "…";
//   5. otherwise the percentage, the fraction times 100 with the fraction dropped: 0.4567 shows "45%".
// The progress is not clamped on the way in (more bytes confirmed than announced show above 100%); a
// percentage too large for 64 bits stays at the largest one, and a product that misses a whole number only by
// the rounding of the fraction counts as that number (29 of 100 bytes show 29%).

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace corvane {

struct TransferBadge {
    enum class Kind {
        none,      // nothing is shown
        attention, // `number` rows need the user
        pending,   // transfers run, their total is not known yet: "…"
        percent,   // `number` percent of the bytes are confirmed
    };
    Kind kind = Kind::none;
    std::int64_t number = 0; // the count or the percentage; 0 for the other kinds

    // The badge for `active` running rows, `attention` rows needing the user, the overall `progress`
    // (a fraction; none when unknown) and the user's `showsProgress` setting.
    static TransferBadge decide(std::int64_t active, std::int64_t attention, std::optional<double> progress,
                                bool showsProgress);

    // "3", "…", "45%", or empty for no badge.
    QString text() const;

    // The properties of the launcher entry's Update signal that show this badge: "count" and
    // "count-visible" for a count, "progress" (the shown percentage as a fraction, at most 1) and
    // "progress-visible" for a percentage, and both hidden for "…" and for no badge.
    QVariantMap launcherProperties() const;

    bool operator==(const TransferBadge &) const = default;
};

} // namespace corvane
