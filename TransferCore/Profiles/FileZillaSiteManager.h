#pragma once

// FileZilla's site manager file: Server elements, possibly nested in named Folder elements, each with child
// elements such as Host, Port, Protocol, Logontype, User, Keyfile and RemoteDir. The saved password (Pass)
// is dropped while the file is read and never reaches a profile or a log. Protocols: 0 (FTP, with TLS when
// the server offers it) and 6 (plain FTP only) become plain FTP, 0 with a note that FTPS may suit the server;
// 1 is SFTP, 3 implicit and 4 explicit FTPS; any other number leaves the site out.

#include "TransferCore/Profiles/ImportedSites.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::FileZillaSiteManager {

// One Server element: its child elements' trimmed texts by name, and the names of the enclosing folders,
// outermost first.
struct Server {
    std::map<std::string, std::string, std::less<>> fields;
    std::vector<std::string> folders;

    friend bool operator==(const Server &, const Server &) = default;
};

// The parser state of one file, fed the document's element starts, character data and element ends in
// document order (CDATA, comments and processing instructions are not fed).
class Delegate {
public:
    void elementStarted(std::string_view name);
    void characters(std::string_view text);
    void elementEnded(std::string_view name);

    // The servers completed so far, in document order.
    const std::vector<Server> &servers() const { return servers_; }

private:
    void commitFolderName();

    std::vector<Server> servers_;
    std::optional<Server> current_;
    std::optional<std::string> element_; // the child of the current server whose text is collected
    std::string text_;
    std::vector<std::string> folderStack_; // empty while a folder's name is not yet known
    std::string folderText_;
};

// Reads a whole site manager file with pugixml: no document type processing, so no entity is expanded and
// nothing outside the data is fetched. Throws ProfileImportError (tooLarge, or unreadable with the parser's
// description). Synchronous; any thread.
ImportedSites read(std::string_view data);

// The absolute Unix path that FileZilla's encoded RemoteDir text stands for ("1 0 4 home 4 user" is
// "/home/user"), or the empty string when it is empty, not a Unix path, malformed, or has a segment that is
// empty, "..", or holds "/".
std::string decodeRemoteDir(std::string_view text);

} // namespace corvane::FileZillaSiteManager
