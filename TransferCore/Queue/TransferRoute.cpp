#include "TransferCore/Queue/TransferRoute.h"

namespace corvane {

TransferRoute::TransferRoute(std::optional<Endpoint> source, std::optional<Endpoint> destination)
    : source_{std::move(source)}, destination_{std::move(destination)},
      direction_(destination_.isLocal() ? TransferDirection::download : TransferDirection::upload)
{}

Endpoint TransferRoute::endpoint(const Endpoint &fallback) const
{
    if (destination_.server)
        return *destination_.server;
    if (source_.server)
        return *source_.server;
    return fallback;
}

} // namespace corvane
