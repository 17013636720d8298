#pragma once

// The tabs of one side of the main window: an ordered list of panes with one selected, kept in the settings
// under the model's own storage key K in five arrays of text with one element per tab:
//   K + ".modes"  the view mode ("full", "brief", "thumbnails")
//   K + ".sorts"  "<sort key>:asc" or "<sort key>:desc"
//   K             the tab's last folder on this computer (a server tab is saved by that folder)
//   K + ".locks"  the lock ("unlocked", "locked", "lockedAllowingChanges")
//   K + ".titles" the custom title, or the empty text
// An array that is missing or holds any element that is no text counts as empty. The arrays are written at
// once after every change of the tabs, of the selection and of a tab's folder, lock, order or layout; the
// store saves its file on its own thread. The key stays with the instance when the sides are swapped.
//
// Lives on the GUI thread; every member is called there. Operations that list return a QFuture finishing
// on the GUI thread once their listings have been applied. An index out of range makes an operation do
// nothing.

#include "Corvane/Pane/PaneModel.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Tabs/SavedTab.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneTabsModel : public QObject {
    Q_OBJECT
public:
    enum class Field {
        tabs,
        storedIndex,
        showsHiddenInNewTabs,
        onCurrentTabMoved,
        draggedTab,
        dropTargetIndex
    };
    Q_ENUM(Field)

    // Restores the tabs saved under `storageKey` (one tab at `defaultLocation` when none are usable), on
    // `service`, the first one selected. Lists nothing and saves nothing.
    PaneTabsModel(std::string title, std::shared_ptr<FileService> service, std::string defaultLocation,
                  std::string storageKey, UserDefaults &defaults, PaneFactories factories = {},
                  QObject *parent = nullptr);
    ~PaneTabsModel() override;

    // The tab at `index` of the arrays under `storageKey` as the settings hold them, on `service` at
    // `location`: its lock, custom title, view mode and sort where the saved texts are valid.
    static std::unique_ptr<PaneModel> restoreTab(UserDefaults &defaults, const std::string &storageKey,
                                                 std::size_t index, std::string title,
                                                 std::shared_ptr<FileService> service, std::string location,
                                                 PaneFactories factories);

    const std::string &storageKey() const { return storageKey_; }
    std::size_t count() const { return tabs_.size(); }
    PaneModel &tab(std::size_t index) const { return *tabs_.at(index); }
    // The selection, clamped into the list.
    std::int64_t currentIndex() const;
    // Selects the tab (clamped) and saves, also when it was selected already.
    void setCurrentIndex(std::int64_t index);
    PaneModel &currentTab() const { return tab(static_cast<std::size_t>(currentIndex())); }

    // Wires a pane into this model: hidden files as new tabs show them, saving on its changes, and moves of
    // the selected tab passed on.
    void prepareTab(PaneModel &pane);
    // A new tab on this computer at the selected tab's last local folder, selected and listed.
    QFuture<void> newTab();
    // A folder of the selected tab's service in a new tab: from a server tab, a tab on the same server, which
    // takes a new connection as the selected tab would when that one's connection dropped.
    QFuture<void> openInNewTab(const std::string &path);
    void closeTab(std::int64_t index);
    void closeOtherTabs(std::int64_t index);
    // Closes every tab that shows the same place (server, or this computer, and folder) as another, keeping
    // the selected one.
    void closeDuplicateTabs();
    void selectAdjacentTab(std::int64_t offset);
    void moveTab(std::int64_t from, std::int64_t to);
    // Replaces every tab by the saved ones, all on this computer; a saved tab that names a server opens at
    // `fallback`. Lists them one after another.
    QFuture<void> openSavedTabs(const std::vector<SavedTab> &saved, const std::string &fallback);
    void save();

    void setShowsHiddenInNewTabs(std::function<bool()> answer);
    void setOnCurrentTabMoved(std::function<void(const std::string &from, const std::string &to)> callback);
    const std::optional<Uuid> &draggedTab() const { return draggedTab_; }
    void setDraggedTab(std::optional<Uuid> tab);
    const std::optional<std::int64_t> &dropTargetIndex() const { return dropTargetIndex_; }
    void setDropTargetIndex(std::optional<std::int64_t> index);
    // The index of the tab whose pane has `id`, or none.
    std::optional<std::int64_t> indexOf(const Uuid &id) const;

signals:
    void changed(corvane::PaneTabsModel::Field field);

private:
    std::unique_ptr<PaneModel> makeTab(std::shared_ptr<FileService> service, std::string location) const;
    QFuture<void> appendAndList(std::unique_ptr<PaneModel> pane);
    void setStoredIndex(std::int64_t index);
    void selectSaving(std::int64_t index);
    bool isValid(std::int64_t index) const;
    void listInTurn(std::vector<QPointer<PaneModel>> panes, std::size_t next,
                    std::shared_ptr<QPromise<void>> done);

    const std::string title_;
    const std::shared_ptr<FileService> service_;
    const std::string defaultLocation_;
    const std::string storageKey_;
    UserDefaults &defaults_;
    const PaneFactories factories_;

    std::vector<std::unique_ptr<PaneModel>> tabs_;
    std::int64_t storedIndex_ = 0;
    std::function<bool()> showsHiddenInNewTabs_ = [] { return false; };
    std::function<void(const std::string &, const std::string &)> onCurrentTabMoved_;
    std::optional<Uuid> draggedTab_;
    std::optional<std::int64_t> dropTargetIndex_;
};

} // namespace corvane
