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

    friend bool operator==(const RemoteEntry &, const RemoteEntry &) = default;
};

} // namespace corvane
