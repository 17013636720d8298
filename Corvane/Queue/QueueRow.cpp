/*
 * Copies a queue's entry into a row, and carries a row's state and byte counts into a slot and
 * back. applySlot does not compare or copy the id, so the caller must pair each row with its own
 * slot.
 */
#include "Corvane/Queue/QueueRow.h"

#include <algorithm>

namespace corvane {

QueueRow QueueRow::of(const QueueEntry &entry)
{
    QueueRow row;
    row.id = entry.item.id;
    row.sourcePath = entry.item.sourcePath;
    row.targetPath = entry.item.targetPath;
    row.jobID = entry.item.jobID;
    row.totalBytes = entry.item.totalBytes;
    row.operation = entry.operation;
    row.state = entry.state;
    row.bytesConfirmed = entry.bytesConfirmed;
    row.verification = entry.verification;
    row.detail = entry.detail;
    row.attempts = entry.attempts;
    return row;
}

std::optional<double> QueueRow::fraction() const
{
    if (!totalBytes || *totalBytes < 1)
        return std::nullopt;
    return std::min(1.0, static_cast<double>(bytesConfirmed) / static_cast<double>(*totalBytes));
}

QueueSlot slotOf(const QueueRow &row)
{
    QueueSlot slot;
    slot.id = row.id;
    slot.bytesConfirmed = row.bytesConfirmed;
    // An unknown total is kept as -1, which applySlot turns back into none; a total above
    // largestTotal comes back as largestTotal.
    slot.totalBytes = std::min(row.totalBytes.value_or(-1), QueueSlot::largestTotal);
    slot.state = row.state;
    return slot;
}

void applySlot(QueueRow &row, const QueueSlot &slot)
{
    row.state = slot.state;
    row.bytesConfirmed = slot.bytesConfirmed;
    row.totalBytes = slot.totalBytes < 0 ? std::nullopt : std::optional<std::int64_t>(slot.totalBytes);
}

} // namespace corvane
