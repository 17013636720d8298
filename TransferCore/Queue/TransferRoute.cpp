/*
 * Reduces two locations to their sides and lets the destination decide the direction and, when it
 * has one, the server.
 */
#include "TransferCore/Queue/TransferRoute.h"

namespace corvane {

// direction_ is worked out from destination_, so the class must keep declaring destination_ before
// direction_.
TransferRoute::TransferRoute(Location source, Location destination)
    : source_(source.side()), destination_(destination.side()),
      direction_(destination_.isThisMachine() ? TransferDirection::download : TransferDirection::upload)
{}

std::optional<Endpoint> TransferRoute::server() const
{
    if (destination_.server)
        return destination_.server;
    return source_.server;
}

} // namespace corvane
