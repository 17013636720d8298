/*
 * Puts each optional mask through cleanedMaskText on every call, so isEmpty judges the cleaned
 * text and not the stored one.
 */
#include "TransferCore/Assistant/MaskDraft.h"

#include "TransferCore/Assistant/TextChecks.h"

namespace corvane {

std::string MaskDraft::cleanedInclude() const
{
    return cleanedMaskText(include);
}

std::string MaskDraft::cleanedExclude() const
{
    return cleanedMaskText(exclude);
}

bool MaskDraft::isEmpty() const
{
    return cleanedInclude().empty() && cleanedExclude().empty();
}

} // namespace corvane
