/*
 * Lets an attempt rely on its listing only when the item is queued, untouched, listed and expects
 * no existing target.
 */
#include "TransferCore/Execution/ListingTrust.h"

namespace corvane {

ListingUse listingUseFor(const TransferItem &item, bool targetExpected)
{
    const bool firstAttempt =
        item.state == TransferState::queued && item.verifiedOffset == 0 && !item.partialPath;
    if (!item.listed || !firstAttempt || targetExpected)
        return ListingUse::lookAgain;
    return ListingUse::trusted;
}

} // namespace corvane
