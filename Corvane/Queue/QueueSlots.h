#pragma once

// What the queue model keeps of every row (a QueueSlot: its id, state and bytes), in row order. The slots are
// kept in blocks of 4,096, so that a long list grows without being moved (and held twice meanwhile). A
// refresh reads every row into slots of its own on the background helper; they become the model's list as
// they are, without a copy: the rows read but not shown yet follow the shown ones (see QueueModel.h) and are
// shown in turns.

#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

struct QueueSlot {
    // Larger sizes are kept as this one (32 PiB, no file's).
    static constexpr std::int64_t largestTotal = (std::int64_t{1} << 55) - 1;

    Uuid id;
    std::int64_t bytesConfirmed = 0;
    // The state packed beside the size, so that a slot takes 32 bytes.
    std::int64_t totalBytes : 56 = -1; // none below 0
    TransferState state : 8 = TransferState::queued;
};
static_assert(sizeof(QueueSlot) == 32);

class QueueSlots {
public:
    // The rows shown; operator[] reaches every slot held.
    std::size_t size() const { return shown_; }
    // The slots held: the rows shown and those still to show.
    std::size_t held() const { return held_; }

    QueueSlot &operator[](std::size_t index) { return blocks_[index / blockSize][index % blockSize]; }
    const QueueSlot &operator[](std::size_t index) const
    {
        return blocks_[index / blockSize][index % blockSize];
    }

    // Holds the slot last, not shown yet.
    void append(const QueueSlot &slot)
    {
        if (held_ % blockSize == 0)
            blocks_.emplace_back().reserve(blockSize);
        blocks_.back().push_back(slot);
        ++held_;
    }
    // Puts `added` at `at` (at most size()), shown, moving the slots from there on along. Only while every
    // slot held is shown.
    void insert(std::size_t at, const std::vector<QueueSlot> &added)
    {
        const std::size_t end = held_;
        for (const QueueSlot &slot : added)
            append(slot);
        const std::size_t count = added.size();
        for (std::size_t index = end; index-- > at;)
            (*this)[index + count] = (*this)[index];
        for (std::size_t index = 0; index < count && at < end; ++index)
            (*this)[at + index] = added[index];
        shown_ = held_;
    }
    // The first `count` slots held (at most as many as held) are the rows shown.
    void show(std::size_t count) { shown_ = count < held_ ? count : held_; }
    // Forgets the slots not shown.
    void dropUnshown()
    {
        held_ = shown_;
        blocks_.resize((held_ + blockSize - 1) / blockSize);
        if (!blocks_.empty())
            blocks_.back().resize(held_ - (blocks_.size() - 1) * blockSize);
    }

private:
    static constexpr std::size_t blockSize = 4096;

    std::vector<std::vector<QueueSlot>> blocks_;
    std::size_t held_ = 0;
    std::size_t shown_ = 0;
};

} // namespace corvane
