/*
 * Words the message for a link that is left out.
 */
#include "TransferCore/Execution/SymbolicLinks.h"

namespace corvane {

std::string linkNotCopiedText(std::string_view path)
{
    return std::string(path) + " is a symbolic link, so it is not copied";
}

} // namespace corvane
