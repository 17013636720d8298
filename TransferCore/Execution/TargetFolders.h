#pragma once

#include <stop_token>
#include <string>

namespace corvane {

class FileService;

// Makes the folders missing above a target that could not be opened because its folder is not there: the
// folder a copy planned and could not make (the destination refused it), or one removed since. Walks up from
// `folder` to the first one present, then makes the missing ones, the outermost first. Returns whether any
// was missing. A folder that cannot be made throws a TransferError that names it and says why in a person's
// words (the service's own text is logged), on the destination's side. Blocks on the service.
bool makeMissingFolders(FileService &destination, const std::string &folder, std::stop_token stop);

} // namespace corvane
