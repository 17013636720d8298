#pragma once

#include "TransferCore/DatePrecision.h"
#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One entry of a folder, the same for every back-end. Never encoded.
struct RemoteEntry {
    enum class Kind { file, directory, symlink, other };

    std::string name; // the entry's own name, never a path
    Kind kind = Kind::file;
    std::optional<std::int64_t> size;
    std::optional<Date> modifiedAt; // content modification time
    // Mode bits without the file-type bits (at most octal 7777). Which of them a back-end fills in is its
    // own.
    std::optional<std::uint16_t> permissions;
    // How finely `modifiedAt` was given: a LIST line's date is cut down to the minute or the day.
    DatePrecision modifiedPrecision = DatePrecision::exact;
    // A symbolic link's: the kind of what it leads to, every link followed, where the lister looked
    // (LinkTargets.h). None: not looked at, or it leads nowhere (dangling, or a loop).
    std::optional<Kind> linkTarget = std::nullopt;

    // A folder, or a link that leads to one: what opens as a folder. Transfers never follow the link.
    bool leadsToFolder() const
    {
        return kind == Kind::directory || (kind == Kind::symlink && linkTarget == Kind::directory);
    }

    friend bool operator==(const RemoteEntry &, const RemoteEntry &) = default;
};

} // namespace corvane
