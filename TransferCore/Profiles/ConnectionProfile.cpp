/*
 * Builds, checks and encodes a saved server. Neither the constructor nor JSON decoding asks
 * whether the values fit together, so an incomplete profile can exist and be encoded. Judging it
 * is left to validate, which returns codes that validationMessage turns into text for the user.
 * The two JSON functions at the end must use the same keys, since a required key that is written
 * under another name makes decoding fail.
 */
#include "TransferCore/Profiles/ConnectionProfile.h"

#include "TransferCore/JsonFields.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {
namespace {

bool isBlank(std::string_view text)
{
    return trimmed(text, Trim::horizontalWhiteSpace).empty();
}

} // namespace

// The members are initialised in declaration order, with the private id_ first, so this list has
// to follow the header. The fields arrive by value, which lets the strings be moved rather than
// copied again.
ConnectionProfile::ConnectionProfile(Fields fields)
    : id_(fields.id), name(std::move(fields.name)), endpoint(std::move(fields.endpoint)),
      username(std::move(fields.username)), authMethod(fields.authMethod),
      credentialRef(std::move(fields.credentialRef)), privateKeyPath(std::move(fields.privateKeyPath)),
      remotePath(std::move(fields.remotePath)), localPath(std::move(fields.localPath)),
      environment(fields.environment), groupID(fields.groupID), caBundlePath(std::move(fields.caBundlePath)),
      acknowledgedUnencrypted(fields.acknowledgedUnencrypted), jumpProfileID(fields.jumpProfileID),
      allowsRemoteCommands(fields.allowsRemoteCommands)
{}

// Checks run one after another without an early return, so the user sees every problem at once. An
// FTP profile with a password login, a blank name, port 0 and no acknowledgement gives emptyName,
// portOutOfRange and unencryptedNotAcknowledged, in that order.
std::vector<ConnectionProfile::ValidationError> ConnectionProfile::validate() const
{
    std::vector<ValidationError> errors;
    const TransferProtocol protocol = endpoint.transferProtocol;
    if (isBlank(name))
        errors.push_back(ValidationError::emptyName);
    if (isBlank(endpoint.host))
        errors.push_back(ValidationError::emptyHost);
    // Both ends are valid: 1 and 65535 pass, 0 and 65536 do not.
    if (endpoint.port < 1 || endpoint.port > 65535)
        errors.push_back(ValidationError::portOutOfRange);
    if (isBlank(username))
        errors.push_back(ValidationError::emptyUsername);
    switch (authMethod) {
    case AuthMethod::privateKey:
        // A path of spaces counts as given; only an absent or empty one is missing.
        if (!privateKeyPath || privateKeyPath->empty())
            errors.push_back(ValidationError::privateKeyPathMissing);
        break;
    // Both methods exist only within SSH, so they share one check against the endpoint's protocol.
    case AuthMethod::keyboardInteractive:
    case AuthMethod::agent:
        if (!usesSSH(protocol))
            errors.push_back(ValidationError::authMethodNeedsSFTP);
        break;
    case AuthMethod::password:
        break;
    }
    if (jumpProfileID && !usesSSH(protocol))
        errors.push_back(ValidationError::jumpNeedsSFTP);
    if (protocol == TransferProtocol::scp && !allowsRemoteCommands)
        errors.push_back(ValidationError::scpNeedsCommandPermission);
    // Only a direct reference to itself can be seen here. A loop through a second profile would
    // need that profile, which this method does not have.
    if (jumpProfileID && *jumpProfileID == id_)
        errors.push_back(ValidationError::jumpIsItself);
    if (protocol == TransferProtocol::ftp && !acknowledgedUnencrypted)
        errors.push_back(ValidationError::unencryptedNotAcknowledged);
    return errors;
}

