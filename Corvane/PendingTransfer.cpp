/*
 * Finds which of the given names a pane already lists, comparing folded keys. A pane without a
 * listing gives nullopt, whereas an empty result means no name matched.
 */
#include "Corvane/PendingTransfer.h"

#include "TransferCore/UnicodeText.h"

#include <set>

namespace corvane {

std::optional<std::vector<std::string>> namesAlreadyThere(const PaneModel &destination,
                                                          const std::vector<std::string> &names)
{
    const auto listed = destination.listedNames();
    if (!listed)
        return std::nullopt;
    std::set<std::string> keys;
    for (const std::string &name : *listed)
        keys.insert(foldedNameKey(name));
    std::vector<std::string> there;
    for (const std::string &name : names)
        if (keys.contains(foldedNameKey(name)))
            there.push_back(name);
    return there;
}

} // namespace corvane
