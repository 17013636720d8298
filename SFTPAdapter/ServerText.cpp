/*
 * Cuts server text down to a bounded, displayable string, by bytes before decoding and by
 * characters after cleaning.
 */
#include "SFTPAdapter/ServerText.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

std::string readServerText(std::string_view bytes, std::size_t maxBytes, std::size_t maxCharacters)
{
    const std::string cleaned = displaySafe(decodeLossy(bytes.substr(0, maxBytes)), LineFeeds::kept);
    const auto clusters = characters(cleaned);
    if (clusters.size() <= maxCharacters)
        return cleaned;
    if (maxCharacters == 0)
        return {};
    // The clusters are views into `cleaned`, so the last one's end gives the byte length to keep.
    const std::string_view last = clusters[maxCharacters - 1];
    return cleaned.substr(0, static_cast<std::size_t>(last.data() + last.size() - cleaned.data()));
}

} // namespace corvane
