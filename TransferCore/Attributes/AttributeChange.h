#pragma once

// One request to change the permission bits and the modification time of a set of entries, and the outcome
// of carrying it out for each entry it reached. Plain values: they hold no entries and touch no file service,
// and they are never stored. The attribute sheet builds a change; the pane applies it through its file
// service and reports one Result per entry.
//
// The nine bits are changed relative to each entry's own mode, never set to one absolute mode: "add" on a
// bit that is already set, or "remove" on one that is clear, leaves it alone, and entries whose modes differ
// keep their differences in every bit left unchanged. Bits outside the nine (set-user-ID, set-group-ID,
// sticky, file-type bits) always pass through.

#include "TransferCore/EnumText.h"
#include "TransferCore/FileService.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TreeWalk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct AttributeChange {
    // What to do with one permission bit. The stored names are exactly "unchanged", "add" and "remove"
    // (parseEnum accepts nothing else, letter case included); a case is identified by its name.
    enum class BitChange { unchanged, add, remove };

    // One BitChange for each of the nine permission bits, in mode order.
    struct Mask {
        BitChange ownerRead = BitChange::unchanged;    // 0400
        BitChange ownerWrite = BitChange::unchanged;   // 0200
        BitChange ownerExecute = BitChange::unchanged; // 0100
        BitChange groupRead = BitChange::unchanged;    // 0040
        BitChange groupWrite = BitChange::unchanged;   // 0020
        BitChange groupExecute = BitChange::unchanged; // 0010
        BitChange otherRead = BitChange::unchanged;    // 0004
        BitChange otherWrite = BitChange::unchanged;   // 0002
        BitChange otherExecute = BitChange::unchanged; // 0001

        // Each permission bit with the field bound to it, in field order.
        static const std::array<std::pair<std::uint16_t, BitChange Mask::*>, 9> fields;

        // The nine (bit, change) pairs from owner read (0400) to others execute (0001).
        std::array<std::pair<std::uint16_t, BitChange>, 9> bitChanges() const;
        // Whether at least one bit is added or removed.
        bool changesAnything() const;
        // `mode` with every added bit set and every removed bit cleared; all other bits pass through.
        std::uint16_t applyingPermissions(std::uint16_t mode) const;

        friend bool operator==(const Mask &, const Mask &) = default;
    };

    // How carrying the change out went for one path. Equal by kind and text; `changed` has no text.
    struct Outcome {
        enum class Kind {
            notAttempted, // part or all of what was asked was not tried; `text` is the reason shown to the
                          // user
            failed,       // the file service refused; `text` is the failure's message
            changed,      // everything asked of the entry was done
        };

        Kind kind = Kind::changed;
        std::string text;

        static Outcome notAttempted(std::string reason) { return {Kind::notAttempted, std::move(reason)}; }
        static Outcome failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static Outcome changed() { return {Kind::changed, {}}; }

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct Result {
        std::string path; // the full path of the entry the outcome belongs to
        Outcome outcome;

        friend bool operator==(const Result &, const Result &) = default;
    };

    // One entry the change is asked of, with its full path; none for an entry of a flat view whose path the
    // pane does not know (it is then neither changed nor walked).
    struct Target {
        RemoteEntry entry;
        std::optional<std::string> path;

        friend bool operator==(const Target &, const Target &) = default;
    };

    // The walk below each selected folder of a recursive change, for counting and for applying alike. The
    // entry limit counts only entries the change applies to; nothing past either limit is counted or changed.
    static constexpr TreeWalk::Limits walkLimits{16, 20'000};

    Mask mask;
    std::optional<Date> modificationDate; // absent: modification times are left alone
    bool isRecursive = false;             // also every entry inside each selected folder
    bool appliesToFiles = true;           // entries of kind `file` are changed
    bool appliesToDirectories = true;     // entries of kind `directory` are changed

    // Whether applying it would change anything: a bit is added or removed, or a date is set.
    bool changesAnything() const;
    // Whether an entry of `kind` is changed: files and folders by their flags; links and other kinds never.
    // The same rule holds for selected entries and for entries found inside a selected folder.
    bool applies(RemoteEntry::Kind kind) const;

    // The entries inside the folder `root` that the change reaches, in walk order: a walk with walkLimits
    // that keeps the kinds the change applies to, whatever `isRecursive` says. Blocks; any thread but the
    // GUI's. Never throws; a folder that cannot be listed only adds to the report's `unreadable`.
    TreeWalk::Collected reachedInside(const std::shared_ptr<FileService> &service, std::string root,
                                      std::stop_token stop = {}) const;

    // How many entries applying the change to `targets` would reach: each target with a path whose kind
    // applies, and, for a recursive change, what reachedInside finds below each target folder. Unreadable
    // folders (and every folder, without a service) contribute nothing, and a limit that stopped a walk is
    // not reported. Blocks; any thread but the GUI's.
    std::int64_t countReached(const std::vector<Target> &targets, const std::shared_ptr<FileService> &service,
                              std::stop_token stop = {}) const;

    friend bool operator==(const AttributeChange &, const AttributeChange &) = default;
};

template <> struct EnumNames<AttributeChange::BitChange> {
    static constexpr std::string_view typeName = "AttributeChange.BitChange";
    static constexpr std::array<std::string_view, 3> names{"unchanged", "add", "remove"};
};

} // namespace corvane