std::optional<std::string_view> validationMessage(ConnectionProfile::ValidationError error)
{
    using Error = ConnectionProfile::ValidationError;
    // There is no default branch, so a compiler that warns about unhandled enum values points here
    // when an error is added. The returned views refer to string literals and stay valid for the
    // whole run.
    switch (error) {
    case Error::emptyName:
        return "Give this server a name you will recognise.";
    case Error::emptyHost:
        return "Enter the server's address.";
    case Error::portOutOfRange:
        return "A port is a number between 1 and 65535.";
    case Error::emptyUsername:
        return "Enter the user name for this server.";
    case Error::privateKeyPathMissing:
        return "Choose the private key file to use.";
    case Error::authMethodNeedsSFTP:
        return "The SSH agent and keyboard-interactive sign-in are only for SFTP.";
    case Error::scpNeedsCommandPermission:
        return "SCP does not work without this.";
    case Error::jumpIsItself:
        return "A server cannot be its own jump host.";
    case Error::unencryptedNotAcknowledged:
    case Error::jumpNeedsSFTP:
        break;
    }
    return std::nullopt;
}

} // namespace corvane

// Returns the profile by value because the class has no default constructor, which the form of
// from_json that fills an existing object would need.
corvane::ConnectionProfile
nlohmann::adl_serializer<corvane::ConnectionProfile>::from_json(const nlohmann::json &json)
{
    using namespace corvane;
    const Json &object = requireObject(json, "ConnectionProfile");
    // Braced initialisers are evaluated in the order written, so when several fields are bad the
    // error concerns the first of them. The two consent flags are required here although Fields
    // defaults them to false: a record without them is refused, not read as "no consent".
    return ConnectionProfile(
        {.id = readRequired<Uuid>(object, "id"),
         .name = readRequired<std::string>(object, "name"),
         .endpoint = readRequired<Endpoint>(object, "endpoint"),
         .username = readRequired<std::string>(object, "username"),
         .authMethod = readRequired<AuthMethod>(object, "authMethod"),
         .credentialRef = readOptional<CredentialRef>(object, "credentialRef"),
         .privateKeyPath = readOptional<std::string>(object, "privateKeyPath"),
         .remotePath = readRequired<std::string>(object, "remotePath"),
         .localPath = readOptional<std::string>(object, "localPath"),
         .environment = readRequired<ServerEnvironment>(object, "environment"),
         .groupID = readOptional<Uuid>(object, "groupID"),
         .caBundlePath = readOptional<std::string>(object, "caBundlePath"),
         .acknowledgedUnencrypted = readRequired<bool>(object, "acknowledgedUnencrypted"),
         .jumpProfileID = readOptional<Uuid>(object, "jumpProfileID"),
         .allowsRemoteCommands = readRequired<bool>(object, "allowsRemoteCommands")});
}

void nlohmann::adl_serializer<corvane::ConnectionProfile>::to_json(nlohmann::json &json,
                                                                   const corvane::ConnectionProfile &profile)
{
    using namespace corvane;
    // Starting from a fresh object drops whatever json held before. Otherwise an optional field
    // that is now absent would keep its old key, since writeOptional adds nothing for it.
    json = Json::object();
    json["id"] = profile.id();
    json["name"] = profile.name;
    json["endpoint"] = profile.endpoint;
    json["username"] = profile.username;
    json["authMethod"] = profile.authMethod;
    writeOptional(json, "credentialRef", profile.credentialRef);
    writeOptional(json, "privateKeyPath", profile.privateKeyPath);
    json["remotePath"] = profile.remotePath;
    writeOptional(json, "localPath", profile.localPath);
    json["environment"] = profile.environment;
    writeOptional(json, "groupID", profile.groupID);
    writeOptional(json, "caBundlePath", profile.caBundlePath);
    json["acknowledgedUnencrypted"] = profile.acknowledgedUnencrypted;
    writeOptional(json, "jumpProfileID", profile.jumpProfileID);
    json["allowsRemoteCommands"] = profile.allowsRemoteCommands;
}
