#pragma once

#include <string_view>

#include <libsecret/secret.h>

namespace corvane {

// Every saved secret is one Secret Service item with these two attributes.
inline constexpr std::string_view credentialService = "app.corvane.credentials";
inline constexpr const char *serviceAttribute = "service";
inline constexpr const char *accountAttribute = "account";

// The libsecret schema that declares the two attributes above. Lives for the whole process.
const SecretSchema *credentialSchema();

} // namespace corvane
