#pragma once

#include "TransferCore/TransferProtocol.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Where a server is. Endpoints key trust records, tunnels, probed connections and the scheduler's per-server
// counts, so equality is exact: host as text (no case folding), port and protocol.
struct Endpoint {
    std::string host;      // as the user typed it
    std::int64_t port = 0; // not range-checked here; profile validation does that
    TransferProtocol transferProtocol = TransferProtocol::sftp;

    // An endpoint on `port`, or on the protocol's default port when `port` is absent.
    static Endpoint make(std::string host, std::optional<std::int64_t> port, TransferProtocol protocol);

    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// Keys "host", "port", "transferProtocol".
void to_json(nlohmann::json &json, const Endpoint &endpoint);
void from_json(const nlohmann::json &json, Endpoint &endpoint);

} // namespace corvane

// Host, port and protocol (by its stored name), in that order.
template <> struct std::hash<corvane::Endpoint> {
    std::size_t operator()(const corvane::Endpoint &endpoint) const noexcept;
};
