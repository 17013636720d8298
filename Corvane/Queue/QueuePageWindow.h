#pragma once

// The queue model's window on its rows. The model keeps of every row only its slot (id, state, bytes); the
// window keeps whole (with paths, job, detail) the rows of the pages read lately (`pagesKept` pages of
// `pageSize` rows: a queue of up to 4,096 rows is whole) and the rows the events told of lately
// (`rowsToldKept`, and every row under way). A row asked for that is not whole has its page read from the
// queues on the background helper (once at a time); the window then tells which rows it brought. A page read
// under an earlier layout of the rows (the model moved rows since) is dropped.
//
// GUI thread only; it watches the model's slots and never changes them.

#include "Corvane/Queue/QueueRow.h"
#include "Corvane/Queue/QueueSlots.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;

namespace corvane {

// The queues in row order, with the number of rows of each.
using QueueSegments = std::vector<std::pair<std::shared_ptr<TransferQueue>, std::size_t>>;

class QueuePageWindow final {
public:
    static constexpr std::size_t pageSize = 256;
    static constexpr std::size_t pagesKept = 16;
    static constexpr std::size_t rowsToldKept = 1024;

    // Whole rows by page number.
    using WholePages = std::map<std::size_t, std::vector<QueueRow>>;
    using RowOf = std::function<std::optional<std::size_t>(const Uuid &)>;
    // The rows from `first` to `last` became whole.
    using PageRead = std::function<void(std::size_t first, std::size_t last)>;

    // Watches the slots `rowSlots` and `segments` of a model that lives as long as the window; reads run for
    // `context`.
    QueuePageWindow(const QueueSlots &rowSlots, const QueueSegments &segments, RowOf rowOf, QObject *context,
                    PageRead pageRead);

    // The row `index` whole, or null. Only in range.
    QueueRow *wholeRow(std::size_t index) const;
    // The row `index` whole, or null while its page is read.
    const QueueRow *rowAsked(std::size_t index) const;
    // Keeps the row as told by an event.
    void tell(QueueRow row);
    // Sets the row told of `row.id` to `row`, unless it is `whole` itself.
    void retell(const QueueRow &row, const QueueRow *whole);
    // Keeps the pages a refresh read whole, brought up to what the model knows now.
    void keepPages(WholePages pages);
    // The rows moved places and every row read before is dropped; those told stay.
    void relaidOut();
    // `rows` were inserted at `at`, at the end when `appended`; those that were whole and moved stay whole.
    void inserted(std::size_t at, std::vector<QueueRow> rows, bool appended);

private:
    void askPage(std::size_t page) const;
    void pageRead(std::size_t page, std::uint64_t layout, std::vector<QueueRow> rows);
    // Brings a whole row read from the queues up to what the model knows of it now.
    void settle(QueueRow &row, std::size_t index) const;
    // Drops the kept pages used longest ago until pagesKept are left.
    void dropOldPages();
    // Takes the kept pages from the row `first` (a page's first) on: their rows by index from `first`, none
    // where a page is not kept.
    std::vector<std::optional<QueueRow>> takePagesFrom(std::size_t first);

    const QueueSlots &slots_;
    const QueueSegments &segments_;
    RowOf rowOf_;
    QObject *context_;
    PageRead pageRead_;
    // Advanced whenever rows change places.
    std::uint64_t layout_ = 0;
    mutable WholePages pages_;
    // When each kept page was last read from: the page used longest ago goes first, so that the pages of the
    // rows on screen stay, however far apart the sections take them.
    mutable std::map<std::size_t, std::uint64_t> pageUses_;
    mutable std::uint64_t pageClock_ = 0;
    mutable std::set<std::size_t> pagesAsked_;
    std::unordered_map<Uuid, QueueRow> told_;
    std::deque<Uuid> toldOrder_;
};

} // namespace corvane
