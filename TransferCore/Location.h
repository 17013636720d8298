#pragma once

// Where a file lives: this machine's own disk, or one server (named by its endpoint), and the path there.
// The one value for "which side, which path": a transfer's two sides, the place an operation intent's paths
// live, the place the scheduler counts a run under. This machine is never an endpoint: a server profile for
// "localhost" port 22 is a server like any other.
//
// Where only the side matters (a route's sides, an intent's location) the path is empty. The JSON form
// names the side alone, as intents store it beside their mutation: {"thisMachine":{}} or
// {"server":{"host":…,"port":…,"transferProtocol":…}}; reading it gives an empty path.

#include "TransferCore/Endpoint.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace corvane {

struct Location {
    std::optional<Endpoint> server; // none: this machine's own disk
    std::string path;

    static Location thisMachine(std::string path = {}) { return {std::nullopt, std::move(path)}; }
    static Location onServer(Endpoint endpoint, std::string path = {})
    {
        return {std::move(endpoint), std::move(path)};
    }

    bool isThisMachine() const { return !server.has_value(); }
    // Both on this machine, or both on servers whose host texts, ports and protocols are equal.
    bool isOnSameSide(const Location &other) const { return server == other.server; }
    // The same side, without a path.
    Location side() const { return {server, {}}; }

    friend bool operator==(const Location &, const Location &) = default;
};

// One key naming the side (see above); the path is not written, and reads back empty.
void to_json(nlohmann::json &json, const Location &location);
void from_json(const nlohmann::json &json, Location &location);

// Where the two sides of a transfer live, for the intents of mutations on each side.
struct SideLocations {
    Location source;
    Location destination;

    friend bool operator==(const SideLocations &, const SideLocations &) = default;
};

} // namespace corvane
