/*
 * Decides whether a local path counts as something to run: directories never do, and anything else
 * does by its name or by an execute bit.
 */
#include "Corvane/App/LocalFiles.h"

#include "TransferCore/Execution/RunnableNames.h"
#include "TransferCore/PathText.h"

#include <sys/stat.h>

namespace corvane {

bool isLocalRunnable(const std::string &path)
{
    struct stat attributes {};
    const bool found = ::stat(path.c_str(), &attributes) == 0;
    if (found && S_ISDIR(attributes.st_mode))
        return false;
    // The name is enough alone, even when the path could not be read.
    return isRunnableName(PathText::lastComponent(path)) || (found && (attributes.st_mode & 0111));
}

} // namespace corvane
