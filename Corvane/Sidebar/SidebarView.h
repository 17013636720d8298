#pragma once

// The server sidebar beside the two panes: a filter field over the list of saved servers (SidebarItems,
// drawn by SidebarRowDelegate), a divider, and a bottom bar with "Add server" and the "More actions" menu.
//
// The list keeps no selection. A double-click on a server asks to open it in the right-hand side; its
// disconnect button asks to disconnect it and a group's remove button removes the group on a click; the
// context menu of a server is built each time it opens, from the server as the row holds it and the groups
// and favourites loaded at that moment. Writes go through the profiles model, which drops their failures and
// reloads, so the list shows what the database holds.
//
// The view owns no data beyond the slots of the dialog that is wanted (the editor, a removal, a new group);
// each is set by an action and cleared by its dialog as it closes. The removal does its work through the
// profiles model, which reports in its message line, and goes on after its dialog has closed. Imports and
// exports are its ServerImports' (Corvane/Sidebar/ServerImports.h). A new-connection
// request that the application model holds is taken when the sidebar shows and whenever it is set while the
// sidebar is shown: the editor opens on a blank profile.
//
// What belongs to the servers, the favourites and the terminals the view only asks for, by its signals; the
// composition root connects them (makeSidebar in Corvane/App/WindowModels.h). GUI thread only.

#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sidebar/ServerImports.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLineEdit;
class QMenu;
class QMessageBox;
class QToolButton;
class QTreeView;

namespace corvane {

class ConnectionModel;
class ProfilesModel;
class SidebarItems;
class WindowRequests;
struct FavoritePath;

class SidebarView final : public QWidget {
    Q_OBJECT
public:
    // What a view reaches; each must outlive the view.
    struct Models {
        ProfilesModel &profiles;
        ConnectionModel &connections;
        WindowRequests &requests;
    };
    explicit SidebarView(Models models, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return filter_; }
    QTreeView *list() const { return list_; }
    SidebarItems &items() const { return *items_; }
    QToolButton *addButton() const { return addButton_; }
    QToolButton *moreButton() const { return moreButton_; }

    // The server's context menu and the "More actions" menu, as they are when they open; owned by `parent`.
    QMenu *makeServerMenu(const ConnectionProfile &profile, bool connected, QWidget *parent);

    // Puts the keyboard in the list of servers, on the server it was on, else on the first server (on the
    // list's first row when there is none).
    void takeKeyboard();
    void fillMoreMenu(QMenu &menu);

    // The imports and the export of "More actions".
    ServerImports &imports() const { return *imports_; }

    // The slots of the wanted dialogs.
    const std::optional<ConnectionProfile> &editing() const { return editing_; }
    const std::optional<ConnectionProfile> &deleting() const { return deleting_; }
    bool isAddingGroup() const { return isAddingGroup_; }
    // The dialogs while they are open.
    NameSheet *groupSheet() const { return groupSheet_; }
    ProfileEditor *editor() const { return editor_; }
    QMessageBox *removalDialog() const { return removalDialog_; }

    // Opens the editor on `profile` (a copy), in place of one already open: it saves through the profiles
    // model and tests through the connection model. "Add server" and a new-connection request open it on a
    // new profile (ProfileEditor::newProfile).
    void showEditor(const ConnectionProfile &profile);
    // Called by the dialogs as they close.
    void clearEditing();
    void clearDeleting();

    // "Remove <name>?": removes the server, with or without its saved password, or nothing.
    void askToRemove(const ConnectionProfile &profile);

    // The server that openRequested asked for is open (or failed to open): when Enter asked for it and the
    // keyboard is still in the list, the keyboard goes to the pane that shows it.
    void serverOpened(const ConnectionProfile &profile);

signals:
    // -- What the person asked of the servers, the favourites and the terminals --
    // Open `profile` in the right-hand side (a double-click, Enter or "Connect"); serverOpened once done.
    void openRequested(const corvane::ConnectionProfile &profile);
    void disconnectRequested(const corvane::ConnectionProfile &profile);
    // "Open SSH Terminal".
    void terminalRequested(const corvane::ConnectionProfile &profile);
    // A server's favourite folder.
    void favoriteRequested(const corvane::FavoritePath &favorite);

    // A slot of the wanted dialogs changed, the imports' among them.
    void stateChanged();
    // Tab, Shift+Tab or Escape in the list of servers, or a server opened by Enter: the keyboard goes back to
    // the focused pane.
    void keyboardLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter on a server opens it as a double-click does; Tab and Escape leave the list
    // (keyboardLeft).
    bool listKeyPressed(const QKeyEvent &key);
    void showEvent(QShowEvent *event) override;

private:
    void buildBottomBar();
    void takeNewConnectionRequest();
    void showServerMenu(const QPoint &position);
    void addGroup();
    // Acts on a click in the list; true when it hit a button.
    bool clickButtonAt(const QPoint &position);
    void followConnecting();

    ProfilesModel &profiles_;
    Models models_;
    QLineEdit *filter_ = nullptr;
    QTreeView *list_ = nullptr;
    SidebarItems *items_ = nullptr;
    QToolButton *addButton_ = nullptr;
    QToolButton *moreButton_ = nullptr;
    QPointer<NameSheet> groupSheet_;
    QPointer<ProfileEditor> editor_;
    QPointer<QMessageBox> removalDialog_;
    ServerImports *imports_ = nullptr;
    // Turns the spinners of the rows being connected.
    QTimer spinner_;

    std::optional<ConnectionProfile> editing_;
    std::optional<ConnectionProfile> deleting_;
    bool isAddingGroup_ = false;
    // The server Enter asked to open, until it is.
    std::optional<Uuid> openedByKeyboard_;
};

} // namespace corvane
