#pragma once

// Where the paths of an operation intent live: this machine's own disk, or one server. Recorded with the
// intent so that a reader knows through which file service its paths may be looked at; a path is never
// judged by what stands at the same text on another side. Not part of the journal record yet: its stored
// form below is made to sit beside the mutation in the intents table's mutation text.

#include "TransferCore/Endpoint.h"
#include "TransferCore/Execution/OperationIntent.h"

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

// The stored mutation text with the location beside the mutation's case, as a member "location":
// {"finalizeUpload":{"partial":…,"target":…},"location":{"thisMachine":{}}}. A reader of the mutation alone
// counts only members named after a case, so it reads this text as the bare mutation.
nlohmann::json locatedMutation(const OperationIntent::Mutation &mutation, const IntentLocation &location);

// The location stored beside a mutation; none in a text written without one. Throws DecodingError for a
// "location" member of the wrong shape.
std::optional<IntentLocation> storedLocation(const nlohmann::json &mutationText);

} // namespace corvane
