#pragma once

// How one pane shows its listing: hidden files, only the marked entries, the filter, the order and the
// layout. A setter stores the value, runs the hooks its pane gave it and then emits changed(field) when the
// value differs (texts by canonical equivalence). GUI thread only.

#include "Corvane/Pane/PaneTypes.h"

#include <QObject>

#include <functional>
#include <string>

namespace corvane {

class PaneDisplay : public QObject {
    Q_OBJECT
public:
    enum class Field { showsHiddenFiles, showsOnlyMarked, filter, sortKey, sortAscending, viewMode };
    Q_ENUM(Field)

    // What the pane does when a value is set, before the change is told.
    struct Hooks {
        std::function<void()> shownNamesNarrowed;  // the filter or only-marked was set: keep the cursor valid
        std::function<void()> shownFoldersChanged; // hidden files or the filter changed: measure if wanted
        std::function<void()> savedStateChanged;   // the order or the layout was set
    };

    explicit PaneDisplay(Hooks hooks, QObject *parent = nullptr);

    bool showsHiddenFiles() const { return showsHiddenFiles_; }
    void setShowsHiddenFiles(bool shows);
    bool showsOnlyMarked() const { return showsOnlyMarked_; }
    void setShowsOnlyMarked(bool shows);
    const std::string &filter() const { return filter_; }
    void setFilter(std::string filter);
    PaneSortKey sortKey() const { return sortKey_; }
    void setSortKey(PaneSortKey key);
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool ascending);
    // A new key starts ascending; the current key again reverses the direction.
    void sortBy(PaneSortKey key);
    PaneViewMode viewMode() const { return viewMode_; }
    void setViewMode(PaneViewMode mode);

signals:
    void changed(corvane::PaneDisplay::Field field);

private:
    const Hooks hooks_;
    bool showsHiddenFiles_ = false;
    bool showsOnlyMarked_ = false;
    std::string filter_;
    PaneSortKey sortKey_ = PaneSortKey::name;
    bool sortAscending_ = true;
    PaneViewMode viewMode_ = PaneViewMode::full;
};

} // namespace corvane
