/*
 * Tracks the cursor and the marked names of a listing through key moves, clicks and reloads.
 * Positions are held as names and looked up in the rows passed to each call, so a new sort order
 * does not shift them. Range marking works from an anchor and a copy of the marks taken there. A
 * mark made by a plain click is remembered separately, so that moving away can remove it. Bulk
 * changes go through setMarks, which keeps the earlier marks for restoring.
 */
#include "TransferCore/Listing/ListingCursor.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {
namespace {

using Names = ListingCursor::Names;

// Two absent names are equal; an absent and a present one are not.
bool sameOptionalName(const std::optional<std::string> &lhs, const std::optional<std::string> &rhs)
{
    if (!lhs || !rhs)
        return lhs.has_value() == rhs.has_value();
    return canonicallyEqual(*lhs, *rhs);
}

bool isOnlyMark(const NameSet &marks, const std::string &name)
{
    return marks.size() == 1 && marks.contains(name);
}

// The marks with the names between two rows (both included) added.
NameSet withRange(NameSet marks, Names names, std::size_t from, std::size_t to)
{
    // The rows may come in either order: from 5 to 2 starts at 2 and takes 5 - 2 + 1 = 4 names.
    const std::size_t first = std::min(from, to);
    marks.insert(NameSet(names.subspan(first, std::max(from, to) - first + 1)));
    return marks;
}

void toggle(NameSet &marks, const std::string &name)
{
    // A failed erase means the name was not marked, so it is added.
    if (!marks.erase(name))
        marks.insert(name);
}

} // namespace

std::string lowercasedExtension(std::string_view name)
{
    return toNFC(lowercased(FileNameParts::split(name).extension));
}

std::optional<std::size_t> indexOfName(std::span<const std::string> names, std::string_view name)
{
    // Composed once outside the loop; the two plain comparisons below spare most matching names a
    // conversion of their own.
    const std::string composed = toNFC(name);
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string &candidate = names[index];
        if (candidate == name || candidate == composed || toNFC(candidate) == composed)
            return index;
    }
    return std::nullopt;
}

void ListingCursor::setMarks(NameSet newMarks)
{
    // Only changes made through here are saved for restoring; clicks, toggles and range moves
    // leave previousMarks alone.
    previousMarks = std::move(marks);
    marks = std::move(newMarks);
    // The anchor and its copy belong to the old marks; a later range must start afresh.
    anchor.reset();
    marksAtAnchor.clear();
    clickMark.reset();
}

std::vector<std::string> ListingCursor::selectNames(const NameSet &wanted, Names names)
{
    std::vector<std::string> shown;
    for (const std::string &name : names) {
        if (wanted.contains(name))
            shown.push_back(name);
    }
    // Built from the names as the listing spells them, so the marks take that spelling and not the
    // caller's.
    NameSet found(shown);
    std::vector<std::string> missing;
    for (const std::string &name : wanted) {
        if (!found.contains(name))
            missing.push_back(name);
    }
    setMarks(std::move(found));
    return missing;
}

std::vector<std::string> ListingCursor::targets(Names names) const
{
    std::vector<std::string> result;
    for (const std::string &shown : names) {
        if (marks.contains(shown))
            result.push_back(shown);
    }
    // The cursor's item stands in only when no shown item is marked, and only if it is itself
    // shown.
    if (result.empty() && name) {
        if (const auto index = indexOfName(names, *name))
            result.push_back(names[*index]);
    }
    return result;
}

void ListingCursor::keepValid(Names names, Names previousOrder)
{
    if (names.empty()) {
        name.reset();
        anchor.reset();
        return;
    }
    if (name && indexOfName(names, *name))
        return;
    std::optional<std::string> next;
    // The old order tells where the lost name stood. With a, b, c, d before and b and c gone, a
    // cursor on b goes to d; if d is gone too, it goes back to a.
    if (const auto previous = name ? indexOfName(previousOrder, *name) : std::nullopt) {
        const NameSet shown(names);
        for (std::size_t index = *previous + 1; index < previousOrder.size() && !next; ++index) {
            if (shown.contains(previousOrder[index]))
                next = previousOrder[index];
        }
        for (std::size_t index = *previous; index > 0 && !next; --index) {
            if (shown.contains(previousOrder[index - 1]))
                next = previousOrder[index - 1];
        }
    }
    // With no neighbour left, or no earlier position known, the first row takes over.
    name = next ? std::move(next) : names.front();
    anchor.reset();
}

void ListingCursor::moveTo(std::optional<std::string> newName)
{
    // Moving to the clicked item itself keeps its mark; any other destination gives it up.
    if (!sameOptionalName(newName, clickMark))
        dropClickMark();
    name = std::move(newName);
    anchor.reset();
    marksAtAnchor.clear();
}

void ListingCursor::dropClickMark()
{
    // Clears only while the clicked item is the sole mark, so marks added since then survive.
    if (clickMark && isOnlyMark(marks, *clickMark))
        marks.clear();
    clickMark.reset();
}

