/*
 * Turns a queue item's state into words for the assistant and cleans the text that comes back.
 */
#include "TransferCore/Assistant/FailureReport.h"

#include "TransferCore/Assistant/TextChecks.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {

FailureReport FailureReport::forItem(TransferOperation operation, TransferState state, std::string detail)
{
    return FailureReport{
        .operation = operation == TransferOperation::removeAtDestination ? "delete at the destination"
                                                                         : std::string(toString(operation)),
        .state = std::string(toString(state)),
        .detail = std::move(detail),
        .protocolName = std::nullopt,
    };
}

std::optional<std::string> FailureReport::clippedText(std::string_view text)
{
    // Control characters go before trimming, so white space they were hiding at the ends is
    // trimmed as well.
    const std::string kept =
        removingScalars(text, [](char32_t scalar) { return scalar != U'\n' && isControlCharacter(scalar); });
    const std::string_view cleaned = trimmed(kept, Trim::whiteSpaceAndLineBreaks);
    if (cleaned.empty())
        return std::nullopt;
    const std::vector<std::string_view> clusters = characters(cleaned);
    if (clusters.size() <= 800)
        return std::string(cleaned);
    // The clusters are views into `cleaned`, so subtracting pointers gives a byte offset. Cutting
    // where the 801st begins never splits a character.
    const std::size_t cut = static_cast<std::size_t>(clusters[800].data() - cleaned.data());
    return std::string(cleaned.substr(0, cut)) + "\u2026";
}

} // namespace corvane
