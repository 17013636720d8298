/*
 * Answers the tab strip's questions from plain values and keeps no state: the caller passes in
 * indices, identifiers or text and acts on the result. An empty optional means no target, no match
 * or no title.
 */
#include "Corvane/Panes/TabStripRules.h"

#include "TransferCore/UnicodeText.h"

namespace corvane::TabStripRules {

MenuEnabling menuEnabling(std::int64_t index, std::int64_t count)
{
    const bool several = count >= 2;
    // Of three tabs, index 0 can move only right and index 2 only left; a lone tab gets four times
    // false.
    return {index > 0, index < count - 1, several, several};
}

MarkerSide markerSide(std::int64_t cell, std::optional<std::int64_t> dropTarget,
                      std::optional<std::int64_t> draggedIndex)
{
    // An empty dropTarget compares unequal to every cell, so it needs no check of its own.
    if (dropTarget != cell || !draggedIndex || *draggedIndex == cell)
        return MarkerSide::none;
    return *draggedIndex < cell ? MarkerSide::trailing : MarkerSide::leading;
}

std::optional<std::int64_t> targetAfterLeaving(std::optional<std::int64_t> target, std::int64_t cell)
{
    return target == cell ? std::nullopt : target;
}

std::optional<std::int64_t> droppedTabIndex(const std::vector<Uuid> &tabs,
                                            const std::optional<std::string> &droppedText)
{
    if (!droppedText)
        return std::nullopt;
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        if (tabs[index].toString() == *droppedText)
            return static_cast<std::int64_t>(index);
    }
    return std::nullopt;
}

std::string accessibleName(std::string_view title, TabLock lock)
{
    if (lock == TabLock::unlocked)
        return std::string(title);
    // The parameter hides the function title, hence the qualified call.
    return std::string(title) + ", " + std::string(corvane::title(lock));
}

std::optional<std::string> renamedTitle(std::string_view draft)
{
    const std::string_view title = trimmed(draft, Trim::whiteSpaceAndLineBreaks);
    if (title.empty())
        return std::nullopt;
    return std::string(title);
}

} // namespace corvane::TabStripRules
