/*
 * Turns cursor movements and marks into the entries and paths a command acts on. Movements go
 * through changeCursor, which also leaves the ".." row, so a method that must end on that row sets
 * the flag afterwards. Standing on ".." makes the target queries answer empty even though the
 * cursor may still hold a name. The queries look the names up in the current listing on each call
 * and cache nothing.
 */
#include "Corvane/Pane/PaneSelection.h"

#include "TransferCore/Listing/NameSet.h"

#include <algorithm>

namespace corvane {
namespace {

ListingCursor::Move moveKind(bool extend)
{
    return extend ? ListingCursor::Move::extending : ListingCursor::Move::plain;
}

} // namespace

PaneSelection::PaneSelection(Sources sources, QObject *parent) : QObject(parent), sources_(std::move(sources))
{}

void PaneSelection::changeCursor(const std::function<void(ListingCursor &)> &change)
{
    // A change in place always notifies, whether or not the cursor ends up different.
    change(cursor_);
    // The cursor already holds its new value here, so listeners hear of leaving the ".." row first
    // and then of the cursor.
    setIsOnParentRow(false);
    emit changed(Field::cursor);
}

void PaneSelection::setCursor(ListingCursor cursor)
{
    // Compared before the move below replaces the old value.
    const bool differs = !(cursor_ == cursor);
    cursor_ = std::move(cursor);
    setIsOnParentRow(false);
    if (differs)
        emit changed(Field::cursor);
}

void PaneSelection::setIsOnParentRow(bool onParentRow)
{
    if (onParentRow == isOnParentRow_)
        return;
    isOnParentRow_ = onParentRow;
    emit changed(Field::isOnParentRow);
}

// -- Targets --

std::vector<RemoteEntry> PaneSelection::targets() const
{
    if (isOnParentRow_)
        return {};
    const VisibleListing &visible = sources_.visible();
    const std::vector<std::string> names = cursor_.targets(visible.names);
    const NameSet wanted(names);
    std::vector<RemoteEntry> result;
    // Walking the listing rather than the names gives the targets in the order shown.
    for (const RemoteEntry &entry : visible.entries) {
        if (wanted.contains(entry.name))
            result.push_back(entry);
    }
    return result;
}

std::vector<std::string> PaneSelection::targetPaths() const
{
    // The result can be shorter than targets(): an entry without a full path is left out.
    std::vector<std::string> paths;
    for (const RemoteEntry &entry : targets()) {
        if (auto path = sources_.fullPath(entry))
            paths.push_back(std::move(*path));
    }
    return paths;
}

bool PaneSelection::hasTargets() const
{
    return !isOnParentRow_ && !cursor_.targets(sources_.visible().names).empty();
}

bool PaneSelection::hasSingleTarget() const
{
    return !isOnParentRow_ && cursor_.targets(sources_.visible().names).size() == 1;
}

std::optional<RemoteEntry> PaneSelection::cursorEntry() const
{
    if (isOnParentRow_ || !cursor_.name)
        return std::nullopt;
    for (const RemoteEntry &entry : sources_.visible().entries) {
        if (entry.name == *cursor_.name)
            return entry;
    }
    return std::nullopt;
}

std::string PaneSelection::targetFolderOrLocation() const
{
    // Two targets, a single file or a folder without a full path all fall through to the location.
    const std::vector<RemoteEntry> chosen = targets();
    if (chosen.size() == 1 && chosen.front().kind == RemoteEntry::Kind::directory) {
        if (auto path = sources_.fullPath(chosen.front()))
            return *path;
    }
    return sources_.location();
}

std::vector<std::string> PaneSelection::markedNames() const
{
    std::vector<std::string> names;
    for (const std::string &name : sources_.visible().names) {
        if (cursor_.marks.contains(name))
            names.push_back(name);
    }
    return names;
}

std::vector<RemoteEntry> PaneSelection::markedEntries() const
{
    std::vector<RemoteEntry> entries;
    for (const RemoteEntry &entry : sources_.visible().entries) {
        if (cursor_.marks.contains(entry.name))
            entries.push_back(entry);
    }
    return entries;
}

// -- Cursor --

void PaneSelection::keepCursorValid(const std::vector<std::string> &previousOrder)
{
    const std::vector<std::string> names = sources_.visible().names;
    // Read before changeCursor clears it. From ".." the listeners hear isOnParentRow (false),
    // cursor, then isOnParentRow (true).
    const bool onParentRow = isOnParentRow_;
    changeCursor([&](ListingCursor &cursor) { cursor.keepValid(names, previousOrder); });
    setIsOnParentRow(onParentRow);
}

void PaneSelection::focusEntry(const std::string &name)
{
    // A name that is not in the listing leaves both the cursor and the ".." row untouched.
    const std::vector<std::string> &names = sources_.visible().names;
    if (std::find(names.begin(), names.end(), name) == names.end())
        return;
    changeCursor([&](ListingCursor &cursor) { cursor.moveTo(name); });
}

void PaneSelection::moveCursorBy(std::int64_t rows, bool extend)
{
    const std::vector<std::string> names = sources_.visible().names;
    if (isOnParentRow_) {
        // From the ".." row only a move down leads anywhere: to the first entry, without extending.
        if (rows > 0 && !names.empty())
            changeCursor([&](ListingCursor &cursor) { cursor.moveTo(names.front()); });
        // With rows at zero or below, or an empty listing, nothing has been emitted by now.
        return;
    }
    changeCursor([&](ListingCursor &cursor) { cursor.moveBy(rows, moveKind(extend), names); });
}

void PaneSelection::moveCursorToFirst(bool extend)
{
    // Unlike moveCursorBy there is no test for the ".." row: the change itself leaves it, even
    // with extend set.
    const std::vector<std::string> names = sources_.visible().names;
    changeCursor([&](ListingCursor &cursor) { cursor.moveToFirst(moveKind(extend), names); });
}

void PaneSelection::moveCursorToLast(bool extend)
{
    const std::vector<std::string> names = sources_.visible().names;
    changeCursor([&](ListingCursor &cursor) { cursor.moveToLast(moveKind(extend), names); });
}

void PaneSelection::selectParentRow()
{
    // Must come first, as changeCursor resets the flag set below. Only the marks are cleared here;
    // a name left in the cursor is hidden by the flag from cursorEntry() and targets().
    changeCursor([](ListingCursor &cursor) { cursor.marks.clear(); });
    setIsOnParentRow(true);
}

} // namespace corvane
