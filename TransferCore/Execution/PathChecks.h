#pragma once

// How the executor looks at paths and blames failures on a side. Errors keep their side: a TransferError
// without one that comes from a call on one side of a transfer leaves with that side, one that names a side
// keeps it, and any other error passes unchanged.

#include "TransferCore/ByteWriter.h"
#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferError.h"

#include <exception>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;

// What `path` is on `service`, which serves `side`: present with its entry; absent when the service says
// notFound; unreadable after any other failure, also one that is no TransferError. A TransferError of
// category network or cancelled is thrown again naming `side` (replacing any side it named), since a lost
// connection or a stop says nothing about the path. Blocks on the service.
PathObservation observe(FileService &service, const std::string &path, TransferSide side,
                        std::stop_token stop);

// observe for a look already taken (a writer's at its finish, say): `looked` is the entry it found or the
// failure it met. Pure but for the failures thrown.
PathObservation observationOf(const LookedAt &looked, TransferSide side);

// Both present with equal size and equal modification time (an absent value equals only an absent one;
// name, kind and permissions are not compared), both absent, or both unreadable.
bool observationsMatch(const PathObservation &first, const PathObservation &second);

// Equal size and equal modification time (exactly), an absent value equalling only an absent one; the
// snapshot's checksum is not consulted.
bool entryMatchesSnapshot(const RemoteEntry &entry, const SourceSnapshot &snapshot);

// Whether `now`, a later look at a file, still shows what an earlier look or the job's listing showed of it:
// equal sizes, and modification times that agree as far as the coarser of their precisions tells
// (datesAgree), an absent value agreeing only with an absent one. A LIST line's minute thus agrees with a
// second within that minute only; two exact times must be equal.
bool agreesWithEarlierLook(const RemoteEntry &now, const RemoteEntry &earlier);

// The entry's size and modification time, without a checksum.
SourceSnapshot snapshotOf(const RemoteEntry &entry);

// Runs `operation`; a TransferError without a side that leaves it is thrown again naming `side`.
template <class Operation> decltype(auto) withSide(TransferSide side, Operation &&operation)
{
    try {
        return operation();
    } catch (const TransferError &error) {
        if (!error.side())
            throw error.withSide(side);
        throw;
    }
}

// Inside a catch block: the exception being handled, a TransferError without a side naming `side`.
std::exception_ptr currentErrorWithSide(TransferSide side);

} // namespace corvane
