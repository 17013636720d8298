/*
 * Picks rename, copy-then-delete or refusal for a move, consulting the rename capability only when
 * both sides are one location.
 */
#include "TransferCore/Execution/MoveDecision.h"

namespace corvane {

MoveDecision MoveDecision::decide(SameLocation sameLocation, const Capabilities &capabilities)
{
    if (sameLocation == SameLocation::no)
        return transferThenRemoveSource();
    switch (capabilities.support(Capability::rename)) {
    case Support::supported:
        return rename();
    case Support::unsupported:
        return refuse(
            "this server cannot rename, so the files would have to be copied and then deleted; that "
            "is not done automatically");
    case Support::unknown:
        // Leaves the switch for the refusal below: an unknown capability is not tried out.
        break;
    }
    return refuse("this server has not said whether it can rename, so moving in place is not attempted");
}

} // namespace corvane
