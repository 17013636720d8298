/*
 * Carries out marking commands by handing a function to PaneSelection, which applies it to the
 * pane's cursor. Commands that depend on the visible names copy them first: while only marked
 * entries show, the marks themselves decide what is visible, so the list must be fixed before they
 * change. The stored selection is kept apart from the live marks until it is restored.
 */
#include "Corvane/Pane/PaneMarks.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/StoredValue.h"
#include "TransferCore/Listing/SelectionMask.h"

namespace corvane {

PaneMarks::PaneMarks(PaneSelection &selection, const PaneEntries &entries, PaneDisplay &display,
                     QObject *parent)
    : QObject(parent), selection_(selection), entries_(entries), display_(display)
{}

void PaneMarks::selectAll()
{
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) { cursor.setMarks(NameSet(names)); });
}

void PaneMarks::deselectAll()
{
    selection_.changeCursor([](ListingCursor &cursor) { cursor.setMarks({}); });
}

void PaneMarks::invertSelection()
{
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) {
        // Built from the visible names alone, so marks on names not shown are dropped. With a, b
        // and c visible and b marked, the result is a and c.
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
    // The first target supplies the extension; with no target there is none to compare with, and
    // the marks stay untouched.
    const std::vector<RemoteEntry> chosen = selection_.targets();
    if (chosen.empty())
        return;
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) {
        cursor.markSameExtension(chosen.front().name,
                                 add ? ListingCursor::MarkChange::add : ListingCursor::MarkChange::remove,
                                 names);
    });
}

void PaneMarks::markItem()
{
    // The parent row stands for the enclosing folder and is no entry, so there is nothing to mark.
    if (selection_.isOnParentRow())
        return;
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) { cursor.markItem(names); });
}

void PaneMarks::markAndMoveDown()
{
    if (selection_.isOnParentRow())
        return;
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) { cursor.markAndMoveDown(names); });
}

void PaneMarks::goToMarked(bool forward)
{
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) {
        cursor.goToMarked(forward ? ListingCursor::Direction::forward : ListingCursor::Direction::backward,
                          names);
    });
}

void PaneMarks::restoreSelection()
{
    selection_.changeCursor([](ListingCursor &cursor) { cursor.restorePreviousMarks(); });
}

void PaneMarks::replaceMarks(NameSet marks)
{
    // Assigns the marks directly, where selectAll() and the other commands that set a whole set go
    // through the cursor's setMarks().
    selection_.changeCursor([&](ListingCursor &cursor) { cursor.marks = std::move(marks); });
}

std::vector<std::string> PaneMarks::selectNames(const NameSet &wanted)
{
    // Must come before the names are read: with only marked entries showing, a wanted name that is
    // not marked yet would be absent from the list and be returned as missing.
    display_.setShowsOnlyMarked(false);
    const std::vector<std::string> names = entries_.visibleEntries().names;
    std::vector<std::string> missing;
    selection_.changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(wanted, names); });
    return missing;
}

void PaneMarks::setStoredSelection(std::optional<NameSet> selection)
{
    if (StoredValue::store(storedSelection_, std::move(selection)))
        emit changed(Field::storedSelection);
}

std::vector<std::string> PaneMarks::restoreStoredSelection()
{
    // No stored selection is different from an empty one: here the present marks are left alone
    // and nothing is missing.
    if (!storedSelection_)
        return {};
    const std::vector<std::string> names = entries_.visibleEntries().names;
    const NameSet stored = *storedSelection_;
    std::vector<std::string> missing;
    selection_.changeCursor([&](ListingCursor &cursor) { missing = cursor.selectNames(stored, names); });
    return missing;
}

// Starts from the present marks, so names the mask does not match keep theirs. With a.txt marked
// and a mask matching b.txt, adding leaves both marked, and removing leaves a.txt. Only visible
// names are tested.
void PaneMarks::applyMask(const std::string &mask, bool add)
{
    const std::vector<std::string> names = entries_.visibleEntries().names;
    const NameSet matching = SelectionMask::matchingNames(mask, names);
    selection_.changeCursor([&](ListingCursor &cursor) {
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
    const std::vector<std::string> names = entries_.visibleEntries().names;
    selection_.changeCursor([&](ListingCursor &cursor) {
        // Command is tested before Shift: a click holding both toggles.
        const auto kind = (modifiers & commandModifier) != 0 ? ListingCursor::Click::toggling
                          : (modifiers & shiftModifier) != 0 ? ListingCursor::Click::extending
                                                             : ListingCursor::Click::plain;
        cursor.click(name, kind, names);
    });
}

} // namespace corvane
