/*
 * Builds the profile for one foreign site under a new random id.
 */
#include "TransferCore/Profiles/ImportedSites.h"

namespace corvane {

ConnectionProfile importedProfile(std::string name, Endpoint endpoint, std::string username,
                                  AuthMethod authMethod, std::optional<std::string> privateKeyPath,
                                  std::string remotePath)
{
    // Fields not named here take the defaults of the constructor's parameter struct, so a default
    // changed there also changes what imported sites get.
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = std::move(endpoint),
                              .username = std::move(username),
                              .authMethod = authMethod,
                              .privateKeyPath = std::move(privateKeyPath),
                              .remotePath = std::move(remotePath),
                              .environment = ServerEnvironment::development});
}

} // namespace corvane
