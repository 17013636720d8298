/*
 * Keeps two maps in step under one mutex: the held slots by operation id, and the holders by
 * composed target path. Admission tests and then stores within one lock, so two callers cannot
 * both take the last place or the same path. Usage is not stored but counted by scanning the held
 * slots, passing over those that are finishing or run along. A slot lives until release, which
 * frees its path as well.
 */
#include "TransferCore/Queue/TransferScheduler.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

TransferScheduler::TransferScheduler(SchedulerLimits limits) : limits_(limits) {}

void TransferScheduler::setLimits(SchedulerLimits limits)
{
    // An admission running at the same time sees either the old limits or the new ones, never a
    // mix.
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

SchedulerLimits TransferScheduler::limits() const
{
    std::lock_guard lock(mutex_);
    return limits_;
}

std::int64_t TransferScheduler::runningCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(running_.size());
}

std::int64_t TransferScheduler::count(const Location &where, Lane lane) const
{
    std::lock_guard lock(mutex_);
    return countLocked(where, lane);
}

// The caller must hold mutex_, which is not recursive: admit calls this because count would lock
// again.
std::int64_t TransferScheduler::countLocked(const Location &where, Lane lane) const
{
    std::int64_t held = 0;
    for (const auto &entry : running_) {
        if (!entry.second.finishing && !entry.second.along && entry.second.slot.lane == lane &&
            entry.second.slot.side.isOnSameSide(where))
            ++held;
    }
    return held;
}

Admission TransferScheduler::admit(const Uuid &operationID, const Location &where, Lane lane,
                                   const std::optional<std::string> &targetPath)
{
    // Composing outside the lock keeps the critical section to the scans.
    std::optional<std::string> composedTarget;
    if (targetPath)
        composedTarget = toNFC(*targetPath);

    std::lock_guard lock(mutex_);
    if (running_.contains(operationID))
        return Admission::refused(AdmissionRefusal::alreadyRunning());
    if (const std::optional<Uuid> holder = targetHolderLocked(composedTarget))
        return Admission::refused(AdmissionRefusal::targetBusy(*holder));
    const std::int64_t endpointLimit =
        lane == Lane::transfer ? limits_.transfersPerEndpoint : limits_.listingsPerEndpoint;
    // With a limit of 2, two counted slots refuse a third. Limits lowered below the present count
    // refuse until enough slots are released or finishing.
    if (countLocked(where, lane) >= endpointLimit)
        return Admission::refused(AdmissionRefusal::endpointLimitReached());
    // The total spans all sides; listings neither count towards it nor are refused by it.
    if (lane == Lane::transfer) {
        std::int64_t transfers = 0;
        for (const auto &entry : running_)
            transfers +=
                entry.second.slot.lane == Lane::transfer && !entry.second.finishing && !entry.second.along
                    ? 1
                    : 0;
        if (transfers >= limits_.globalTransfers)
            return Admission::refused(AdmissionRefusal::globalLimitReached());
    }
    holdLocked(operationID, HeldSlot{Slot{where.side(), lane, targetPath}, std::move(composedTarget)});
    return Admission::admitted();
}

bool TransferScheduler::admitAlong(const Uuid &operationID, const Location &where,
                                   const std::string &targetPath)
{
    std::optional<std::string> composedTarget = toNFC(targetPath);
    std::lock_guard lock(mutex_);
    if (running_.contains(operationID) || targetHolderLocked(composedTarget))
        return false;
    holdLocked(operationID, HeldSlot{Slot{where.side(), Lane::transfer, targetPath},
                                     std::move(composedTarget), false, true});
    return true;
}

void TransferScheduler::holdLocked(const Uuid &operationID, HeldSlot held)
{
    // emplace would leave an earlier holder in place, so callers first check, under the same lock,
    // that neither the id nor the path is held.
    if (held.composedTarget)
        targetHolders_.emplace(*held.composedTarget, operationID);
    running_.emplace(operationID, std::move(held));
}

std::optional<Uuid>
TransferScheduler::targetHolderLocked(const std::optional<std::string> &composedTarget) const
{
    if (!composedTarget)
        return std::nullopt;
    const auto holder = targetHolders_.find(*composedTarget);
    return holder == targetHolders_.end() ? std::nullopt : std::optional(holder->second);
}

void TransferScheduler::release(const Uuid &operationID)
{
    std::lock_guard lock(mutex_);
    const auto held = running_.find(operationID);
    if (held == running_.end())
        return;
    // Erased before the slot, which owns the string used as key. A path left behind would keep
    // later operations on it refused as busy.
    if (held->second.composedTarget)
        targetHolders_.erase(*held->second.composedTarget);
    running_.erase(held);
}

bool TransferScheduler::moveToFinishing(const Uuid &operationID)
{
    std::lock_guard lock(mutex_);
    const auto held = running_.find(operationID);
    if (held == running_.end() || held->second.slot.lane != Lane::transfer || held->second.finishing ||
        held->second.along)
        return false;
    // Counted over all sides: with 63 finishing this slot still moves and makes 64, with 64 it
    // does not.
    std::int64_t finishing = 0;
    for (const auto &entry : running_)
        finishing += entry.second.finishing ? 1 : 0;
    if (finishing >= finishingLimit)
        return false;
    held->second.finishing = true;
    return true;
}

} // namespace corvane
