#pragma once

// When a copy takes what the job's listing showed instead of asking the two sides again. A folder of many
// small files costs a request of each side per file only to learn what the listing the job was made from
// already said: the source's kind, size, date and mode, and (where the job made the target's folder, or
// listed it) that nothing stands at the target. A first attempt takes these from the item; it looks again,
// as every attempt did before, whenever something says the listing may no longer hold:
//  - the item carries no listing (rows stored before there was one, a target chosen by keep-both),
//  - the item is not on its first attempt: it failed, waits for a retry, was answered, was cut off, or
//    resumes from a verified offset or a partial file (the queue hands the listing on to an item's first run
//    only, and the first attempt that writes stores the item without it),
//  - a file that must stand at the target is expected there (a guarded replace),
//  - the attempt itself sees a difference (ListingStale below).
// Nothing is written on the listing's word alone: the data goes to the item's own partial file, the source is
// looked at after it was read, the target is looked at before the move into place, and that move never
// replaces a name that is taken.

#include "TransferCore/TransferItem.h"

namespace corvane {

enum class ListingUse {
    lookAgain, // stat the source and look at the target, as every attempt does without a listing
    trusted,   // take the source's attributes from the listing, and the target's absence where it was listed
};

// How an attempt of `item` uses its listing; `targetExpected` when a file must stand at its target. Pure.
ListingUse listingUseFor(const TransferItem &item, bool targetExpected);

// Thrown by a step of an attempt that trusted the listing when it saw the listing no longer holds (the source
// changed or went, the target's name was taken); the executor then runs the item again from the start,
// looking at both sides. Nothing has been recorded as the item's outcome when it is thrown.
struct ListingStale {};

} // namespace corvane
