/*
 * Reads a site manager XML file into imported profiles. The document is parsed into a tree, and
 * walk replays it as start, text and end events to a Delegate, which tracks the open folders and
 * collects one Server per element. Once the walk is over, addSite turns each server into a profile
 * or a skipped line, and decodeRemoteDir unpacks its remote folder. Events must arrive in document
 * order, because a folder's name is plain text standing among its child elements.
 */
#include "TransferCore/Profiles/FileZillaSiteManager.h"

#include "TransferCore/Profiles/ProfileImportError.h"
#include "TransferCore/UnicodeText.h"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace corvane::FileZillaSiteManager {
namespace {

constexpr std::string_view passwordElement = "Pass";

std::string trimmedCopy(std::string_view text)
{
    return std::string(trimmed(text, Trim::whiteSpaceAndLineBreaks));
}

// Ends the whole import. A problem with a single server goes to skipped instead.
[[noreturn]] void unreadable(std::string reason)
{
    throw ProfileImportError(ProfileImportError::Unreadable{std::move(reason)});
}

// Feeds the document to `delegate` in document order without recursion, so that nesting depth costs no stack.
void walk(const pugi::xml_document &document, Delegate &delegate)
{
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            // For a Server holding a Host with the text "a" the calls are: Server started, Host
            // started, characters "a", Host ended, Server ended.
            delegate.elementStarted(node.name());
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            // An element without children gets its end at once, since the climb below reports only
            // parents.
            delegate.elementEnded(node.name());
        } else if (node.type() == pugi::node_pcdata) {
            delegate.characters(node.value());
        }
        // Climbs until a node has a next sibling, ending each element it leaves. The document node
        // is no element and gets no event; reaching it finishes the walk.
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node.type() == pugi::node_document)
                return;
            delegate.elementEnded(node.name());
        }
        node = node.next_sibling();
    }
}

// The view points into the server's fields and is valid only as long as they are. An element that
// is present but empty gives an empty view, not nullopt.
std::optional<std::string_view> field(const Server &server, std::string_view name)
{
    const auto found = server.fields.find(name);
    if (found == server.fields.end())
        return std::nullopt;
    return found->second;
}

