#include "Corvane/Queue/QueuePageWindow.h"

#include "Corvane/Queue/QueueCounts.h"
#include "Corvane/Threads/Background.h"

#include <algorithm>

namespace corvane {

QueuePageWindow::QueuePageWindow(const QueueSlots &rowSlots, const QueueSegments &segments, RowOf rowOf,
                                 QObject *context, PageRead pageRead)
    : slots_(rowSlots), segments_(segments), rowOf_(std::move(rowOf)), context_(context),
      pageRead_(std::move(pageRead))
{}

QueueRow *QueuePageWindow::wholeRow(std::size_t index) const
{
    const Uuid &id = slots_[index].id;
    if (const auto page = pages_.find(index / pageSize); page != pages_.end()) {
        const std::size_t at = index % pageSize;
        if (at < page->second.size() && page->second[at].id == id) {
            pageUses_[page->first] = ++pageClock_;
            return &page->second[at];
        }
    }
    const auto told = told_.find(id);
    // The rows told are the window's own; only the pages are a cache the const readers fill.
    return told == told_.end() ? nullptr : const_cast<QueueRow *>(&told->second);
}

const QueueRow *QueuePageWindow::rowAsked(std::size_t index) const
{
    const QueueRow *whole = wholeRow(index);
    if (!whole)
        askPage(index / pageSize);
    return whole;
}

void QueuePageWindow::tell(QueueRow row)
{
    const std::optional<std::size_t> found = rowOf_(row.id);
    if (!found)
        return;
    applySlot(row, slots_[*found]);
    const auto [place, added] = told_.insert_or_assign(row.id, std::move(row));
    if (added)
        toldOrder_.push_back(place->first);
    // The oldest go first, but never a row under way.
    for (std::size_t looked = 0; told_.size() > rowsToldKept && looked < toldOrder_.size(); ++looked) {
        const Uuid oldest = toldOrder_.front();
        toldOrder_.pop_front();
        const auto old = told_.find(oldest);
        const std::optional<std::size_t> index = rowOf_(oldest);
        if (old != told_.end() && index && slots_[*index].state != TransferState::queued &&
            countsAsActive(slots_[*index].state)) {
            toldOrder_.push_back(oldest);
            continue;
        }
        if (old != told_.end())
            told_.erase(old);
    }
}

void QueuePageWindow::retell(const QueueRow &row, const QueueRow *whole)
{
    if (const auto told = told_.find(row.id); told != told_.end() && &told->second != whole)
        told->second = row;
}

void QueuePageWindow::settle(QueueRow &row, std::size_t index) const
{
    if (const auto told = told_.find(row.id); told != told_.end()) {
        row = told->second;
        return;
    }
    if (index < slots_.size() && slots_[index].id == row.id)
        applySlot(row, slots_[index]);
}

void QueuePageWindow::keepPages(WholePages pages)
{
    for (auto &[page, rows] : pages) {
        for (std::size_t at = 0; at < rows.size(); ++at)
            settle(rows[at], page * pageSize + at);
        auto &kept = pages_[page];
        if (kept.size() < rows.size())
            kept = std::move(rows);
        pageUses_[page] = ++pageClock_;
    }
    dropOldPages(); // those the events kept whole beyond the refresh's
}

void QueuePageWindow::relaidOut()
{
    ++layout_;
    pages_.clear();
    pageUses_.clear();
}

void QueuePageWindow::dropOldPages()
{
    while (pages_.size() > pagesKept) {
        const auto oldest =
            std::min_element(pageUses_.begin(), pageUses_.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
        pages_.erase(oldest->first);
        pageUses_.erase(oldest);
    }
}

std::vector<std::optional<QueueRow>> QueuePageWindow::takePagesFrom(std::size_t first)
{
    std::vector<std::optional<QueueRow>> taken;
    for (auto page = pages_.lower_bound(first / pageSize); page != pages_.end();) {
        const std::size_t start = page->first * pageSize;
        taken.resize(start - first); // rows of pages not kept: not whole
        for (QueueRow &row : page->second)
            taken.emplace_back(std::move(row));
        pageUses_.erase(page->first);
        page = pages_.erase(page);
    }
    return taken;
}

void QueuePageWindow::inserted(std::size_t at, std::vector<QueueRow> rows, bool appended)
{
    const std::size_t count = rows.size();
    // The whole rows of the pages from `at` on, which the insertion moved along.
    const std::size_t firstMoved = at / pageSize * pageSize;
    std::vector<std::optional<QueueRow>> moved;
    if (!appended) {
        moved = takePagesFrom(firstMoved);
        ++layout_; // pages being read no longer match the rows
    }
    // Whole where their page is kept up to them, or begins with them while fewer pages than pagesKept are
    // (as a refresh keeps the first pages whole: the rest are read when shown). Rows that were whole and
    // moved stay whole in their new places, so that no row shown loses its names for a while.
    const auto rowFor = [&](std::size_t index) -> std::optional<QueueRow> {
        if (index >= at && index < at + count)
            return std::move(rows[index - at]);
        const std::size_t before = index < at ? index : index - count;
        if (before < firstMoved || before - firstMoved >= moved.size())
            return std::nullopt;
        return std::move(moved[before - firstMoved]);
    };
    const std::size_t end =
        appended ? at + count : std::min(slots_.size(), firstMoved + moved.size() + count);
    for (std::size_t index = appended ? at : firstMoved; index < end; ++index) {
        std::optional<QueueRow> row = rowFor(index);
        const std::size_t number = index / pageSize;
        auto page = pages_.find(number);
        if (page == pages_.end() && index % pageSize == 0 && pages_.size() < pagesKept)
            page = pages_.emplace(number, std::vector<QueueRow>()).first;
        if (!row || page == pages_.end() || page->second.size() != index % pageSize)
            continue;
        page->second.push_back(std::move(*row));
        pageUses_[number] = ++pageClock_;
    }
    std::erase_if(pages_, [](const auto &page) { return page.second.empty(); });
    std::erase_if(pageUses_, [&](const auto &use) { return !pages_.contains(use.first); });
}

void QueuePageWindow::askPage(std::size_t page) const
{
    if (pages_.contains(page) && pages_.at(page).size() == pageSize)
        return;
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
    for (const auto &[queue, count] : segments_) {
        const std::size_t from = std::max(first, start);
        const std::size_t to = std::min(last, start + count);
        if (from < to)
            parts.push_back({queue, from - start, to - from});
        start += count;
    }
    auto *window = const_cast<QueuePageWindow *>(this); // the pages are a cache: asking fills it later
    runInBackground(
        context_,
        [parts](std::stop_token) {
            std::vector<QueueRow> rows;
            for (const Part &part : parts)
                for (const QueueEntry &entry : part.queue->orderedEntries(part.first, part.count))
                    rows.push_back(QueueRow::of(entry));
            return rows;
        },
        [window, page, layout = layout_](Outcome<std::vector<QueueRow>> rows) {
            window->pagesAsked_.erase(page);
            if (rows.succeeded())
                window->pageRead(page, layout, std::move(rows.value()));
        });
}

void QueuePageWindow::pageRead(std::size_t page, std::uint64_t layout, std::vector<QueueRow> rows)
{
    if (layout != layout_ || rows.empty())
        return;
    const std::size_t first = page * pageSize;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (first + at >= slots_.size() || slots_[first + at].id != rows[at].id)
            return; // the queues changed since: a later refresh lays the rows out anew
        settle(rows[at], first + at);
    }
    pages_[page] = std::move(rows);
    pageUses_[page] = ++pageClock_;
    dropOldPages();
    pageRead_(first, std::min(first + pageSize, slots_.size()) - 1);
}

} // namespace corvane
