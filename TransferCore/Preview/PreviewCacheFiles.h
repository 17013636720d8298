#pragma once

// The files of the preview cache folder: finding a cached copy, fetching a server file into it, and pruning
// it. The folder holds nothing but completed copies and the ".part-<UUID>" files of downloads under way;
// there is no index: a copy's size and modification time (its last use) are read from the file system.
//
// Every function blocks on the disk (and fetch on the server): call them off the GUI thread. Several may run
// at once on different files; nothing here is shared between calls.

#include "TransferCore/FileService.h"
#include "TransferCore/Preview/PreviewCachePolicy.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace corvane::PreviewCacheFiles {

// The chunk read from the server at a time: the most a download holds in memory.
inline constexpr std::size_t chunkSize = 262'144;
// How many bytes a server may send beyond the announced size before the download is given up.
inline constexpr std::int64_t overrunAllowance = 1'048'576;
// The prefix of a download's temporary file.
inline constexpr std::string_view partPrefix = ".part-";

// A download that did not give a whole copy: the server sent fewer bytes than it announced, or more than
// the allowance beyond it, or the finished file could not be put in place. It carries no text of its own.
class IncompleteCopy : public std::runtime_error {
public:
    IncompleteCopy() : std::runtime_error("the preview copy is incomplete") {}
};

// When `path` holds a file, sets its modification time to now (a failure is ignored) and answers true.
bool useCachedCopy(const std::filesystem::path &path);

struct Fetch {
    FileService &source;              // the server
    std::string remotePath;           // the file on it
    std::optional<std::int64_t> size; // the size the server announced, none when unknown
    FileService &local;               // writes the temporary file
    std::filesystem::path partPath;   // the temporary file, new
    std::filesystem::path copyPath;   // where the finished copy goes; what is there is replaced
    std::function<void(std::int64_t received)> onReceived; // after each chunk written; may be empty
};

// Copies the server file into `partPath` (mode 0600, kept so) in chunks of chunkSize, then moves it to
// `copyPath`. With a known size, fewer bytes than announced, or more than the size plus overrunAllowance,
// throw IncompleteCopy; a failed move does too. The server's or the disk's failures are thrown as the
// TransferErrors they are. On any failure the reader and writer are closed and the temporary file removed.
void fetch(const Fetch &fetch, std::stop_token stop);

// Lists the folder and deletes what PreviewCachePlanner::plan chooses for `policy` at `now`, except the names
// in `spared` (copies being handed out, temporary files of downloads under way). An item whose attributes
// cannot be read is left out of the plan; a modification time that cannot be read counts as the distant
// past. An unlistable folder removes nothing; a failed removal is skipped. Answers the paths removed.
std::vector<std::string> prune(const std::filesystem::path &folder, const PreviewCachePolicy &policy,
                               Date now, const std::set<std::string> &spared);

} // namespace corvane::PreviewCacheFiles
