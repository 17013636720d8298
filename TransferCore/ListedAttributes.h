#pragma once

#include "TransferCore/DatedJson.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/RemoteEntry.h"

#include <cstdint>
#include <optional>

namespace corvane {

// What the listing a job was made from showed of one item: its source's kind, size, date and mode, and
// whether the target's folder was seen to hold nothing of that name. A first attempt takes its source's
// attributes and its conflict decision from here instead of asking the two sides again; see
// ListingTrust.h for when it looks again instead.
struct ListedAttributes {
    // What the job knew of the target's name when it was made.
    enum class Target {
        notListed, // nothing: the target is looked at as always
        absent,    // the job made the target's folder, or listed it and saw no such name
    };

    RemoteEntry::Kind kind = RemoteEntry::Kind::file;
    std::optional<std::int64_t> size;
    std::optional<Date> modifiedAt;
    std::optional<std::uint16_t> permissions;
    Target target = Target::notListed;
    DatePrecision modifiedPrecision = DatePrecision::exact; // how finely the listing gave `modifiedAt`

    // The listed source as an entry named `name`.
    RemoteEntry sourceEntry(std::string name) const;
    // The attributes of a listed source entry; the target as not listed.
    static ListedAttributes of(const RemoteEntry &entry);

    friend bool operator==(const ListedAttributes &, const ListedAttributes &) = default;
};

template <> struct EnumNames<RemoteEntry::Kind> {
    static constexpr std::string_view typeName = "RemoteEntry::Kind";
    static constexpr std::array<std::string_view, 4> names{"file", "directory", "symlink", "other"};
};

template <> struct EnumNames<ListedAttributes::Target> {
    static constexpr std::string_view typeName = "ListedAttributes::Target";
    static constexpr std::array<std::string_view, 2> names{"notListed", "absent"};
};

// Keys "kind", "target", and "size", "modifiedAt", "permissions", each left out when absent, and
// "modifiedPrecision", left out when exact (as attributes stored before it was kept read).
void to_json(nlohmann::json &json, const ListedAttributes &listed, DateForm form);
void from_json(const nlohmann::json &json, ListedAttributes &listed, DateForm form);

} // namespace corvane
