#pragma once

// The two rows above a pane's listing. The first says what the pane looks at, a server (its title, protocol
// and environment) or the volume of a folder on this computer (the volumes menu, the free space,
// "read-only"), and carries the pane's buttons: hidden files, remember this folder (server panes), new
// folder, refresh and disconnect (panes with a profile). The second carries back and enclosing folder, a note
// while the pane shows the inside of an archive, the path bar or the title of a flat listing, and the filter
// field.
//
// The header keeps no state of its own: it redraws from the pane model and the volumes list whenever one of
// the fields it reads changes. Buttons that start model work start it and return at once (the pane's
// operations run on the background helper); their failures are reported by the model. The header measures
// nothing: the free space is the volumes list's figure.
//
// Every change of the pane's hidden-files setting, from the toggle or from anywhere else, clears the pane's
// marks and keeps the cursor on a listed entry.
//
// The filter field edits the pane's filter and follows it. Return leaves the field with the text kept, Escape
// empties it and leaves; the clear button empties it and leaves the focus where it was; each raise of the
// pane's filter-focus request puts the focus in the field. The field keeps between 96 and 200 pixels (170
// when there is room); the path bar gives way first.
//
// GUI thread.

#include "Corvane/Threads/Background.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "TransferCore/TransferProtocol.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace corvane {

class Breadcrumb;
class ConnectionProfile;
class PaneModel;
class VolumesMenuButton;

class PaneHeader : public QWidget {
    Q_OBJECT
public:
    // What the header asks of the view around it.
    struct Actions {
        // Opens the new-folder sheet.
        std::function<void()> newFolder;
        // Shows a message in the pane's failure alert (none clears it).
        std::function<void(std::optional<QString>)> reportFailure;
        // Moves the keyboard focus back to the listing (Return and Escape in the filter, a click in the path
        // bar).
        std::function<void()> focusListing;
        // Remembers the server folder the pane shows; gives the message to show, or none. Without it the
        // remember-folder button stays disabled.
        std::function<QFuture<std::optional<QString>>(PaneModel &)> rememberFolder;
        // Whether the server folder the pane shows is remembered already: the star is filled then.
        std::function<bool(const PaneModel &)> isRemembered;
        // Disconnects from the server saved as the profile the header showed (the disconnect button).
        std::function<void(const ConnectionProfile &)> disconnect;
    };

    // `pane` must outlive the header, which shows `volumesMenu` (the pane's), owns it, and reads the volumes
    // it lists.
    PaneHeader(PaneModel &pane, VolumesMenuButton *volumesMenu, Actions actions, QWidget *parent = nullptr);
    ~PaneHeader() override;

    // Whether a server pane's protocol label (protocolLabel) is drawn in orange (plain FTP).
    static bool protocolIsWarning(TransferProtocol protocol);
    // The identity strip's spoken description: title, "remote" or "local", then protocol and environment.
    QString spokenDescription() const;
    // "<free> free", or "free space unknown" without a figure.
    static QString freeSpaceLabel(const VolumesModel::Volume &volume);
    // Draws the star again: the remembered folders changed.
    void rememberedFoldersChanged();

    // -- Parts, for tests and screenshots --
    QWidget *identityStrip() const { return identity_; }
    QToolButton *button(const QString &accessibleName) const;
    QLineEdit *filterField() const { return filter_; }
    QToolButton *clearFilterButton() const { return clearFilter_; }
    Breadcrumb *pathBar() const { return pathBar_; }
    QWidget *archiveNote() const { return archiveNote_; }
    QWidget *flatTitle() const { return flatTitle_; }
    VolumesMenuButton *volumesMenu() const { return volumesMenu_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QHBoxLayout *buildRowOne();
    QHBoxLayout *buildRowTwo();
    void buildArchiveNote();
    void buildFlatTitle();
    void buildFilterBox();
    void connectActions();
    void paneChanged(int field);
    void showIdentity();
    // Reads the free space of the file system that holds the pane's folder (which may be another than
    // `volume`'s, such as a tmpfs below it) and shows it in place of the volume's figure.
    void showFolderFreeSpace(const VolumesModel::Volume &volume);
    void showButtons();
    void showRemembered();
    void showRowTwo();
    void showFilter();
    void hiddenFilesChanged();

    PaneModel &pane_;
    VolumesModel &volumes_;
    Actions actions_;

    QWidget *identity_;
    QHBoxLayout *identityRow_;
    QWidget *serverForm_;
    QWidget *volumeForm_;
    VolumesMenuButton *volumesMenu_;
    QLabel *freeSpace_;
    Generation freeSpaceReading_; // only the latest folder's figure is shown
    QLabel *readOnly_;
    QToolButton *hiddenFiles_;
    QToolButton *remember_;
    QToolButton *newFolder_;
    QToolButton *refresh_;
    QToolButton *disconnect_;
    QToolButton *back_;
    QToolButton *up_;
    QWidget *archiveNote_;
    QWidget *flatTitle_;
    QLabel *flatTitleText_;
    Breadcrumb *pathBar_;
    QWidget *filterBox_;
    QLineEdit *filter_;
    QToolButton *clearFilter_;
    QPushButton *leaveArchive_ = nullptr; // the archive note's
    QPushButton *leaveFlat_ = nullptr;    // the flat title's
};

} // namespace corvane
