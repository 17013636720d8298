#include "TransferCore/Profiles/ImportedSites.h"

namespace corvane {

ConnectionProfile importedProfile(std::string name, Endpoint endpoint, std::string username,
                                  AuthMethod authMethod, std::optional<std::string> privateKeyPath,
                                  std::string remotePath)
{
    return ConnectionProfile(Uuid::random(), std::move(name), std::move(endpoint), std::move(username),
                             authMethod, std::nullopt, std::move(privateKeyPath), std::move(remotePath),
                             std::nullopt, ServerEnvironment::development, std::nullopt, std::nullopt, false,
                             std::nullopt, false);
}

} // namespace corvane
