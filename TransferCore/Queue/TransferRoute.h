#pragma once

#include "TransferCore/Endpoint.h"
#include "TransferCore/TransferDirection.h"

#include <optional>

namespace corvane {

// The two sides of a transfer, each a server or this machine, and the transfer's direction. The application
// keeps one queue per route and reads from it what a job records about its sides and the endpoint under
// which the job's items are admitted. Immutable.
class TransferRoute {
public:
    // A server (compared by host text, port and protocol) or this machine's disk.
    struct Side {
        std::optional<Endpoint> server; // none: this machine

        static Side local() { return {}; }
        static Side remote(Endpoint endpoint) { return {std::move(endpoint)}; }
        bool isLocal() const { return !server.has_value(); }

        friend bool operator==(const Side &, const Side &) = default;
    };

    // A missing endpoint is this machine. The direction is download when the destination is this machine,
    // upload when it is a server, whatever the source.
    TransferRoute(std::optional<Endpoint> source, std::optional<Endpoint> destination);

    const Side &source() const { return source_; }
    const Side &destination() const { return destination_; }
    TransferDirection direction() const { return direction_; }

    // Both sides are this machine.
    bool isLocalOnly() const { return source_.isLocal() && destination_.isLocal(); }

    // The endpoint that the application admits transfers touching no server under: host "localhost", port 22,
    // sftp; so all of them share that one endpoint's place in the scheduler.
    static Endpoint thisMachineEndpoint() { return {"localhost", 22, TransferProtocol::sftp}; }

    // The destination's server, else the source's, else `fallback`.
    Endpoint endpoint(const Endpoint &fallback) const;

    friend bool operator==(const TransferRoute &, const TransferRoute &) = default;

private:
    Side source_;
    Side destination_;
    TransferDirection direction_;
};

} // namespace corvane
