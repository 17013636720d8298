#pragma once

// What keeps the two sides' tabs current and in step: the refresh of the folders finished transfers touched,
// the listing of both current tabs again, synchronised browsing, and the exchange of the two sides, after
// which the tab-move callbacks are installed again.
//
// Lives on the GUI thread; every member is called there and returns at once. Synchronised browsing's notices
// are said through said(), which the application model puts in its messages. The sides must outlive the
// controller.

#include "Corvane/Pane/TouchedFolder.h"
#include "Corvane/Shared/AppMessage.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace corvane {

class CommandRegistry;
class FolderRefresh;
class PaneModel;
class PaneSides;
class SyncBrowsing;

class PaneRefreshController : public QObject {
    Q_OBJECT
public:
    explicit PaneRefreshController(PaneSides &sides, QObject *parent = nullptr);
    ~PaneRefreshController() override;

    // The folders finished transfers touched, listed again a quarter second after the last change.
    FolderRefresh &folderRefresh() const { return *folderRefresh_; }
    // Adds `folders` to the changed folders and starts the quiet time before their tabs are listed again.
    void noteChangedFolders(const std::vector<TouchedFolder> &folders);
    // Lists the left side's current tab and then the right side's, keeping their entries; the tabs are the
    // current ones of this moment. For the command line, once a command has ended.
    QFuture<void> reloadBothCurrentTabs();
    // Lists `first` and then `second`, keeping their entries. For the alias command: focused pane first.
    QFuture<void> reloadPanes(PaneModel &first, PaneModel &second);

    // Steps of one side's current tab repeated in the other's; off at every launch.
    SyncBrowsing &browsing() const { return *browsing_; }
    bool synchronisedBrowsing() const;
    void setSynchronisedBrowsing(bool on);
    // Has each side report the moves of its current tab to synchronised browsing as a move of that side;
    // installing again replaces the earlier callbacks. At start, after the sides are swapped and after a
    // saved tab layout is opened.
    void watchCurrentTabMoves();
    // Exchanges the two sides' tabs (each keeps its storage key; the focused side stays the same side) and
    // installs the tab-move callbacks again.
    void swapPanes();

    // Registers Swap Panes, Synchronised Browsing and Same Folder in Other Pane, owned as "pane refresh".
    void registerCommands(CommandRegistry &registry);

signals:
    void said(corvane::AppMessage kind, const QString &text);

private:
    PaneSides &sides_;
    std::unique_ptr<FolderRefresh> folderRefresh_;
    std::unique_ptr<SyncBrowsing> browsing_;
};

} // namespace corvane
