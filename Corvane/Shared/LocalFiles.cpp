/*
 * Answers two questions about local paths from one stat call each, which follows symbolic links,
 * so a link is judged by what it points to.
 */
#include "Corvane/Shared/LocalFiles.h"

#include "TransferCore/Execution/RunnableNames.h"
#include "TransferCore/PathText.h"

#include <sys/stat.h>

namespace corvane {

bool isLocalRunnable(const std::string &path)
{
    struct stat attributes {};
    const bool found = ::stat(path.c_str(), &attributes) == 0;
    // Folders leave first because their execute bits mean permission to enter, not to run.
    if (found && S_ISDIR(attributes.st_mode))
        return false;
    // The mode counts only when stat filled it in: 0644 & 0111 is 0, while 0755 & 0111 is not.
    return isRunnableName(PathText::lastComponent(path)) || (found && (attributes.st_mode & 0111));
}

bool allFilesOnThisComputer(const std::vector<std::string> &paths)
{
    // Without this, an empty list would pass the loop and count as all local.
    if (paths.empty())
        return false;
    for (const std::string &path : paths) {
        struct stat status {};
        if (!path.starts_with('/') || ::stat(path.c_str(), &status) != 0 ||
            !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
            return false;
    }
    return true;
}

} // namespace corvane
