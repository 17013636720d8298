#include "TransferCore/Execution/RunnableNames.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <string>

namespace corvane {

bool isRunnableName(std::string_view name)
{
    // Every extension of the list is ASCII and composes to itself, so the lower-cased, composed extension
    // is compared byte for byte.
    const std::string extension = FileNameParts::split(toNFC(lowercased(name))).extension;
    return !extension.empty() && std::ranges::find(runnableExtensions, extension) != runnableExtensions.end();
}

} // namespace corvane
