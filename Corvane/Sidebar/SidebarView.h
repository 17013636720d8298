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
// export, a new group) and the import preview it holds; each is set by an action and cleared by its dialog
// as it closes. The removal, import and export flows (SidebarDialogs.cpp) do their work through the profiles
// model and report in its message line; the removal goes on after its dialog has closed. A new-connection
// request that the application model holds is taken when the sidebar shows and whenever it is set while the
// sidebar is shown: the editor opens on a blank profile. GUI thread only.

#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QKeyEvent;
class QFileDialog;
class QLineEdit;
class QMenu;
class QMessageBox;
class QToolButton;
class QTreeView;

namespace corvane {

class ConnectionModel;
class FavoritesController;
class ImportPreviewView;
class ProfilesModel;
class ServersController;
class SidebarItems;
class TerminalController;
class WindowRequests;

class SidebarView final : public QWidget {
    Q_OBJECT
public:
    // What a view reaches; each must outlive the view.
    struct Models {
        ProfilesModel &profiles;
        ConnectionModel &connections;
        ServersController &servers;
        FavoritesController &favorites;
        TerminalController &terminals;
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

    // Where the "Import from Text…" item and sheet get their assistant (none: the item is not offered).
    using AssistantMaker = std::function<std::unique_ptr<TextAssistant>()>;
    void setAssistantMaker(AssistantMaker maker) { makeAssistant_ = std::move(maker); }

    // The slots of the wanted dialogs.
    const std::optional<ConnectionProfile> &editing() const { return editing_; }
    const std::optional<ConnectionProfile> &deleting() const { return deleting_; }
    bool isExporting() const { return isExporting_; }
    bool isImporting() const { return isImporting_; }
    bool isImportingText() const { return isImportingText_; }
    bool isAddingGroup() const { return isAddingGroup_; }
    // The preview of an import, held while its sheet is open.
    const std::optional<ProfileImportPreview> &importPreview() const { return importPreview_; }
    // The dialogs while they are open.
    NameSheet *groupSheet() const { return groupSheet_; }
    ProfileEditor *editor() const { return editor_; }
    QMessageBox *removalDialog() const;
    QFileDialog *importPanel() const;
    QFileDialog *exportPanel() const;
    QDialog *textImportSheet() const;
    ImportPreviewView *importPreviewSheet() const;

    // Opens the editor on `profile` (a copy), in place of one already open: it saves through the profiles
    // model and tests through the connection model. "Add server" and a new-connection request open it on a
    // new profile (ProfileEditor::newProfile).
    void showEditor(const ConnectionProfile &profile);
    // Called by the dialogs as they close.
    void clearEditing();
    void clearDeleting();
    void clearImportExport();

    // "Remove <name>?": removes the server, with or without its saved password, or nothing.
    void askToRemove(const ConnectionProfile &profile);
    // The file panel of "Import…"; a chosen file goes to importFile.
    void chooseImportFile();
    // Reads `path` off the GUI thread (Corvane/Profiles/ImportFile.h) and has the profiles model preview it;
    // a preview opens its sheet, a refusal goes into the profiles model's message.
    void importFile(const QString &path);
    // The sheet of "Import from Text…"; the servers it finds open their preview once it has closed.
    void importFromText();
    // Holds `preview` and opens its sheet in place of one already open. Accepting saves the chosen profiles
    // through the profiles model and then closes the sheet; closing it any other way drops the preview.
    void showImportPreview(ProfileImportPreview preview);
    void clearImportPreview();
    // The save panel of "Export…", offering every saved server (filter or not) as they are now.
    void exportAll();

signals:
    // A slot of the wanted dialogs changed.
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
    QPointer<QFileDialog> importPanel_;
    QPointer<QFileDialog> exportPanel_;
    QPointer<QDialog> textImportSheet_;
    QPointer<ImportPreviewView> previewSheet_;
    AssistantMaker makeAssistant_;
    // Numbers the import previews, so that an import ending late closes only its own sheet.
    Generation previews_;
    // Turns the spinners of the rows being connected.
    QTimer spinner_;

    std::optional<ConnectionProfile> editing_;
    std::optional<ConnectionProfile> deleting_;
    bool isExporting_ = false;
    bool isImporting_ = false;
    bool isImportingText_ = false;
    bool isAddingGroup_ = false;
    // What the pasted-text sheet found, until it closes.
    std::optional<ProfileImportPreview> textImport_;
    std::optional<ProfileImportPreview> importPreview_;
};

} // namespace corvane
