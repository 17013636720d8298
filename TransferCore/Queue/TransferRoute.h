#pragma once

#include "TransferCore/Endpoint.h"
#include "TransferCore/Location.h"
#include "TransferCore/TransferDirection.h"

#include <optional>

namespace corvane {

// The two sides of a transfer, each a server or this machine, and the transfer's direction. The application
// keeps one queue per route and reads from it what a job records about its sides and where the job's items
// are admitted. Immutable.
class TransferRoute {
public:
    // The sides as given (their paths are not part of the route). The direction is download when the
    // destination is this machine, upload when it is a server, whatever the source.
    TransferRoute(Location source, Location destination);

    const Location &source() const { return source_; }
    const Location &destination() const { return destination_; }
    TransferDirection direction() const { return direction_; }

    // Both sides are this machine.
    bool isLocalOnly() const { return source_.isThisMachine() && destination_.isThisMachine(); }

    // The server the route's jobs talk to: the destination's, else the source's; none when both sides are
    // this machine.
    std::optional<Endpoint> server() const;

    // Where the scheduler counts the route's transfers: the server's side, or this machine, which no
    // server's endpoint equals.
    Location admittedUnder() const { return Location{server(), {}}; }

    friend bool operator==(const TransferRoute &, const TransferRoute &) = default;

private:
    Location source_;
    Location destination_;
    TransferDirection direction_;
};

} // namespace corvane
