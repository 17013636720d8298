// The queue model's window on its rows: every row's slot, and whole only the pages read lately and the rows
// the events told of lately (see QueueModel.h).

#include "Corvane/Queue/QueueModel.h"

#include "Corvane/Queue/QueueCounts.h"

#include <algorithm>

namespace corvane {

// Keeps a small slot for each row of the queue and finds full rows in two places: pages read from
// the queues, and rows told by events. A reader such as rowAt looks in the page first, then among
// the told rows, and on a miss asks for the page in the background. pageRead takes the answer only
// if the layout and the ids still match, settles its rows against newer knowledge and announces
// them. State and byte counts in a slot win over those of a row read earlier, so slots must be
// current before tell, keepPages or pageRead runs.
QueueSlot QueueModel::slotOf(const QueueRow &row)
{
    QueueSlot slot;
    slot.id = row.id;
    slot.bytesConfirmed = row.bytesConfirmed;
    slot.totalBytes = std::min(row.totalBytes.value_or(-1), QueueSlot::largestTotal);
    slot.state = row.state;
    return slot;
}

// The reverse of slotOf: a negative total becomes no total again. A total that slotOf cut to
// largestTotal comes back cut, not as it was.
void QueueModel::applySlot(QueueRow &row, const QueueSlot &slot)
{
    row.state = slot.state;
    row.bytesConfirmed = slot.bytesConfirmed;
    row.totalBytes = slot.totalBytes < 0 ? std::nullopt : std::optional<std::int64_t>(slot.totalBytes);
}

// Rows without a whole copy are left out, so the result can be shorter than the queue and its
// indexes need not match the model's. Each page hit also counts as a use of that page.
std::vector<QueueRow> QueueModel::rows() const
{
    std::vector<QueueRow> whole;
    for (std::size_t index = 0; index < slots_.size(); ++index)
        if (const QueueRow *row = wholeRow(index))
            whole.push_back(*row);
    return whole;
}

// Null means either an unknown id or a row not whole at present. Unlike rowAt, a miss here asks
// for no page.
const QueueRow *QueueModel::row(const Uuid &id) const
{
    const std::optional<std::size_t> found = rowOf(id);
    return found ? wholeRow(*found) : nullptr;
}

const QueueRow *QueueModel::rowAt(int index) const
{
    const QueueRow *whole = wholeRowAt(index);
    // The range is checked again because wholeRowAt gives null both for an index outside the queue
    // and for a row not whole; only the second is worth a read. With a pageSize of 100, index 250
    // would ask for page 2.
    if (!whole && index >= 0 && static_cast<std::size_t>(index) < slots_.size())
        askPage(static_cast<std::size_t>(index) / pageSize);
    return whole;
}

const QueueRow *QueueModel::wholeRowAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return nullptr;
    return wholeRow(static_cast<std::size_t>(index));
}

std::optional<Uuid> QueueModel::idAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return std::nullopt;
    return slots_[static_cast<std::size_t>(index)].id;
}

std::optional<TransferState> QueueModel::stateAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return std::nullopt;
    return slots_[static_cast<std::size_t>(index)].state;
}

// Builds a row from the slot alone, so fields outside the slot keep their defaults. The index is
// not checked: the caller must pass one within the slots.
QueueRow QueueModel::keptAt(int index) const
{
    const QueueSlot &slot = slots_[static_cast<std::size_t>(index)];
    QueueRow row;
    row.id = slot.id;
    applySlot(row, slot);
    return row;
}

std::optional<std::size_t> QueueModel::rowOf(const Uuid &itemID) const
{
    return rowByID_.find(itemID, rowIds());
}

// The index stores positions and is given rowIds() to look ids up by, so the slot must already
// hold its id when this runs.
void QueueModel::placeRow(std::size_t index)
{
    rowByID_.put(slots_[index].id, static_cast<IdPositions::Position>(index), rowIds());
}

QueueRow *QueueModel::wholeRow(std::size_t index) const
{
    const Uuid &id = slots_[index].id;
    if (const auto page = pages_.find(index / pageSize); page != pages_.end()) {
        const std::size_t at = index % pageSize;
        // The id is compared because a kept page can be shorter than the slots it covers or hold
        // rows from before the queue moved. A mismatch falls through to the told rows instead of
        // giving another job's row.
        if (at < page->second.size() && page->second[at].id == id) {
            // A higher stamp means a later use, so even a const read moves the page to the recent
            // end.
            pageUses_[page->first] = ++pageClock_;
            return &page->second[at];
        }
    }
    const auto told = told_.find(id);
    // The rows told are the model's own; only the pages are a cache the const readers fill.
    return told == told_.end() ? nullptr : const_cast<QueueRow *>(&told->second);
}

