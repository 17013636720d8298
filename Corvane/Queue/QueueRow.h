#pragma once

// What the queue shows of one transfer item, and how a row is kept when only its slot is (QueueSlots.h).

#include "Corvane/Queue/QueueSlots.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/Uuid.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct QueueRow {
    Uuid id;
    std::string sourcePath;
    std::string targetPath;
    Uuid jobID;
    TransferOperation operation = TransferOperation::copy;
    TransferState state = TransferState::queued;
    std::int64_t bytesConfirmed = 0;
    std::optional<std::int64_t> totalBytes;
    VerificationLevel verification = VerificationLevel::unverified;
    std::optional<std::string> detail;
    std::int64_t attempts = 0; // runs counted against the retry policy in this process (none restored)

    // The row of a queue's entry.
    static QueueRow of(const QueueEntry &entry);

    // bytesConfirmed over totalBytes, at most 1; none without a total of at least one byte.
    std::optional<double> fraction() const;
    // The state in a few lower-case words ("transferring", "size checked"), in the user's language; a
    // finished copy or move says how far it was verified (QueueRowText.cpp).
    QString stateText() const;
    // A copy or move whose bytes have all been sent but whose file the destination has not confirmed yet
    // (verifying or finalizing); never a removal.
    bool isAwaitingConfirmation() const;
    // A copy the person chose not to make because a file of its name was there (a conflict answered
    // Skip, or a job run with that policy): the queue ends it cancelled, with its skip marker as detail.
    bool wasSkipped() const;

    friend bool operator==(const QueueRow &, const QueueRow &) = default;
};

// What every row keeps: its id, state and bytes.
QueueSlot slotOf(const QueueRow &row);
// Sets the row's state and bytes from its slot.
void applySlot(QueueRow &row, const QueueSlot &slot);

} // namespace corvane
