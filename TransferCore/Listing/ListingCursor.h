#pragma once

// The cursor and the marks of one listing. A plain value that knows nothing of files: it works on entry names
// and on the names a pane shows, in the order shown ("names" below). Marks may name entries that are not
// shown (hidden by a filter, say); they stay marked until an operation replaces them. Names are compared by
// canonical equivalence throughout; the index of a name is the position of the first equivalent name.
//
// Ranges: an extending move or click marks the range from the anchor to the cursor on top of the marks that
// existed when the anchor was set (`marksAtAnchor`), so successive extensions grow and shrink one range.
// A plain click marks its entry alone and remembers it as `clickMark`; moving the cursor elsewhere while that
// is still the only mark clears it, as a list view's selection follows a plain click. A move that lands on
// the clicked entry again (a type-ahead that still matches it, Down on the last row) keeps it a click's mark,
// so the next move away still clears it: a command never acts on a row the person clicked and then left.
//
// Pure; any thread (one at a time, like any value).

#include "TransferCore/Listing/NameSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The text after a name's last "." lowercased (and composed), by the extension rule of FileNameParts: empty
// when there is no ".", when the last "." is the first character, or when the name ends in ".". Two names
// have the same extension when these texts are equal byte for byte.
std::string lowercasedExtension(std::string_view name);

// The position of the first of `names` that is canonically equivalent to `name`, or none.
std::optional<std::size_t> indexOfName(std::span<const std::string> names, std::string_view name);

struct ListingCursor {
    using Names = std::span<const std::string>;

    enum class Move {
        plain,     // the cursor moves alone
        extending, // the range from the anchor to the new row is marked (Shift held)
    };
    enum class Click {
        plain,     // marks the entry alone
        toggling,  // toggles the entry's mark and sets the anchor there (Command held)
        extending, // marks the range from the anchor to the entry (Shift held)
    };
    enum class Direction { forward, backward };
    enum class MarkChange { add, remove };

    std::optional<std::string> name; // the entry under the cursor
    NameSet marks;
    std::optional<std::string> anchor;    // where a range selection started
    NameSet marksAtAnchor;                // the marks when the anchor was set; a range is added to these
    std::optional<NameSet> previousMarks; // the marks before the last wholesale replacement
    std::optional<std::string> clickMark; // the mark a plain click made

    ListingCursor() = default;
    ListingCursor(std::optional<std::string> name, NameSet marks)
        : name(std::move(name)), marks(std::move(marks))
    {}

    // Replaces the marks wholesale; the replaced ones become `previousMarks`. The cursor's name stays.
    void setMarks(NameSet newMarks);
    // Marks exactly the wanted names that are among `names` (through setMarks) and returns the wanted names
    // that are not, sorted by the code points of their composed forms.
    std::vector<std::string> selectNames(const NameSet &wanted, Names names);
    // What an operation acts on: the marked names in the order of `names`, or else the cursor's entry when it
    // is among `names`, or nothing. Each name is given as `names` spells it.
    std::vector<std::string> targets(Names names) const;
    // Keeps the cursor on a shown entry after the shown names changed from `previousOrder` to `names`: a
    // cursor whose entry went away goes to the next entry of the previous order that is still shown, else
    // the nearest one before it, else the first shown. The anchor is dropped; the marks are kept.
    void keepValid(Names names, Names previousOrder);
    // Puts the cursor on `newName` (or nowhere); a lone mark from a plain click elsewhere is cleared.
    void moveTo(std::optional<std::string> newName);
    // Moves the cursor by `rows` (negative is up), clamped to the list.
    void moveBy(std::int64_t rows, Move move, Names names);
    void moveToFirst(Move move, Names names);
    void moveToLast(Move move, Names names);
    // Puts the cursor on the next (or previous) marked name, without wrapping; nothing when there is none.
    void goToMarked(Direction direction, Names names);
    // Toggles the mark of the entry under the cursor (the first name when there is no cursor).
    void markItem(Names names);
    // Toggles the mark of the entry under the cursor and moves down one row (staying on the last row).
    void markAndMoveDown(Names names);
    // Toggles the mark of `entry`; true when it is now marked.
    bool toggleMark(const std::string &entry);
    // A click on `entry`; nothing when it is not among `names`.
    void click(const std::string &entry, Click kind, Names names);
    // Adds (or removes) the marks of every name with the same lowercased extension as `reference`, through
    // setMarks.
    void markSameExtension(std::string_view reference, MarkChange change, Names names);

    bool hasPreviousMarks() const { return previousMarks.has_value(); }
    // Swaps the marks with the previous marks, so a second restore undoes the first.
    void restorePreviousMarks();

    friend bool operator==(const ListingCursor &lhs, const ListingCursor &rhs);

private:
    // The cursor leaves the clicked entry: a click's mark goes with it when nothing else was marked since.
    void dropClickMark();
};

} // namespace corvane