void ListingCursor::moveBy(std::int64_t rows, Move move, Names names)
{
    if (names.empty())
        return;
    const auto last = static_cast<std::int64_t>(names.size()) - 1;
    // A missing or no longer shown cursor counts as row 0.
    const auto from = static_cast<std::size_t>(name ? indexOfName(names, *name).value_or(0) : 0);
    // Clamped before adding, so that no count of rows can overflow.
    const auto to = static_cast<std::size_t>(std::clamp(
        static_cast<std::int64_t>(from) + std::clamp(rows, -last - 1, last + 1), std::int64_t{0}, last));
    // With five rows, last is 4: from row 3, a move by 100 is cut to 5, reaches 8 and is clamped
    // to 4.
    if (move == Move::extending) {
        if (!anchor || !indexOfName(names, *anchor)) {
            anchor = names[from];
            marksAtAnchor = marks;
        }
        // Rebuilt from the copy each time, so a range can shrink: from anchor row 2, going to 5
        // and back to 3 leaves rows 2 to 3 marked besides the earlier marks.
        marks = withRange(marksAtAnchor, names, indexOfName(names, *anchor).value_or(from), to);
        clickMark.reset();
    } else {
        anchor.reset();
        marksAtAnchor.clear();
        if (!clickMark || !canonicallyEqual(names[to], *clickMark))
            dropClickMark();
    }
    name = names[to];
}

void ListingCursor::moveToFirst(Move move, Names names)
{
    // A step as long as the list reaches the first row from anywhere, and moveBy handles the empty
    // list.
    moveBy(-static_cast<std::int64_t>(names.size()), move, names);
}

void ListingCursor::moveToLast(Move move, Names names)
{
    moveBy(static_cast<std::int64_t>(names.size()), move, names);
}

void ListingCursor::goToMarked(Direction direction, Names names)
{
    const auto current = name ? indexOfName(names, *name) : std::nullopt;
    std::optional<std::size_t> found;
    if (direction == Direction::forward) {
        for (std::size_t index = current ? *current + 1 : 0; index < names.size() && !found; ++index) {
            if (marks.contains(names[index]))
                found = index;
        }
    } else {
        // Looks at index - 1, so the current row is skipped; without a current row the search
        // starts at the end.
        for (std::size_t index = current ? *current : names.size(); index > 0 && !found; --index) {
            if (marks.contains(names[index - 1]))
                found = index - 1;
        }
    }
    if (!found)
        return;
    name = names[*found];
    anchor.reset();
    marksAtAnchor.clear();
}

void ListingCursor::markItem(Names names)
{
    if (!name && names.empty())
        return;
    std::string entry = name ? *name : names.front();
    // From here the mark is deliberate, so a later move must not remove it as a click's mark.
    clickMark.reset();
    toggle(marks, entry);
    name = std::move(entry);
}

void ListingCursor::markAndMoveDown(Names names)
{
    if (names.empty())
        return;
    // No cursor means the first row, but a cursor on a name that is not shown changes nothing.
    const auto index = name ? indexOfName(names, *name) : std::optional<std::size_t>(0);
    if (!index)
        return;
    clickMark.reset();
    toggle(marks, names[*index]);
    // On the last row the cursor stays where it is.
    name = names[std::min(*index + 1, names.size() - 1)];
}

bool ListingCursor::toggleMark(const std::string &entry)
{
    clickMark.reset();
    toggle(marks, entry);
    return marks.contains(entry);
}

void ListingCursor::click(const std::string &entry, Click kind, Names names)
{
    const auto clicked = indexOfName(names, entry);
    if (!clicked)
        return;
    switch (kind) {
    case Click::toggling:
        clickMark.reset();
        toggle(marks, entry);
        name = entry;
        anchor = entry;
        // Copied after the toggle, so a range extended from here keeps its result.
        marksAtAnchor = marks;
        return;
    case Click::plain:
        marks = NameSet{entry};
        name = entry;
        anchor = entry;
        marksAtAnchor.clear();
        // Remembered so that the next plain move to another row can take this mark away.
        clickMark = entry;
        return;
    case Click::extending:
        if (!anchor || !indexOfName(names, *anchor)) {
            // Without a usable anchor the range starts at the cursor, or at the clicked item when
            // there is no cursor.
            anchor = name.value_or(entry);
            marksAtAnchor = marks;
        }
        marks = withRange(marksAtAnchor, names, indexOfName(names, *anchor).value_or(0), *clicked);
        name = entry;
        clickMark.reset();
        return;
    }
}

void ListingCursor::markSameExtension(std::string_view reference, MarkChange change, Names names)
{
    const std::string extension = lowercasedExtension(reference);
    std::vector<std::string> alike;
    for (const std::string &shown : names) {
        if (lowercasedExtension(shown) == extension)
            alike.push_back(shown);
    }
    // Changes a copy, because setMarks must still find the old marks in place to save them.
    NameSet changed = marks;
    if (change == MarkChange::add)
        changed.insert(NameSet(alike));
    else
        changed.erase(NameSet(alike));
    setMarks(std::move(changed));
}

void ListingCursor::restorePreviousMarks()
{
    // Swapping makes a second call undo the first; with nothing saved, the marks stay as they are.
    if (previousMarks)
        std::swap(marks, *previousMarks);
}

bool operator==(const ListingCursor &lhs, const ListingCursor &rhs)
{
    return sameOptionalName(lhs.name, rhs.name) && lhs.marks == rhs.marks &&
           sameOptionalName(lhs.anchor, rhs.anchor) && lhs.marksAtAnchor == rhs.marksAtAnchor &&
           lhs.previousMarks == rhs.previousMarks && sameOptionalName(lhs.clickMark, rhs.clickMark);
}

} // namespace corvane
