#pragma once

// The main window's toolbar, left to right: the user's button bar (ToolbarButtons, only while it is shown),
// a flexible space, the update button (only while an update is known) and the copy button (always).
//
// The update button reads "Update to <version>", is disabled while no check can start, and starts the
// check whose dialog offers the update. The copy button reads "Copy to <other pane>", with an arrow that
// points from the focused side to the other; it is disabled while the focused pane has no targets, and
// performs the copy command, which stages a copy of them into the other pane's folder for the confirmation
// sheet.
//
// Everything follows the models: the bar, the updater, the focus, the selected tabs and the panes' folders,
// servers, marks and cursors. GUI thread only.

#include <QToolBar>

#include <optional>
#include <string>

class QToolButton;

namespace corvane {

class CommandRegistry;
class PaneModel;
class PaneSides;
class ToolbarButtons;
class ToolbarModel;
class UpdaterModel;

class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    // What the toolbar follows and calls; they outlive it.
    struct Models {
        ToolbarModel &bar;
        CommandRegistry &commands;
        PaneSides &sides;
        UpdaterModel &updater;
    };
    explicit MainToolbar(Models models, QWidget *parent = nullptr);

    ToolbarButtons *buttons() const { return buttons_; }
    QToolButton *updateButton() const { return update_; }
    // Whether the update button is on the toolbar now.
    bool showsUpdateButton() const;
    QToolButton *copyButton() const { return copy_; }

    // The name the copy button gives a pane: a server pane's remote title, else its title; a local folder's
    // last component ("/" for the root).
    static QString otherPaneName(const PaneModel &pane);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showUpdate();
    void showCopy();
    // Follows the focused and the other pane, whichever tabs they are now.
    void followPanes();

    CommandRegistry &commands_;
    PaneSides &sides_;
    UpdaterModel &updater_;
    ToolbarButtons *buttons_ = nullptr;
    QToolButton *update_ = nullptr;
    QAction *updateAction_ = nullptr;
    QToolButton *copy_ = nullptr;
    QMetaObject::Connection focusedConnection_;
    QMetaObject::Connection otherConnection_;
};

} // namespace corvane
