/*
 * Turns a property list of bookmarks into imported profiles. The list is parsed and its shape
 * checked first; only then does each dictionary go through addBookmark, which adds either one
 * profile or one line to skipped. A wrong shape therefore fails the whole import with an
 * exception, while an unusable bookmark costs only itself.
 */
#include "TransferCore/Profiles/CyberduckBookmarks.h"

#include "TransferCore/Profiles/ProfileImportError.h"
#include "TransferCore/Profiles/PropertyList.h"
#include "TransferCore/UnicodeText.h"

#include <cmath>

namespace corvane::CyberduckBookmarks {
namespace {

[[noreturn]] void unreadable(std::string reason)
{
    throw ProfileImportError(ProfileImportError::Unreadable{std::move(reason)});
}

// A member that is a string; a member of another kind counts as absent.
std::string_view stringMember(const PropertyList &bookmark, std::string_view key)
{
    // The view points into the property list, which must outlive it. Callers cannot tell an absent
    // member from an empty string.
    const PropertyList *member = bookmark.member(key);
    const std::string *text = member ? member->string() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// Compares exactly, so the caller passes the name in lower case.
std::optional<TransferProtocol> protocolFor(std::string_view name)
{
    if (name == "ftp")
        return TransferProtocol::ftp;
    if (name == "ftp-tls")
        return TransferProtocol::ftpsExplicit;
    if (name == "ftps")
        return TransferProtocol::ftpsImplicit;
    if (name == "sftp")
        return TransferProtocol::sftp;
    return std::nullopt;
}

// "Port" as a string that reads as an integer, else as a whole number.
std::optional<std::int64_t> port(const PropertyList &bookmark)
{
    const PropertyList *member = bookmark.member("Port");
    if (!member)
        return std::nullopt;
    if (const std::string *text = member->string()) {
        if (auto value = parseInteger(*text))
            return value;
    }
    if (const std::int64_t *value = member->integer())
        return *value;
    // The bounds lie just inside the range of a 64-bit integer, which keeps the cast defined. NaN
    // fails the first comparison and the infinities fail the bounds. So 22.0 gives 22, while 22.5
    // gives no port.
    if (const double *value = member->real()) {
        // Only a whole number within the integer range reads as one.
        if (std::trunc(*value) == *value && *value >= -9.2e18 && *value <= 9.2e18)
            return static_cast<std::int64_t>(*value);
    }
    return std::nullopt;
}

void addBookmark(const PropertyList &bookmark, ImportedSites &sites)
{
    const std::string_view hostText = stringMember(bookmark, "Hostname");
    const std::string_view nickname = stringMember(bookmark, "Nickname");
    // Names the bookmark in the skipped lines too, so it is set before the first check that can
    // reject it.
    const std::string label(nickname.empty() ? hostText : nickname);
    const std::string protocolName = lowercased(stringMember(bookmark, "Protocol"));
    const auto protocol = protocolFor(protocolName);
    if (!protocol) {
        sites.skipped.push_back(label + ": " + (protocolName.empty() ? "no protocol" : protocolName) +
                                " is not a protocol Corvane supports yet");
        return;
    }
    const auto givenPort = port(bookmark);
    // The default depends on the protocol, so this has to come after the protocol is known. A port
    // that cannot be read counts as not given and also takes the default.
    const std::int64_t portNumber = givenPort.value_or(defaultPort(*protocol));
    const std::string_view keyFile = stringMember(bookmark, "Private Key File");
    // A key file matters only for SFTP. With the other protocols it is dropped and the profile
    // asks for a password.
    const bool usesKey = !keyFile.empty() && *protocol == TransferProtocol::sftp;
    std::string username(trimmed(stringMember(bookmark, "Username"), Trim::whiteSpaceAndLineBreaks));
    const std::string_view path = stringMember(bookmark, "Path");
    const std::string host(trimmed(hostText, Trim::whiteSpaceAndLineBreaks));
    // The port is still a 64-bit number here, so a value such as 70000 is rejected as it stands
    // and not cut down to a valid one.
    if (host.empty() || portNumber < 1 || portNumber > 65535) {
        sites.skipped.push_back(label + ": no usable host or port");
        return;
    }
    const std::string name(trimmed(label, Trim::whiteSpaceAndLineBreaks));
    // A nickname of only white space trims to nothing, and the host then serves as the name. A
    // path that does not start with a slash becomes empty, which means the account's home folder.
    sites.profiles.push_back(importedProfile(name.empty() ? host : name,
                                             Endpoint{host, portNumber, *protocol}, std::move(username),
                                             usesKey ? AuthMethod::privateKey : AuthMethod::password,
                                             usesKey ? std::optional<std::string>(keyFile) : std::nullopt,
                                             std::string(path.starts_with('/') ? path : std::string_view())));
}

} // namespace

ImportedSites read(std::string_view data)
{
    PropertyList root;
    try {
        root = PropertyList::read(data);
    } catch (const PropertyListError &error) {
        unreadable(error.what());
    }
    // These pointers refer into root, which must stay alive and unchanged until the last bookmark
    // is added.
    std::vector<const PropertyList *> bookmarks;
    if (root.dictionary()) {
        bookmarks.push_back(&root);
    } else if (const PropertyList::Array *array = root.array()) {
        // One element that is no dictionary refuses the whole array, before any bookmark has been
        // converted. An empty array is accepted and gives an empty result.
        for (const PropertyList &element : *array) {
            if (!element.dictionary())
                unreadable("not a Cyberduck bookmark");
            bookmarks.push_back(&element);
        }
    } else {
        unreadable("not a Cyberduck bookmark");
    }
    ImportedSites sites;
    for (const PropertyList *bookmark : bookmarks)
        addBookmark(*bookmark, sites);
    return sites;
}

} // namespace corvane::CyberduckBookmarks
