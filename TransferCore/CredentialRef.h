#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

namespace corvane {

// The key under which the keychain keeps one secret. Encoded as an object with the one key "rawValue",
// never as a bare text.
struct CredentialRef {
    std::string rawValue;

    friend bool operator==(const CredentialRef &, const CredentialRef &) = default;
};

void to_json(nlohmann::json &json, const CredentialRef &ref);
void from_json(const nlohmann::json &json, CredentialRef &ref);

} // namespace corvane

template <> struct std::hash<corvane::CredentialRef> {
    std::size_t operator()(const corvane::CredentialRef &ref) const noexcept
    {
        return std::hash<std::string>{}(ref.rawValue);
    }
};
