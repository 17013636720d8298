// What a pane shows (visible entries and their order), its cursor and marks over them, the targets of
// commands, and type-ahead. Every operation reads the visible names once, at its start.

#include "Corvane/Pane/PaneModel.h"

#include "TransferCore/Listing/SelectionMask.h"
#include "TransferCore/PathSafety.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace corvane {
namespace {

ListingCursor::Move moveKind(bool extend)
{
    return extend ? ListingCursor::Move::extending : ListingCursor::Move::plain;
}

} // namespace

// -- Visible entries --

PaneModel::VisibleKey PaneModel::currentVisibleKey() const
{
    VisibleKey key{contentVersion_,  sizesVersion_, showsHiddenFiles_, filter_,
                   showsOnlyMarked_, std::nullopt,  sortKey_,          sortAscending_};
    if (showsOnlyMarked_)
        key.marks = cursor_.marks;
    return key;
}

const PreparedListing &PaneModel::prepared() const
{
    if (!prepared_)
        prepared_ = std::make_unique<PreparedListing>(content_.entries);
    return *prepared_;
}

const PaneModel::Visible &PaneModel::visibleEntries() const
{
    VisibleKey key = currentVisibleKey();
    if (visibleCache_ && visibleCache_->first == key)
        return visibleCache_->second;
    const VisibleRules rules{key.hidden, key.filter, key.marks, key.sort, key.ascending};
    Visible visible;
    for (std::size_t index : prepared().visible(rules, sortableSizes_)) {
        visible.entries.push_back(content_.entries[index]);
        visible.names.push_back(content_.entries[index].name);
    }
    visibleCache_.emplace(std::move(key), std::move(visible));
    return visibleCache_->second;
}

std::vector<RemoteEntry> PaneModel::computeVisibleEntries() const
{
    const VisibleRules rules{showsHiddenFiles_, filter_, currentVisibleKey().marks, sortKey_, sortAscending_};
    std::vector<RemoteEntry> entries;
    for (std::size_t index : PreparedListing(content_.entries).visible(rules, sortableSizes_))
        entries.push_back(content_.entries[index]);
    return entries;
}

bool PaneModel::sortsBefore(const RemoteEntry &a, const RemoteEntry &b) const
{
    return corvane::sortsBefore(a, b, sortKey_, sortAscending_, sortableSizes_);
}

std::int64_t PaneModel::sizeForSorting(const RemoteEntry &entry) const
{
    return corvane::sizeForSorting(entry, sortableSizes_);
}

void PaneModel::sortBy(SortKey key)
{
    if (key != sortKey_) {
        setSortKey(key);
        setSortAscending(true);
        return;
    }
    sortAscending_ = !sortAscending_;
    emit changed(Field::sortAscending);
    callOnLocationChange();
}

// -- Targets --

std::vector<RemoteEntry> PaneModel::targets() const
{
    if (isOnParentRow_)
        return {};
    const Visible &visible = visibleEntries();
    const std::vector<std::string> names = cursor_.targets(visible.names);
    const NameSet wanted(names);
    std::vector<RemoteEntry> result;
    for (const RemoteEntry &entry : visible.entries) {
        if (wanted.contains(entry.name))
            result.push_back(entry);
    }
    return result;
}

