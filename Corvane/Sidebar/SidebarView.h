#pragma once

// The server sidebar beside the two panes: a filter field over the list of saved servers (SidebarItems,
// drawn by SidebarRowDelegate), a divider, and a bottom bar with "Add server" and the "More actions" menu.
//
// The list keeps no selection. A double-click on a server opens it in the right-hand side; its disconnect
// button and a group's remove button act on a click; the context menu of a server is built each time it
// opens, from the server as the row holds it and the groups and favourites loaded at that moment. Writes go
// through the profiles model, which drops their failures and reloads, so the list shows what the database
// holds.
//
// The view owns no data beyond the slots of the dialog that is wanted (the editor, a removal, an import or
// export, a new group); each is set by an action and cleared by its dialog as it closes. A new-connection
// request that the application model holds is taken when the sidebar shows and whenever it is set while the
// sidebar is shown: the editor opens on a blank profile. GUI thread only.

#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Sheets/NameSheet.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QMenu;
class QToolButton;
class QTreeView;

namespace corvane {

class AppModel;
class ProfilesModel;
class SidebarItems;

class SidebarView final : public QWidget {
    Q_OBJECT
public:
    // Both models must outlive the view.
    SidebarView(ProfilesModel &profiles, AppModel &model, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return filter_; }
    QTreeView *list() const { return list_; }
    SidebarItems &items() const { return *items_; }
    QToolButton *addButton() const { return addButton_; }
    QToolButton *moreButton() const { return moreButton_; }

    // The server's context menu and the "More actions" menu, as they are when they open; owned by `parent`.
    QMenu *makeServerMenu(const ConnectionProfile &profile, bool connected, QWidget *parent);
    void fillMoreMenu(QMenu &menu);

    // The slots of the wanted dialogs.
    const std::optional<ConnectionProfile> &editing() const { return editing_; }
    const std::optional<ConnectionProfile> &deleting() const { return deleting_; }
    bool isExporting() const { return isExporting_; }
    bool isImporting() const { return isImporting_; }
    bool isImportingText() const { return isImportingText_; }
    bool isAddingGroup() const { return isAddingGroup_; }
    // The new-group sheet and the editor while they are open.
    NameSheet *groupSheet() const { return groupSheet_; }
    ProfileEditor *editor() const { return editor_; }

    // Opens the editor on `profile` (a copy), in place of one already open: it saves through the profiles
    // model and tests through the connection model. "Add server" and a new-connection request open it on a
    // new profile (ProfileEditor::newProfile).
    void showEditor(const ConnectionProfile &profile);
    // Called by the dialogs as they close.
    void clearEditing();
    void clearDeleting();
    void clearImportExport();

signals:
    // A slot of the wanted dialogs changed.
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    AppModel &model_;
    QLineEdit *filter_ = nullptr;
    QTreeView *list_ = nullptr;
    SidebarItems *items_ = nullptr;
    QToolButton *addButton_ = nullptr;
    QToolButton *moreButton_ = nullptr;
    QPointer<NameSheet> groupSheet_;
    QPointer<ProfileEditor> editor_;
    // Turns the spinners of the rows being connected.
    QTimer spinner_;

    std::optional<ConnectionProfile> editing_;
    std::optional<ConnectionProfile> deleting_;
    bool isExporting_ = false;
    bool isImporting_ = false;
    bool isImportingText_ = false;
    bool isAddingGroup_ = false;
};

} // namespace corvane
