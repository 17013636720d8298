/*
 * Keeps the display choices of one pane and passes their consequences on through the hooks, so it
 * needs no knowledge of the pane. Setting an equal value emits nothing, but most setters still run
 * a hook for it; only setShowsHiddenFiles returns at once.
 */
#include "Corvane/Pane/PaneDisplay.h"

#include "Corvane/Pane/StoredValue.h"

namespace corvane {

PaneDisplay::PaneDisplay(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {}

void PaneDisplay::setShowsHiddenFiles(bool shows)
{
    // Unlike the filter, showing fewer files leaves the cursor where it stands.
    if (!StoredValue::store(showsHiddenFiles_, shows))
        return;
    hooks_.shownFoldersChanged();
    emit changed(Field::showsHiddenFiles);
}

void PaneDisplay::setShowsOnlyMarked(bool shows)
{
    const bool differs = StoredValue::store(showsOnlyMarked_, shows);
    hooks_.shownNamesNarrowed();
    if (differs)
        emit changed(Field::showsOnlyMarked);
}

// The cursor hook runs for an equal filter too, while the folder hook and the signal need a real
// difference.
void PaneDisplay::setFilter(std::string filter)
{
    const bool differs = StoredValue::store(filter_, std::move(filter));
    hooks_.shownNamesNarrowed();
    if (!differs)
        return;
    hooks_.shownFoldersChanged();
    emit changed(Field::filter);
}

void PaneDisplay::setSortKey(PaneSortKey key)
{
    const bool differs = StoredValue::store(sortKey_, key);
    hooks_.savedStateChanged();
    if (differs)
        emit changed(Field::sortKey);
}

void PaneDisplay::setSortAscending(bool ascending)
{
    const bool differs = StoredValue::store(sortAscending_, ascending);
    hooks_.savedStateChanged();
    if (differs)
        emit changed(Field::sortAscending);
}

// For a new key the two setters run in turn, so a listener told of the new key still reads the old
// direction until the second signal.
void PaneDisplay::sortBy(PaneSortKey key)
{
    if (key != sortKey_) {
        setSortKey(key);
        setSortAscending(true);
        return;
    }
    sortAscending_ = !sortAscending_;
    emit changed(Field::sortAscending);
    hooks_.savedStateChanged();
}

void PaneDisplay::setViewMode(PaneViewMode mode)
{
    const bool differs = StoredValue::store(viewMode_, mode);
    hooks_.savedStateChanged();
    if (differs)
        emit changed(Field::viewMode);
}

} // namespace corvane