void QueueModel::tell(QueueRow row)
{
    // A row without a slot is dropped. The caller must place the row before telling it, and the
    // slot's state and bytes then replace those it came with.
    const std::optional<std::size_t> found = rowOf(row.id);
    if (!found)
        return;
    applySlot(row, slots_[*found]);
    const auto [place, added] = told_.insert_or_assign(row.id, std::move(row));
    // Only a new id joins the order; telling a row again replaces its content but keeps its place
    // in line.
    if (added)
        toldOrder_.push_back(place->first);
    // The oldest go first, but never a row under way.
    for (std::size_t looked = 0; told_.size() > rowsToldKept && looked < toldOrder_.size(); ++looked) {
        const Uuid oldest = toldOrder_.front();
        toldOrder_.pop_front();
        const auto old = told_.find(oldest);
        const std::optional<std::size_t> index = rowOf(oldest);
        // A queued row may go although it counts as active, while any other active row moves to
        // the back of the line. The bound on looked ends the loop when all are under way, and
        // told_ then stays above rowsToldKept.
        if (old != told_.end() && index && slots_[*index].state != TransferState::queued &&
            countsAsActive(slots_[*index].state)) {
            toldOrder_.push_back(oldest);
            continue;
        }
        if (old != told_.end())
            told_.erase(old);
    }
}

// Brings a row read from a queue up to date: a told row replaces it whole, otherwise the slot at
// index gives state and bytes. When neither has the row's id, it stays as read.
void QueueModel::settle(QueueRow &row, std::size_t index) const
{
    if (const auto told = told_.find(row.id); told != told_.end()) {
        row = told->second;
        return;
    }
    if (index < slots_.size() && slots_[index].id == row.id)
        applySlot(row, slots_[index]);
}

void QueueModel::keepPages(WholePages pages)
{
    for (auto &[page, rows] : pages) {
        for (std::size_t at = 0; at < rows.size(); ++at)
            settle(rows[at], page * pageSize + at);
        auto &kept = pages_[page];
        // A kept page gives way only to a longer one; at equal length the rows already held stay
        // and just the use is stamped.
        if (kept.size() < rows.size())
            kept = std::move(rows);
        pageUses_[page] = ++pageClock_;
    }
    dropOldPages(); // those the events kept whole beyond the refresh's
}

void QueueModel::askPage(std::size_t page) const
{
    if (pages_.contains(page) && pages_.at(page).size() == pageSize)
        return;
    // The set holds the pages being read, so repeated calls for one page start a single read. The
    // entry goes when the read ends, failed or not, and the page can then be asked for again.
    if (!pagesAsked_.insert(page).second)
        return;
    // Which queues hold the page's rows, and from which of their positions.
    struct Part {
        std::shared_ptr<TransferQueue> queue;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::vector<Part> parts;
    const std::size_t first = page * pageSize;
    const std::size_t last = std::min(first + pageSize, slots_.size());
    std::size_t start = 0;
    // Segments lie one after another in the model, so start is the model row where each queue
    // begins. For rows 20 to 59 over queues of 30 and 50 rows, the parts are 10 rows from position
    // 20 of the first and 30 rows from position 0 of the second.
    for (const auto &[queue, count] : segments_) {
        const std::size_t from = std::max(first, start);
        const std::size_t to = std::min(last, start + count);
        if (from < to)
            parts.push_back({queue, from - start, to - from});
        start += count;
    }
    auto *model = const_cast<QueueModel *>(this); // the pages are a cache: asking fills it later
    // The read gets copies of the parts, whose shared pointers keep the queues alive until it
    // ends. The layout number of this moment travels along for pageRead to compare.
    runInBackground(
        model,
        [parts](std::stop_token) {
            std::vector<QueueRow> rows;
            for (const Part &part : parts)
                for (const QueueEntry &entry : part.queue->orderedEntries(part.first, part.count))
                    rows.push_back(QueueRow::of(entry));
            return rows;
        },
        [model, page, layout = layout_](Outcome<std::vector<QueueRow>> rows) {
            model->pagesAsked_.erase(page);
            if (rows.succeeded())
                model->pageRead(page, layout, std::move(rows.value()));
        });
}

void QueueModel::pageRead(std::size_t page, std::uint64_t layout, std::vector<QueueRow> rows)
{
    if (layout != layout_ || rows.empty())
        return;
    const std::size_t first = page * pageSize;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        // Nothing has been stored yet at this point, so one foreign id discards the whole page.
        if (first + at >= slots_.size() || slots_[first + at].id != rows[at].id)
            return; // the queues changed since: a later refresh lays the rows out anew
        settle(rows[at], first + at);
    }
    pages_[page] = std::move(rows);
    pageUses_[page] = ++pageClock_;
    dropOldPages();
    const auto last = static_cast<int>(std::min(first + pageSize, slots_.size())) - 1;
    // The bytes role is not among those told, so a page read does not start TransferActivity's
    // progress timer.
    emit dataChanged(index(static_cast<int>(first)), index(last),
                     {Qt::DisplayRole, sourcePathRole, targetPathRole, jobIDRole, operationRole,
                      verificationRole, detailRole});
}

} // namespace corvane
