#pragma once

#include "TransferCore/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <map>

namespace corvane {

// One ability of a back-end; stored by case name.
enum class Capability {
    list,
    stat,
    read,
    write,
    mkdir,
    rename,
    remove, // entries can be deleted (stored as "delete")
    permissions,
    resumeDownload,
    resumeUpload,
    atomicReplace,
    serverChecksum,
    timestamps,
    safeReplace,
};

template <> struct EnumNames<Capability> {
    static constexpr std::string_view typeName = "Capability";
    static constexpr std::array<std::string_view, 14> names{
        "list",          "stat",           "read",        "write",          "mkdir",
        "rename",        "delete",         "permissions", "resumeDownload", "resumeUpload",
        "atomicReplace", "serverChecksum", "timestamps",  "safeReplace"};
};

// A back-end's answer for one capability; stored by case name.
enum class Support { supported, unsupported, unknown };

template <> struct EnumNames<Support> {
    static constexpr std::string_view typeName = "Support";
    static constexpr std::array<std::string_view, 3> names{"supported", "unsupported", "unknown"};
};

constexpr bool isSupported(Support support)
{
    return support == Support::supported;
}

// What a back-end can do. It lists only the capabilities it speaks about; one without an entry counts as not
// supported.
struct Capabilities {
    std::map<Capability, Support> values;

    // True only for an entry that says `supported`.
    bool supports(Capability capability) const;
    // The entry, or `unknown` when there is none.
    Support support(Capability capability) const;

    friend bool operator==(const Capabilities &, const Capabilities &) = default;
};

// {"values": [capability, support, capability, support, ...]}: the map as a flat list of stored names.
void to_json(nlohmann::json &json, const Capabilities &capabilities);
void from_json(const nlohmann::json &json, Capabilities &capabilities);

} // namespace corvane
