/*
 * Each setter hands its member and the new value to store(), which keeps the value either way, and
 * emits changed only on a difference, so a slot already reads the new value.
 */
#include "Corvane/Pane/PaneViewState.h"

#include "Corvane/Pane/StoredValue.h"

namespace corvane {
using StoredValue::store;

void PaneViewState::setMaskRequest(std::optional<PaneMaskRequest> request)
{
    if (store(maskRequest_, request))
        emit changed(Field::maskRequest);
}

void PaneViewState::setInlineRenameName(std::optional<std::string> name)
{
    // A name that differs only in how its accents are composed replaces the old text without a
    // signal.
    if (store(inlineRenameName_, std::move(name)))
        emit changed(Field::inlineRenameName);
}

void PaneViewState::setBriefRows(std::int64_t rows)
{
    if (store(briefRows_, rows))
        emit changed(Field::briefRows);
}

void PaneViewState::setThumbnailColumns(std::int64_t columns)
{
    if (store(thumbnailColumns_, columns))
        emit changed(Field::thumbnailColumns);
}

void PaneViewState::setArchiveFailure(std::optional<std::string> failure)
{
    if (store(archiveFailure_, std::move(failure)))
        emit changed(Field::archiveFailure);
}

} // namespace corvane
