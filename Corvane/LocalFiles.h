#pragma once

#include <string>
#include <vector>

namespace corvane {

// Whether every path is an absolute path of an existing file or folder of this computer, and there is at
// least one: what sending files to a server asks of them, else IntentError notLocalFiles. Anything else (a
// relative path, a device, a socket, nothing at all) is refused, so nothing that is no file of the user's is
// ever staged. Reads the disk.
bool allFilesOnThisComputer(const std::vector<std::string> &paths);

} // namespace corvane