std::optional<std::string> PaneModel::fullPath(const RemoteEntry &entry) const
{
    if (flatTitle_) {
        const auto found = flatPaths_.find(entry.name);
        return found == flatPaths_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    return PathSafety::childPath(location_, entry.name);
}

std::vector<std::string> PaneModel::targetPaths() const
{
    std::vector<std::string> paths;
    for (const RemoteEntry &entry : targets()) {
        if (auto path = fullPath(entry))
            paths.push_back(std::move(*path));
    }
    return paths;
}

bool PaneModel::hasTargets() const
{
    return !isOnParentRow_ && !cursor_.targets(visibleEntries().names).empty();
}

bool PaneModel::hasSingleTarget() const
{
    return !isOnParentRow_ && cursor_.targets(visibleEntries().names).size() == 1;
}

std::optional<RemoteEntry> PaneModel::cursorEntry() const
{
    if (isOnParentRow_ || !cursor_.name)
        return std::nullopt;
    for (const RemoteEntry &entry : visibleEntries().entries) {
        if (entry.name == *cursor_.name)
            return entry;
    }
    return std::nullopt;
}

std::string PaneModel::targetFolderOrLocation() const
{
    const std::vector<RemoteEntry> chosen = targets();
    if (chosen.size() == 1 && chosen.front().kind == RemoteEntry::Kind::directory) {
        if (auto path = fullPath(chosen.front()))
            return *path;
    }
    return location_;
}

std::vector<std::string> PaneModel::markedNames() const
{
    std::vector<std::string> names;
    for (const std::string &name : visibleEntries().names) {
        if (cursor_.marks.contains(name))
            names.push_back(name);
    }
    return names;
}

std::vector<RemoteEntry> PaneModel::markedEntries() const
{
    std::vector<RemoteEntry> entries;
    for (const RemoteEntry &entry : visibleEntries().entries) {
        if (cursor_.marks.contains(entry.name))
            entries.push_back(entry);
    }
    return entries;
}

// -- Marks --

void PaneModel::selectAll()
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) { cursor.setMarks(NameSet(names)); });
}

void PaneModel::deselectAll()
{
    changeCursor([](ListingCursor &cursor) { cursor.setMarks({}); });
}

void PaneModel::invertSelection()
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) {
        NameSet inverted;
        for (const std::string &name : names) {
            if (!cursor.marks.contains(name))
                inverted.insert(name);
        }
        cursor.setMarks(std::move(inverted));
    });
}

void PaneModel::markSameExtension(bool add)
{
    const std::vector<RemoteEntry> chosen = targets();
    if (chosen.empty())
        return;
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) {
        cursor.markSameExtension(chosen.front().name,
                                 add ? ListingCursor::MarkChange::add : ListingCursor::MarkChange::remove,
                                 names);
    });
}

void PaneModel::markItem()
{
    if (isOnParentRow_)
        return;
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) { cursor.markItem(names); });
}

void PaneModel::markAndMoveDown()
{
    if (isOnParentRow_)
        return;
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) { cursor.markAndMoveDown(names); });
}

void PaneModel::goToMarked(bool forward)
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) {
        cursor.goToMarked(forward ? ListingCursor::Direction::forward : ListingCursor::Direction::backward,
                          names);
    });
}

void PaneModel::restoreSelection()
{
    changeCursor([](ListingCursor &cursor) { cursor.restorePreviousMarks(); });
}

void PaneModel::replaceMarks(NameSet marks)
{
    changeCursor([&](ListingCursor &cursor) { cursor.marks = std::move(marks); });
}

std::vector<std::string> PaneModel::selectNames(const NameSet &wanted)
{
    setShowsOnlyMarked(false);
    const std::vector<std::string> names = visibleEntries().names;
    std::vector<std::string> missing;
    changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(wanted, names); });
    return missing;
}

std::vector<std::string> PaneModel::restoreStoredSelection()
{
    if (!storedSelection_)
        return {};
    const std::vector<std::string> names = visibleEntries().names;
    const NameSet stored = *storedSelection_;
    std::vector<std::string> missing;
    changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(stored, names); });
    return missing;
}

void PaneModel::applyMask(const std::string &mask, bool add)
{
    const std::vector<std::string> names = visibleEntries().names;
    const NameSet matching = SelectionMask::matchingNames(mask, names);
    changeCursor([&](ListingCursor &cursor) {
        NameSet marks = cursor.marks;
        if (add)
            marks.insert(matching);
        else
            marks.erase(matching);
        cursor.setMarks(std::move(marks));
    });
}

// -- Cursor --

