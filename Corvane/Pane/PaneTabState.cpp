/*
 * Keeps a tab's lock, locked location and custom title, and holds two optional callbacks. The
 * present location is read through a function when it is needed; only a lock stores a copy.
 * Changing the lock calls the saved-state callback as well, while the setters of the title and the
 * locked location emit only their signal.
 */
#include "Corvane/Pane/PaneTabState.h"

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Pane/StoredValue.h"

namespace corvane {

PaneTabState::PaneTabState(std::function<const std::string &()> location, QObject *parent)
    : QObject(parent), location_(std::move(location))
{}

void PaneTabState::setLock(TabLock lock)
{
    const bool differs = StoredValue::store(lock_, lock);
    // Locking at "/srv" stores "/srv"; setting a lock again elsewhere keeps it, and unlocking
    // clears it.
    if (lock_ == TabLock::unlocked)
        setLockedLocation(std::nullopt);
    else if (!lockedLocation_)
        setLockedLocation(location_());
    // Called even when the lock is the same as before, unlike the signal.
    tellSavedStateChanged();
    if (differs)
        emit changed(Field::lock);
}

void PaneTabState::setLockedLocation(std::optional<std::string> location)
{
    if (StoredValue::store(lockedLocation_, std::move(location)))
        emit changed(Field::lockedLocation);
}

void PaneTabState::setCustomTitle(std::optional<std::string> title)
{
    if (StoredValue::store(customTitle_, std::move(title)))
        emit changed(Field::customTitle);
}

std::string PaneTabState::displayTitle() const
{
    // An empty title counts as none.
    if (customTitle_ && !customTitle_->empty())
        return *customTitle_;
    return lastPathComponent(location_());
}

void PaneTabState::setOnLocationChange(std::function<void()> callback)
{
    onLocationChange_ = std::move(callback);
    emit changed(Field::onLocationChange);
}

void PaneTabState::setOnMoved(std::function<void(const std::string &, const std::string &)> callback)
{
    onMoved_ = std::move(callback);
    emit changed(Field::onMoved);
}

void PaneTabState::tellSavedStateChanged() const
{
    if (onLocationChange_)
        onLocationChange_();
}

void PaneTabState::tellMoved(const std::string &from, const std::string &to) const
{
    if (onMoved_)
        onMoved_(from, to);
}

} // namespace corvane
