/*
 * Builds endpoints, converts them to and from JSON and hashes them for use as keys in unordered
 * containers.
 */
#include "TransferCore/Endpoint.h"

#include "TransferCore/Hash.h"
#include "TransferCore/JsonFields.h"

#include <utility>

namespace corvane {

Endpoint Endpoint::make(std::string host, std::optional<std::int64_t> port, TransferProtocol protocol)
{
    // Only an absent port falls back to the protocol's default; an explicit 0 is kept.
    return Endpoint{std::move(host), port.value_or(defaultPort(protocol)), protocol};
}

void to_json(nlohmann::json &json, const Endpoint &endpoint)
{
    json = Json{
        {"host", endpoint.host}, {"port", endpoint.port}, {"transferProtocol", endpoint.transferProtocol}};
}

void from_json(const nlohmann::json &json, Endpoint &endpoint)
{
    // The fields are assigned one by one, so a read that throws leaves those before it already
    // changed in `endpoint`.
    const Json &object = requireObject(json, "an endpoint");
    endpoint.host = readRequired<std::string>(object, "host");
    endpoint.port = readRequired<std::int64_t>(object, "port");
    endpoint.transferProtocol = readRequired<TransferProtocol>(object, "transferProtocol");
}

} // namespace corvane

std::size_t std::hash<corvane::Endpoint>::operator()(const corvane::Endpoint &endpoint) const noexcept
{
    // Covers the same three fields that equality compares: a field added to one must suit the
    // other, since equal endpoints must hash alike.
    std::size_t seed = 0;
    corvane::hashCombine(seed, endpoint.host);
    corvane::hashCombine(seed, endpoint.port);
    corvane::hashCombine(seed, corvane::toString(endpoint.transferProtocol));
    return seed;
}
