#pragma once

// The two-way plan of a pair of folders: each file is compared with the other side and with the state both
// sides had after the last two-way run (the baseline), to tell which side changed it and carry that change
// across, carry a deletion across when allowed, and leave to the user every case in which both sides moved.
// Files only; sides are matched by exact relative path (SyncPaths), never by case.
//
// Deletions are inferred from the baseline, so a wrong inference deletes a user's file. A deletion is planned
// only when the surviving file is known to be the one the baseline recorded: both have a size and a time, the
// sizes are equal and the times within the tolerance. Anything less is a conflict for the user. And a file
// renamed only in case is never planned as a copy plus a deletion of the same file: a removal on a side whose
// folded path equals that of a copy onto that side is kept instead (on a case-insensitive side both name one
// file).
//
// Pure; any thread.

#include "TransferCore/EnumText.h"
#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/Sync/TwoWaySyncBaseline.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::TwoWaySync {

enum class Side { left, right };

Side otherSide(Side side);

struct Conflict {
    enum class Kind {
        changedAndDeleted,    // deleted on `deletedOn`, changed on the other side
        differentOnBothSides, // on both sides without a baseline, and different
        changedOnBothSides,   // changed on both sides since the baseline, and different now
    };
    Kind kind = Kind::differentOnBothSides;
    Side deletedOn = Side::left; // changedAndDeleted only; left otherwise

    static Conflict changedAndDeleted(Side deletedOn) { return {Kind::changedAndDeleted, deletedOn}; }
    static Conflict differentOnBothSides() { return {Kind::differentOnBothSides, Side::left}; }
    static Conflict changedOnBothSides() { return {Kind::changedOnBothSides, Side::left}; }

    friend bool operator==(const Conflict &, const Conflict &) = default;
};

struct Action {
    enum class Kind {
        copy,      // copy the file of `side` over the other side
        remove,    // delete the file on `side`: the other side deleted it and this side did not change it
        keep,      // the file was deleted on `side`, but the deletion is not carried across
        conflict,  // nothing until the user decides
        adopt,     // the sides agree (or neither has the file): nothing moves, the baseline takes them
        unchanged, // neither side changed since the baseline
    };
    Kind kind = Kind::unchanged;
    Side side = Side::left; // copy: from; remove: on; keep: deletedOn; left otherwise
    Conflict conflict;      // conflict only; differentOnBothSides otherwise

    static Action copy(Side from) { return {Kind::copy, from, {}}; }
    static Action remove(Side on) { return {Kind::remove, on, {}}; }
    static Action keep(Side deletedOn) { return {Kind::keep, deletedOn, {}}; }
    static Action conflictOf(Conflict conflict) { return {Kind::conflict, Side::left, conflict}; }
    static Action adopt() { return {Kind::adopt, Side::left, {}}; }
    static Action unchanged() { return {Kind::unchanged, Side::left, {}}; }

    friend bool operator==(const Action &, const Action &) = default;
};

enum class Resolution { keepLeft, keepRight, skip };

struct Options {
    std::string include; // mask of the file names that take part; empty for all
    std::string exclude; // mask of the file names left out; empty for none
    bool propagatesDeletions =
        false;                  // carry a deletion to the other side when that side kept the file as it was
    double timeTolerance = 2.0; // seconds two modification times may be apart and still be equal
    bool deletionsBlocked = false; // infer no deletion at all (some folder could not be read)

    friend bool operator==(const Options &, const Options &) = default;
};

struct Entry {
    std::string relativePath;
    Action action;
    std::optional<Snapshot> left;  // absent when the left side has no such file
    std::optional<Snapshot> right; // absent when the right side has no such file
    std::string leftPath;          // the listed file's path, or where it would be
    std::string rightPath;

    struct File {
        std::string path;
        Snapshot snapshot;
        friend bool operator==(const File &, const File &) = default;
    };
    // The path and snapshot of the file on `side`, when there is one.
    std::optional<File> fileOnSide(Side side) const;

    friend bool operator==(const Entry &, const Entry &) = default;
};

// The decision for one path.
Action classify(const std::optional<Snapshot> &left, const std::optional<Snapshot> &right,
                const std::optional<BaselineEntry> &baseline, const Options &options);

// One entry per path of either listing or of the baseline (a baseline path whose name the masks leave out
// takes no part), in ascending path order. The roots are the full paths of the two folders.
std::vector<Entry> plan(std::span<const PlannedFile> left, std::span<const PlannedFile> right,
                        std::string_view leftRoot, std::string_view rightRoot, const Baseline &baseline,
                        const Options &options);

} // namespace corvane::TwoWaySync

namespace corvane {

template <> struct EnumNames<TwoWaySync::Side> {
    static constexpr std::string_view typeName = "TwoWaySync.Side";
    static constexpr std::array<std::string_view, 2> names{"left", "right"};
};

template <> struct EnumNames<TwoWaySync::Resolution> {
    static constexpr std::string_view typeName = "TwoWaySync.Resolution";
    static constexpr std::array<std::string_view, 3> names{"keepLeft", "keepRight", "skip"};
};

} // namespace corvane
