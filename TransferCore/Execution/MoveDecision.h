#pragma once

#include "TransferCore/Capabilities.h"

#include <string>

namespace corvane {

// Whether the two sides of a move are the same location: the same saved server, or the local disk on both.
enum class SameLocation { no, yes };

// How a move command carries out a move. Within one location a move is a rename or nothing: it is never
// turned into a copy followed by a deletion, which happens only between different locations.
struct MoveDecision {
    enum class Kind {
        refuse,                   // do not move; show `reason`
        rename,                   // rename within the one file service
        transferThenRemoveSource, // copy to the destination, then remove the source
    };

    Kind kind = Kind::refuse;
    std::string reason; // refuse only; empty otherwise

    static MoveDecision refuse(std::string reason) { return {Kind::refuse, std::move(reason)}; }
    static MoveDecision rename() { return {Kind::rename, {}}; }
    static MoveDecision transferThenRemoveSource() { return {Kind::transferThenRemoveSource, {}}; }

    // The way to move, from whether both sides are one location and, only when they are, the `rename`
    // capability of that location's file service. Pure; any thread.
    static MoveDecision decide(SameLocation sameLocation, const Capabilities &capabilities);

    friend bool operator==(const MoveDecision &, const MoveDecision &) = default;
};

} // namespace corvane
