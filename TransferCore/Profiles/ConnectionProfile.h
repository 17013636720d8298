#pragma once

// A saved server: where it is, who signs in and how, which folder opens, how it is labelled and grouped, and
// the user's explicit consent to the set-ups that carry a risk (plain FTP, shell commands for SCP, a jump
// host). A plain value, safe to copy between threads. The secret itself never lives here, only the
// reference under which the credential store keeps it.

#include "TransferCore/CredentialRef.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/Profiles/AuthMethod.h"
#include "TransferCore/ServerEnvironment.h"
#include "TransferCore/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ConnectionProfile {
    Uuid id_; // first, so that equality compares the fields in declaration order

public:
    // What `validate` finds wrong with a profile, in the order it checks.
    enum class ValidationError {
        emptyName,
        emptyHost,
        portOutOfRange,
        emptyUsername,
        privateKeyPathMissing,
        unencryptedNotAcknowledged,
        authMethodNeedsSFTP,
        jumpNeedsSFTP,
        scpNeedsCommandPermission,
        jumpIsItself,
    };

    // Every field, for creation with designated initialisers:
    //     ConnectionProfile({.id = Uuid::random(), .name = "Build host", .endpoint = {...}, ...})
    // The id, name, endpoint, user name and remote path must be given (the compiler says so); a field left
    // out is empty otherwise: no secret, no key, no group, no consent given.
    struct Fields {
        Uuid id;
        std::string name;
        Endpoint endpoint;
        std::string username;
        AuthMethod authMethod = AuthMethod::password;
        std::optional<CredentialRef> credentialRef = std::nullopt;
        std::optional<std::string> privateKeyPath = std::nullopt;
        std::string remotePath;
        std::optional<std::string> localPath = std::nullopt;
        ServerEnvironment environment = ServerEnvironment::development;
        std::optional<Uuid> groupID = std::nullopt;
        std::optional<std::string> caBundlePath = std::nullopt;
        bool acknowledgedUnencrypted = false;
        std::optional<Uuid> jumpProfileID = std::nullopt;
        bool allowsRemoteCommands = false;
    };

    explicit ConnectionProfile(Fields fields);

    // The identity of the profile; other records refer to it by this value. Fixed at creation.
    const Uuid &id() const { return id_; }

    std::string name;
    Endpoint endpoint;
    std::string username;
    AuthMethod authMethod;
    std::optional<CredentialRef> credentialRef; // absent when no secret is saved
    std::optional<std::string> privateKeyPath;  // for privateKey; the file is never copied
    std::string remotePath;                     // empty: the account's home folder
    std::optional<std::string> localPath;       // carried and stored, not interpreted here
    ServerEnvironment environment;
    std::optional<Uuid> groupID;             // the sidebar group
    std::optional<std::string> caBundlePath; // authority file for an FTPS server's certificate
    bool acknowledgedUnencrypted;            // the user accepted plain FTP with this server
    std::optional<Uuid> jumpProfileID; // the profile signed in to first, through which this one connects
    bool allowsRemoteCommands;         // shell commands may run on the server (SCP needs them)

    // Whether the profile is complete and consistent: the problems found, in check order, each at most once;
    // empty when there are none. Looks at the profile alone (not whether the jump profile, key file or secret
    // exists). Never fails; any thread.
    std::vector<ValidationError> validate() const;

    friend bool operator==(const ConnectionProfile &, const ConnectionProfile &) = default;
};

// The text the profile editor shows beside the field concerned; none for unencryptedNotAcknowledged and
// jumpNeedsSFTP, which have no message of their own.
std::optional<std::string_view> validationMessage(ConnectionProfile::ValidationError error);

} // namespace corvane

// Keyed encoding: the field names as keys; the six optional fields are left out when absent and read
// as absent when missing. Decoding is strict (TransferCore/JsonFields.h) and throws DecodingError.
template <> struct nlohmann::adl_serializer<corvane::ConnectionProfile> {
    static corvane::ConnectionProfile from_json(const nlohmann::json &json);
    static void to_json(nlohmann::json &json, const corvane::ConnectionProfile &profile);
};
