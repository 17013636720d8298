#pragma once

// Where the paths of an operation intent live: this machine's own disk, or one server. Recorded with the
// intent so that a reader knows through which file service its paths may be looked at; a path is never
// judged by what stands at the same text on another side. Stored beside the mutation in the intents table's
// mutation text (see locatedMutation in OperationIntent.h).

#include "TransferCore/Endpoint.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace corvane {

struct IntentLocation {
    std::optional<Endpoint> server; // none: this machine's own disk

    static IntentLocation thisMachine() { return {}; }
    static IntentLocation onServer(Endpoint endpoint) { return {std::move(endpoint)}; }
    bool isThisMachine() const { return !server.has_value(); }

    friend bool operator==(const IntentLocation &, const IntentLocation &) = default;
};

// One key naming the case: {"thisMachine":{}} or {"server":{"host":…,"port":…,"transferProtocol":…}}.
void to_json(nlohmann::json &json, const IntentLocation &location);
void from_json(const nlohmann::json &json, IntentLocation &location);

// Where the two sides of a transfer live, for the intents of mutations on each side.
struct SideLocations {
    IntentLocation source;
    IntentLocation destination;

    friend bool operator==(const SideLocations &, const SideLocations &) = default;
};

} // namespace corvane
