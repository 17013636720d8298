#pragma once

// The tab a pane fills: its lock, the folder it was locked at, the title the user gave it, and the callbacks
// through which the tabs model hears of what it saves (the folder, the order, the layout) and of moves. GUI
// thread only; a setter emits changed(field) only when the value differs (texts by canonical equivalence),
// a callback's on every assignment, and the lock's hook runs after every assignment.

#include "TransferCore/Tabs/TabLock.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class PaneTabState : public QObject {
    Q_OBJECT
public:
    enum class Field { lock, lockedLocation, customTitle, onLocationChange, onMoved };
    Q_ENUM(Field)

    // `location` says the folder the pane shows now.
    explicit PaneTabState(std::function<const std::string &()> location, QObject *parent = nullptr);

    // Locking keeps the folder the tab is locked at (the pane's location then); unlocking forgets it.
    TabLock lock() const { return lock_; }
    void setLock(TabLock lock);
    const std::optional<std::string> &lockedLocation() const { return lockedLocation_; }
    void setLockedLocation(std::optional<std::string> location);
    const std::optional<std::string> &customTitle() const { return customTitle_; }
    void setCustomTitle(std::optional<std::string> title);
    // The custom title when there is a non-empty one, else the last path component of the location.
    std::string displayTitle() const;

    void setOnLocationChange(std::function<void()> callback);
    void setOnMoved(std::function<void(const std::string &from, const std::string &to)> callback);
    // Tells the tabs model that something it saves changed.
    void tellSavedStateChanged() const;
    // Tells the tabs model that the pane moved from one folder to another.
    void tellMoved(const std::string &from, const std::string &to) const;

signals:
    void changed(corvane::PaneTabState::Field field);

private:
    const std::function<const std::string &()> location_;
    TabLock lock_ = TabLock::unlocked;
    std::optional<std::string> lockedLocation_;
    std::optional<std::string> customTitle_;
    std::function<void()> onLocationChange_;
    std::function<void(const std::string &, const std::string &)> onMoved_;
};

} // namespace corvane