std::optional<TransferProtocol> protocolFor(std::int64_t number)
{
    switch (number) {
    case 0: // FTP, with TLS when the server offers it
    case 6: // plain FTP only
        return TransferProtocol::ftp;
    case 1:
        return TransferProtocol::sftp;
    case 3:
        return TransferProtocol::ftpsImplicit;
    case 4:
        return TransferProtocol::ftpsExplicit;
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> integerField(const Server &server, std::string_view name)
{
    const auto text = field(server, name);
    return text ? parseInteger(*text) : std::nullopt;
}

// One server as a profile, or the line that says why it is left out.
void addSite(const Server &server, ImportedSites &sites)
{
    // The label falls back to the host, so that a skipped line still tells the user which server
    // is meant.
    const std::string_view nameField = field(server, "Name").value_or("");
    const std::string label(nameField.empty() ? field(server, "Host").value_or("") : nameField);
    const auto protocolNumber = integerField(server, "Protocol");
    if (!protocolNumber) {
        sites.skipped.push_back(label + ": no protocol");
        return;
    }
    const auto protocol = protocolFor(*protocolNumber);
    if (!protocol) {
        sites.skipped.push_back(
            fmt::format("{}: protocol {} is not one Corvane supports", label, *protocolNumber));
        return;
    }
    // A logon type that is missing or no integer is treated as 1. Type 0 replaces any stored user
    // with "anonymous".
    const std::int64_t logonType = integerField(server, "Logontype").value_or(1);
    const std::string_view keyFile = field(server, "Keyfile").value_or("");
    std::string username = logonType == 0 ? "anonymous" : std::string(field(server, "User").value_or(""));
    username = trimmedCopy(username);
    // The key file is used only when the protocol is SFTP (1), the logon type is 5 and a path is
    // given. Otherwise the profile signs in with a password.
    const bool usesKey = *protocolNumber == 1 && logonType == 5 && !keyFile.empty();
    const std::string host = trimmedCopy(field(server, "Host").value_or(""));
    const auto portText = field(server, "Port");
    const auto port = portText ? parseInteger(*portText) : std::nullopt;
    // A missing port is fine and is handed to Endpoint::make as absent, but a number outside 1 to
    // 65535 rejects the server.
    if (host.empty() || (port && (*port < 1 || *port > 65535))) {
        sites.skipped.push_back(label + ": no usable host or port");
        return;
    }
    std::string name;
    // Folders go in front, outermost first: the folders "Work" and "EU" with the label "Web" give
    // "Work / EU / Web".
    for (const std::string &folder : server.folders)
        name += folder + " / ";
    name = trimmedCopy(name + label);
    if (name.empty())
        name = host;
    // Protocols 0 and 6 both become plain FTP, but only 0 could have used TLS, so only there is
    // the user told. Coming after the checks, the note is written just for servers that are
    // imported.
    if (*protocolNumber == 0)
        sites.notes.push_back(name + ": FileZilla used TLS whenever the server offered it, so choose FTPS "
                                     "for this server if it does");
    sites.profiles.push_back(importedProfile(name, Endpoint::make(host, port, *protocol), std::move(username),
                                             usesKey ? AuthMethod::privateKey : AuthMethod::password,
                                             usesKey ? std::optional<std::string>(keyFile) : std::nullopt,
                                             decodeRemoteDir(field(server, "RemoteDir").value_or(""))));
}

} // namespace

// Called before a child element starts, when the text gathered so far belongs to the innermost
// open folder. The first text that is not blank becomes the name; blank text leaves the entry
// empty, so later text can still fill it.
void Delegate::commitFolderName()
{
    if (folderStack_.empty())
        return;
    std::string name = trimmedCopy(folderText_);
    if (!name.empty() && folderStack_.back().empty())
        folderStack_.back() = std::move(name);
    folderText_.clear();
}

void Delegate::elementStarted(std::string_view name)
{
    if (name == "Folder") {
        commitFolderName();
        // Each open folder has an entry, even while its name is unknown, so that the pop at its
        // end removes the right one.
        folderStack_.emplace_back();
        folderText_.clear();
    } else if (name == "Server") {
        // The enclosing folder's name must be settled before the stack is copied into the new
        // server, or the server would lose its innermost folder.
        commitFolderName();
        current_ = Server{};
        for (const std::string &folder : folderStack_) {
            if (!folder.empty())
                current_->folders.push_back(folder);
        }
    } else if (current_) {
        // Inside a server, each element that starts becomes the field being read, with its text
        // collected from scratch.
        element_ = std::string(name);
        text_.clear();
    }
}

void Delegate::characters(std::string_view text)
{
    // Text is appended because it may come in several pieces. White space between a server's
    // fields belongs to neither case and is dropped.
    if (element_)
        text_ += text;
    else if (!current_ && !folderStack_.empty())
        folderText_ += text;
}

void Delegate::elementEnded(std::string_view name)
{
    if (name == "Server") {
        if (current_)
            servers_.push_back(std::move(*current_));
        current_.reset();
    } else if (name == "Folder") {
        if (!folderStack_.empty())
            folderStack_.pop_back();
    } else if (element_ && *element_ == name && current_) {
        // The saved password is never kept, not even for a moment in a server's fields.
        if (name != passwordElement)
            current_->fields[std::string(name)] = trimmedCopy(text_);
        element_.reset();
    }
    // Without this, text_ would hold the password until the next field starts.
    if (name == passwordElement)
        text_.clear();
}

ImportedSites read(std::string_view data)
{
    pugi::xml_document document;
    // Default options: no document type processing, so declared entities stay unexpanded text.
    const pugi::xml_parse_result result =
        document.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        const std::string_view description = result.description();
        unreadable(description.empty() ? "not XML" : std::string(description));
    }
    // pugixml does not check that UTF-8 input is well formed, so that is done here. Input in
    // another encoding is converted while loading, and its raw bytes would wrongly fail this test.
    if (result.encoding == pugi::encoding_utf8 && !isValidUtf8(data))
        unreadable("the text is not valid UTF-8");
    Delegate delegate;
    walk(document, delegate);
    ImportedSites sites;
    for (const Server &server : delegate.servers())
        addSite(server, sites);
    return sites;
}

// The text is "1", a second number, then pairs of length and segment: "1 0 3 var 3 www" gives
// "/var/www". Lengths count the pieces that characters returns, not bytes, and let a segment
// contain spaces, as in "1 0 7 my docs". Malformed text gives an empty string as a whole, never
// part of a path.
std::string decodeRemoteDir(std::string_view text)
{
    const std::vector<std::string_view> clusters = characters(text);
    std::size_t at = 0;
    // Stops on the space after the word without consuming it, because after a length that one
    // space has to be skipped separately.
    const auto token = [&]() -> std::optional<std::string> {
        while (at < clusters.size() && clusters[at] == " ")
            ++at;
        if (at == clusters.size())
            return std::nullopt;
        std::string word;
        while (at < clusters.size() && clusters[at] != " ")
            word += clusters[at++];
        return word;
    };
    // The second value has to be present, but its content is not used.
    if (token() != "1" || !token())
        return "";
    std::vector<std::string> segments;
    while (const auto lengthText = token()) {
        const auto length = parseInteger(*lengthText);
        // The one character after the length separates it from the segment.
        if (!length || *length < 0 || at == clusters.size())
            return "";
        ++at;
        // Comparing with what is left, rather than adding the length to the position, cannot
        // overflow on a huge length. The cast relies on the check for negative values above.
        if (static_cast<std::uint64_t>(*length) > clusters.size() - at)
            return "";
        std::string segment;
        for (const auto end = at + static_cast<std::size_t>(*length); at < end; ++at)
            segment += clusters[at];
        // A segment must be exactly one level. A slash inside it would add levels, and ".." would
        // climb out of the folder before it.
        if (segment.empty() || segment == ".." || segment.find('/') != std::string::npos)
            return "";
        segments.push_back(std::move(segment));
    }
    std::string path;
    for (const std::string &segment : segments)
        path += "/" + segment;
    // No segments at all, as in "1 0", means the root folder, which differs from the empty string
    // returned for malformed text.
    return path.empty() ? "/" : path;
}

} // namespace corvane::FileZillaSiteManager
