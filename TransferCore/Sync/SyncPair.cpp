/*
 * Builds one key for a pair of folders by describing each side as endpoint and path and putting
 * the description whose composed text sorts first in front.
 */
#include "TransferCore/Sync/SyncPair.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

namespace {

std::string describeSide(std::string_view endpoint, std::string_view path)
{
    return std::string(endpoint) + "\x1F" + std::string(path);
}

} // namespace

SyncPair SyncPair::make(std::string_view leftEndpoint, std::string_view leftPath,
                        std::string_view rightEndpoint, std::string_view rightPath)
{
    const std::string left = describeSide(leftEndpoint, leftPath);
    const std::string right = describeSide(rightEndpoint, rightPath);
    // UTF-8 bytes compare in code-point order.
    if (toNFC(left) <= toNFC(right))
        return {left + "\x1E" + right, false};
    // Reached only when the right side sorts strictly first; two equal descriptions take the
    // branch above and count as not swapped.
    return {right + "\x1E" + left, true};
}

} // namespace corvane
