#pragma once

#include <string>
#include <vector>

namespace corvane {

// Whether every path is an absolute path of an existing file or folder of this computer, and there is at
// least one: what sending files to a server asks of them, else IntentError notLocalFiles. Anything else (a
// relative path, a device, a socket, nothing at all) is refused, so nothing that is no file of the user's is
// ever staged. Reads the disk.
bool allFilesOnThisComputer(const std::vector<std::string> &paths);

// Whether the desktop would run the item at `path` rather than open it: not a folder, and a runnable name
// (RunnableNames) or an execute bit for anyone. Such items are never handed to the desktop's applications.
// Reads the disk (an item that cannot be read is judged by its name).
bool isLocalRunnable(const std::string &path);

} // namespace corvane
