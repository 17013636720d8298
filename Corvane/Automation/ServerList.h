#pragma once

// The saved servers as the command line lists and names them, read straight from the database file without
// the application: `corvane list-servers` prints them, and `open-server`/`send-to-server` turn the server the
// caller named into its id with them before they ask the running instance.

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Uuid.h"

#include <QString>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

struct ServerEntry {
    Uuid id;
    std::string name;
    // The protocol's label, " · ", then the host; never the port.
    std::string detail;

    friend bool operator==(const ServerEntry &, const ServerEntry &) = default;
};

// The profiles as entries, sorted by name with localizedStandardCompare; a stable sort, so that profiles of
// the same name keep the order they came in (the store's).
std::vector<ServerEntry> serverEntries(const std::vector<ConnectionProfile> &profiles);

// Every saved server in the database file at `database`, sorted as serverEntries sorts. The file is opened
// read-only and never created: a missing file lists nothing. Any other failure to open or read it is the
// store's error, thrown unchanged. Blocks on the disk; callable from any thread. Nothing is cached.
std::vector<ServerEntry> loadServerList(const std::filesystem::path &database);

// One line per entry: the id, the name and the detail, separated by tabs.
QString serverListText(const std::vector<ServerEntry> &entries);

// Which saved server the caller meant by `text`: the one whose name is exactly `text`, else the one whose id
// it is. An id that no saved server has is still returned (the instance then answers that the server is no
// longer saved), so that the running application is the one to decide.
struct ServerChoice {
    std::variant<Uuid, QString> value; // the server's id, or why there is none

    bool found() const { return std::holds_alternative<Uuid>(value); }
};
ServerChoice chooseServer(const std::vector<ServerEntry> &entries, const std::string &text);

} // namespace corvane
