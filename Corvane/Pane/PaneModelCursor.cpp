// What a pane shows (visible entries and their order), its cursor over them and the targets of commands.
// Every operation reads the visible names once, at its start.

#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabState.h"
#include "TransferCore/PathSafety.h"

#include <algorithm>

namespace corvane {
namespace {

// Works out which entries the pane's commands act on and moves the cursor over the visible names
// in their shown order. Targets come from cursor_.targets(), which targets() turns into entries
// and targetPaths() into full paths. Whether the ".." row is chosen is kept apart in
// isOnParentRow_, and while it is set there are no targets. The cursor is written through
// changeCursor(), and a method that has to keep or raise the flag sets it after that call.
ListingCursor::Move moveKind(bool extend)
{
    return extend ? ListingCursor::Move::extending : ListingCursor::Move::plain;
}

} // namespace

// -- Visible entries --

void PaneModel::sortBy(SortKey key)
{
    // A new key starts ascending whatever the old direction was, and the current key only flips
    // it: three calls with the same new key give ascending, descending, ascending.
    if (key != sortKey_) {
        setSortKey(key);
        setSortAscending(true);
        return;
    }
    sortAscending_ = !sortAscending_;
    emit changed(Field::sortAscending);
    tabState_->tellSavedStateChanged();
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
    // Walking the entries rather than the names returns the targets in shown order.
    for (const RemoteEntry &entry : visible.entries) {
        if (wanted.contains(entry.name))
            result.push_back(entry);
    }
    return result;
}

std::optional<std::string> PaneModel::fullPath(const RemoteEntry &entry) const
{
    // A flat listing names its entries by their path below its root, so the full path is looked
    // up, not joined to the location.
    if (flat_->title()) {
        const auto found = flat_->paths().find(entry.name);
        return found == flat_->paths().end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    return PathSafety::childPath(location_, entry.name);
}

std::vector<std::string> PaneModel::targetPaths() const
{
    std::vector<std::string> paths;
    for (const RemoteEntry &entry : targets()) {
        // A target without a path is left out, so the result can be shorter than targets() and
        // must not be matched to it by index.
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
    // Two chosen folders, a chosen file or no target at all give the location.
    if (chosen.size() == 1 && chosen.front().kind == RemoteEntry::Kind::directory) {
        if (auto path = fullPath(chosen.front()))
            return *path;
    }
    return location_;
}

std::vector<std::string> PaneModel::markedNames() const
{
    std::vector<std::string> names;
    // Only visible names are asked for, so a mark on an entry that is not shown is not reported.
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

// -- Cursor --

void PaneModel::keepCursorValid(const std::vector<std::string> &previousOrder)
{
    const std::vector<std::string> names = visibleEntries().names;
    // Read before and set again after the cursor change, so a pane standing on ".." stays there.
    const bool onParentRow = isOnParentRow_;
    changeCursor([&](ListingCursor &cursor) { cursor.keepValid(names, previousOrder); });
    setIsOnParentRow(onParentRow);
}

void PaneModel::focusEntry(const std::string &name)
{
    const std::vector<std::string> &names = visibleEntries().names;
    // A name that is not shown, such as a filtered one, leaves the cursor where it was.
    if (std::find(names.begin(), names.end(), name) == names.end())
        return;
    changeCursor([&](ListingCursor &cursor) { cursor.moveTo(name); });
}

void PaneModel::moveCursorBy(std::int64_t rows, bool extend)
{
    const std::vector<std::string> names = visibleEntries().names;
    // Only the sign of rows counts here: 5 still lands on the first entry, while -1 or an empty
    // listing changes nothing.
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
    // The cursor's name is not touched here, so readers such as cursorEntry() test the flag before
    // they look at the name.
    changeCursor([](ListingCursor &cursor) { cursor.marks.clear(); });
    setIsOnParentRow(true);
}

} // namespace corvane
