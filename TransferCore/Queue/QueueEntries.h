#pragma once

// The queue's entries in the order their items joined it, whole only where they are used. A job may hold
// hundreds of thousands of items: the queue keeps the whole entry (its item, with paths and snapshot) of the
// items it has used lately and of those that run or wait for an answer, and of the others only what the
// store does not hold: the live state, the confirmed bytes, the verification, the runs counted and the detail
// line. The item of such a small entry is read back from the store when a step asks for the entry, together
// with the items that follow it in its job (one page, one read), since the queue's passes go through a job in
// order.
//
// An entry is made small only when its item is the one the store holds: a queued item not started since it
// was stored or requeued from the store, or a settled one (its run's record is the store's). Entries that
// run, wait or may run again from what memory holds (retrying, waiting for the network) stay whole.
//
// Every entry, whole or small, has its 16-byte record at its index in the order (QueueOrder.h); a small one
// keeps its fields there, with no hash map node of its own, and its detail line, when it has one, aside.
//
// Owner only, as all of the queue's state. find may read a page in: an iterator from an earlier find may then
// be invalid, while a reference to a whole entry stays valid until trim, which the queue calls between steps.

#include "TransferCore/Queue/QueueEntry.h"
#include "TransferCore/Queue/QueueOrder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// How many entries a queue keeps whole at least, and how many items it reads back from the store at once.
struct EntryPaging {
    std::size_t keptWhole = 2048;
    std::size_t pageSize = 256;
};

class QueueEntries {
public:
    using Whole = std::unordered_map<Uuid, QueueEntry>;
    using iterator = Whole::iterator;
    using Index = QueueOrder::Index;
    // The job's stored items among `itemIDs`, in the job's order; an item it cannot give is left out (its
    // entry then counts as unknown to the step that asked). Called on the owner.
    using ReadItems =
        std::function<std::vector<TransferItem>(const Uuid &jobID, std::span<const Uuid> itemIDs)>;

    QueueEntries(ReadItems readItems, EntryPaging paging);

    // The items in the order they joined, and each job's.
    const QueueOrder &order() const { return order_; }

    bool contains(const Uuid &itemID) const { return order_.find(itemID).has_value(); }

    // The whole entry, read in with its page when it was small; end() for an unknown item or an unreadable
    // one.
    iterator find(const Uuid &itemID);
    iterator end() { return whole_.end(); }
    // As find; throws std::out_of_range for an unknown or unreadable item.
    QueueEntry &at(const Uuid &itemID);
    // The live state without reading anything in; none for an unknown item.
    std::optional<TransferState> state(const Uuid &itemID) const;
    // The live state of the item at `index` of the order (below its size), without reading anything in.
    TransferState stateAt(Index index) const;

    // Whether the entry's item is the one the store holds (see the top of this file).
    enum class Stored { differs, same };
    // A new entry, last in the order and in its job's items; `stored` says whether it may be kept small at
    // once. False, and nothing changed, when its item is known already.
    bool add(QueueEntry entry, Stored stored);

    // Forgets the `count` entries added last.
    void forgetLast(std::size_t count);

    // Copies of at most `count` entries from index `first` of the order on, the small ones read in pages and
    // not kept whole; unreadable ones are left out.
    std::vector<QueueEntry> copies(Index first, std::size_t count) const;

    // Makes entries small again, those used longest ago first, until `keptWhole` are whole; passes over the
    // ones `pinned` names and the ones whose state keeps them whole. Does nothing until twice as many are
    // whole, so that its cost is shared out.
    void trim(const std::function<bool(const Uuid &)> &pinned);

private:
    // Of every entry: whether it is whole (whole_ holds it, and the other fields are not kept up), else its
    // fields as a small entry. The runs counted are kept up to 2^31 - 1.
    struct Record {
        std::int64_t bytesConfirmed = 0;
        std::int32_t attempts = 0;
        std::uint8_t state = 0;        // TransferState
        std::uint8_t operation = 0;    // TransferOperation
        std::uint8_t verification = 0; // VerificationLevel
        bool whole = true;
    };
    static_assert(sizeof(Record) == 16);

    static bool maySmall(const QueueEntry &entry);
    void makeSmall(iterator whole);
    QueueEntry wholeOf(Index index, TransferItem item) const;
    void readIn(Index index);
    void touch(const Uuid &itemID) { lastUse_[itemID] = ++uses_; }

    ReadItems readItems_;
    EntryPaging paging_;
    QueueOrder order_;
    std::deque<Record> records_; // by index in the order
    Whole whole_;
    std::unordered_map<Uuid, std::string> smallDetail_; // the detail lines of small entries that have one
    std::unordered_map<Uuid, std::uint64_t> lastUse_;   // of whole entries
    std::uint64_t uses_ = 0;
};

} // namespace corvane