void PaneModel::keepCursorValid(const std::vector<std::string> &previousOrder)
{
    const std::vector<std::string> names = visibleEntries().names;
    const bool onParentRow = isOnParentRow_;
    changeCursor([&](ListingCursor &cursor) { cursor.keepValid(names, previousOrder); });
    setIsOnParentRow(onParentRow);
}

void PaneModel::focusEntry(const std::string &name)
{
    const std::vector<std::string> &names = visibleEntries().names;
    if (std::find(names.begin(), names.end(), name) == names.end())
        return;
    changeCursor([&](ListingCursor &cursor) { cursor.moveTo(name); });
}

void PaneModel::clickWithModifiers(const std::string &name, std::uint64_t modifiers)
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) {
        // Command is tested before Shift: a click holding both toggles.
        const auto kind = (modifiers & commandModifier) != 0 ? ListingCursor::Click::toggling
                          : (modifiers & shiftModifier) != 0 ? ListingCursor::Click::extending
                                                             : ListingCursor::Click::plain;
        cursor.click(name, kind, names);
    });
}

void PaneModel::moveCursorBy(std::int64_t rows, bool extend)
{
    const std::vector<std::string> names = visibleEntries().names;
    if (isOnParentRow_) {
        // From the ".." row only a move down leads anywhere: to the first entry, without extending.
        if (rows > 0 && !names.empty())
            changeCursor([&](ListingCursor &cursor) { cursor.moveTo(names.front()); });
        return;
    }
    changeCursor([&](ListingCursor &cursor) { cursor.moveBy(rows, moveKind(extend), names); });
}

void PaneModel::moveCursorToFirst(bool extend)
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) { cursor.moveToFirst(moveKind(extend), names); });
}

void PaneModel::moveCursorToLast(bool extend)
{
    const std::vector<std::string> names = visibleEntries().names;
    changeCursor([&](ListingCursor &cursor) { cursor.moveToLast(moveKind(extend), names); });
}

void PaneModel::selectParentRow()
{
    changeCursor([](ListingCursor &cursor) { cursor.marks.clear(); });
    setIsOnParentRow(true);
}

// -- Type-ahead --

void PaneModel::moveCursorToMatch(const std::string &name)
{
    setQuickSearchFailed(false);
    changeCursor([&](ListingCursor &cursor) { cursor.moveTo(name); });
}

void PaneModel::typeAhead(const std::string &text, ListingSearch::Scope scope)
{
    setQuickSearch(text);
    if (text.empty()) {
        endQuickSearch();
        return;
    }
    const std::vector<std::string> names = visibleEntries().names;
    if (const auto match = ListingSearch::firstMatch(text, names, cursor_.name, scope))
        moveCursorToMatch(*match);
    else
        setQuickSearchFailed(true);
    restartQuickSearchExpiry();
}

void PaneModel::typeAheadBackspace(ListingSearch::Scope scope)
{
    if (quickSearch_.empty())
        return;
    // The last character as the user sees it: an accented letter typed as two scalars goes at once.
    const QString text = QString::fromStdString(quickSearch_);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    const qsizetype kept = graphemes.toPreviousBoundary();
    typeAhead(text.left(std::max<qsizetype>(kept, 0)).toStdString(), scope);
}

void PaneModel::stepQuickSearch(int direction, ListingSearch::Scope scope)
{
    if (quickSearch_.empty())
        return;
    const std::vector<std::string> names = visibleEntries().names;
    if (const auto match = ListingSearch::nextMatch(quickSearch_, names, cursor_.name, direction, scope)) {
        moveCursorToMatch(*match);
        restartQuickSearchExpiry();
    } else {
        setQuickSearchFailed(true);
    }
}

void PaneModel::endQuickSearch()
{
    quickSearchExpiry_.stop();
    setQuickSearch({});
    setQuickSearchFailed(false);
}

void PaneModel::restartQuickSearchExpiry()
{
    quickSearchExpiry_.start();
}

} // namespace corvane
