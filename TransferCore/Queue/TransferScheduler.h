#pragma once

// Decides whether one more operation may start now. It holds one slot for every operation it admitted, keyed
// by the operation's id, and admits a new one only when the operation holds no slot yet, no held slot writes
// to the same target path, the operation's side (a server's endpoint, or this machine) has a free place in
// its lane, and, for transfers, a place is free under the total. It never queues or waits: a refused caller
// gets the reason and asks again later.
//
// Each transfer queue has a scheduler of its own, so the limits hold within one route. Every member is
// guarded by one mutex and returns without blocking on anything else; callable from any thread.

#include "TransferCore/Location.h"
#include "TransferCore/Queue/Admission.h"
#include "TransferCore/Queue/SchedulerLimits.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane {

class TransferScheduler {
public:
    // One held admission.
    struct Slot {
        Location side; // its path is not looked at
        Lane lane = Lane::transfer;
        std::optional<std::string> targetPath; // the path it writes to, when it writes
    };

    // Stores the limits as given (no clamping).
    explicit TransferScheduler(SchedulerLimits limits = {});

    // Replaces the limits; held slots stay, also when they now exceed them.
    void setLimits(SchedulerLimits limits);
    SchedulerLimits limits() const;

    // Held slots, both lanes.
    std::int64_t runningCount() const;
    // Held slots on the side of `where` (this machine, or a server with host, port and protocol all equal) in
    // `lane`, finishing ones not counted.
    std::int64_t count(const Location &where, Lane lane) const;

    // The first test that applies decides: the id holds a slot (alreadyRunning); a held slot has the same
    // target path, compared in composed (NFC) form and nothing else folded (targetBusy with its holder); the
    // side's lane is full (endpointLimitReached); for the transfer lane, the total is full
    // (globalLimitReached). Otherwise stores the slot and admits. A refusal changes nothing.
    Admission admit(const Uuid &operationID, const Location &where, Lane lane,
                    const std::optional<std::string> &targetPath);

    // Lets a transfer on the side of `where` run inside another's slot (several small files in one run,
    // whose first file is admitted as usual): its target path is held busy as a slot's is, but it counts
    // against no limit and never moves to finishing. Refused (changing nothing) when the id holds a slot or
    // a held slot has the same target path.
    bool admitAlong(const Uuid &operationID, const Location &where, const std::string &targetPath);

    // Drops the operation's slot; an id that holds none is ignored.
    void release(const Uuid &operationID);

    // How many transfers may be finishing at once (see moveToFinishing).
    static constexpr std::int64_t finishingLimit = 64;

    // The transfer has written all of its bytes and only waits for the destination to make them durable and
    // move them into place: its slot stops counting against its side's lane and the total, so that another
    // transfer can start, but keeps its target path busy and stays held until release. True when the slot
    // moved; false, changing nothing, when the id holds no transfer slot, it is finishing already, or
    // finishingLimit transfers are finishing (the slot then keeps counting until its release).
    bool moveToFinishing(const Uuid &operationID);

private:
    struct HeldSlot {
        Slot slot;
        std::optional<std::string> composedTarget;
        bool finishing = false;
        bool along = false; // runs inside another's slot (admitAlong)
    };

    std::int64_t countLocked(const Location &where, Lane lane) const;
    // The holder of a held slot with this target path, if any.
    std::optional<Uuid> targetHolderLocked(const std::optional<std::string> &composedTarget) const;
    // Holds the slot, and its target path when it has one (which no other held slot has).
    void holdLocked(const Uuid &operationID, HeldSlot held);

    mutable std::mutex mutex_;
    SchedulerLimits limits_;
    std::unordered_map<Uuid, HeldSlot> running_;
    // The held slots' target paths, composed, and their holders: a job of many small files holds thousands
    // at once (runs of several, and the runs finishing), and each admission looks its target up.
    std::unordered_map<std::string, Uuid> targetHolders_;
};

} // namespace corvane
