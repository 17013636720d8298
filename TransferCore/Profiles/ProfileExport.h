#pragma once

// The profile export file: a JSON document with "schemaVersion" (always 1) and "profiles", one entry per
// server with what identifies and describes it and nothing secret: no credential reference, no key-file path,
// no local folder, group or CA file, and neither consent flag. The writer's form is fixed byte for byte:
// UTF-8, two-space indentation, one member per line written as `"name" : value`, members sorted by name,
// "/" written as "\/", an empty list written as "[", a blank line and "]", no final line break.

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ProfileExport {
    struct Entry {
        Uuid id;
        std::string name;
        TransferProtocol protocol = TransferProtocol::sftp;
        std::string host;
        std::int64_t port = 0;
        std::string username;
        AuthMethod authMethod = AuthMethod::password;
        std::string remotePath;
        ServerEnvironment environment = ServerEnvironment::development;
        std::optional<Uuid> jumpProfileID;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    std::int64_t schemaVersion = 1;
    std::vector<Entry> profiles;

    // Schema version 1 with one entry per profile, in the given order.
    static ProfileExport makeEntries(const std::vector<ConnectionProfile> &profiles);

    // The file's bytes. Throws only what the JSON library throws for text that is not valid UTF-8.
    static std::string encoded(const ProfileExport &file);

    // Reads any JSON layout: "schemaVersion" first, then "profiles"; every entry member but "jumpProfileID"
    // is required, unknown members are ignored. The version is not judged here. Throws DecodingError, or
    // nlohmann::json::parse_error for text that is not JSON.
    static ProfileExport decoded(std::string_view data);

    friend bool operator==(const ProfileExport &, const ProfileExport &) = default;
};

} // namespace corvane
