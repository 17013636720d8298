#include "Corvane/Pane/PaneMarks.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/StoredValue.h"
#include "TransferCore/Listing/SelectionMask.h"

namespace corvane {

PaneMarks::PaneMarks(PaneModel &pane) : QObject(&pane), pane_(pane) {}

void PaneMarks::selectAll()
{
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) { cursor.setMarks(NameSet(names)); });
}

void PaneMarks::deselectAll()
{
    pane_.changeCursor([](ListingCursor &cursor) { cursor.setMarks({}); });
}

void PaneMarks::invertSelection()
{
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) {
        NameSet inverted;
        for (const std::string &name : names) {
            if (!cursor.marks.contains(name))
                inverted.insert(name);
        }
        cursor.setMarks(std::move(inverted));
    });
}

void PaneMarks::markSameExtension(bool add)
{
    const std::vector<RemoteEntry> chosen = pane_.targets();
    if (chosen.empty())
        return;
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) {
        cursor.markSameExtension(chosen.front().name,
                                 add ? ListingCursor::MarkChange::add : ListingCursor::MarkChange::remove,
                                 names);
    });
}

void PaneMarks::markItem()
{
    if (pane_.isOnParentRow())
        return;
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) { cursor.markItem(names); });
}

void PaneMarks::markAndMoveDown()
{
    if (pane_.isOnParentRow())
        return;
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) { cursor.markAndMoveDown(names); });
}

void PaneMarks::goToMarked(bool forward)
{
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) {
        cursor.goToMarked(forward ? ListingCursor::Direction::forward : ListingCursor::Direction::backward,
                          names);
    });
}

void PaneMarks::restoreSelection()
{
    pane_.changeCursor([](ListingCursor &cursor) { cursor.restorePreviousMarks(); });
}

void PaneMarks::replaceMarks(NameSet marks)
{
    pane_.changeCursor([&](ListingCursor &cursor) { cursor.marks = std::move(marks); });
}

std::vector<std::string> PaneMarks::selectNames(const NameSet &wanted)
{
    pane_.setShowsOnlyMarked(false);
    const std::vector<std::string> names = pane_.visibleEntries().names;
    std::vector<std::string> missing;
    pane_.changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(wanted, names); });
    return missing;
}

void PaneMarks::setStoredSelection(std::optional<NameSet> selection)
{
    if (StoredValue::store(storedSelection_, std::move(selection)))
        emit changed(Field::storedSelection);
}

std::vector<std::string> PaneMarks::restoreStoredSelection()
{
    if (!storedSelection_)
        return {};
    const std::vector<std::string> names = pane_.visibleEntries().names;
    const NameSet stored = *storedSelection_;
    std::vector<std::string> missing;
    pane_.changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(stored, names); });
    return missing;
}

void PaneMarks::applyMask(const std::string &mask, bool add)
{
    const std::vector<std::string> names = pane_.visibleEntries().names;
    const NameSet matching = SelectionMask::matchingNames(mask, names);
    pane_.changeCursor([&](ListingCursor &cursor) {
        NameSet marks = cursor.marks;
        if (add)
            marks.insert(matching);
        else
            marks.erase(matching);
        cursor.setMarks(std::move(marks));
    });
}

void PaneMarks::clickWithModifiers(const std::string &name, std::uint64_t modifiers)
{
    const std::vector<std::string> names = pane_.visibleEntries().names;
    pane_.changeCursor([&](ListingCursor &cursor) {
        // Command is tested before Shift: a click holding both toggles.
        const auto kind = (modifiers & commandModifier) != 0 ? ListingCursor::Click::toggling
                          : (modifiers & shiftModifier) != 0 ? ListingCursor::Click::extending
                                                             : ListingCursor::Click::plain;
        cursor.click(name, kind, names);
    });
}

} // namespace corvane
