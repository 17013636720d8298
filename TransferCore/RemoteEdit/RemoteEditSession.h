#pragma once

#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace corvane {

// One server file under remote editing: where it lives on the server, where its working copy lives here, and
// what both looked like when they were last in step. Stored as "session.json" in the session's own working
// folder, every date as seconds since 1970.
struct RemoteEditSession {
    Uuid id;        // also the name of the working folder
    Uuid profileID; // the server profile the file belongs to
    std::string remotePath;
    std::string workingPath;       // absolute local path of the working copy
    SourceSnapshot remoteBaseline; // the server file when the copy was last in step with it; never a checksum
    std::string syncedDigest;      // SHA-256 of the copy's content at that moment, 64 lower-case hex digits
    Date openedAt;                 // when editing began, in whole seconds

    friend bool operator==(const RemoteEditSession &, const RemoteEditSession &) = default;
};

// The seven keys, all required when reading; other keys are ignored. Decoding failures throw DecodingError.
void to_json(nlohmann::json &json, const RemoteEditSession &session);
void from_json(const nlohmann::json &json, RemoteEditSession &session);

} // namespace corvane
