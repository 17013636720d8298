/*
 * Splits at the last dot only: "a.tar.gz" gives "a.tar" and "gz".
 */
#include "TransferCore/Execution/FileNameParts.h"

namespace corvane {

FileNameParts FileNameParts::split(std::string_view name)
{
    const auto dot = name.rfind('.');
    // For "notes." the dot is at 5 and 5 + 1 equals the size, so the whole name is the stem.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return {std::string(name), {}};
    }
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

} // namespace corvane
