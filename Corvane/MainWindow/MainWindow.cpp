/*
 * Builds the main window's views from the given models, then keeps the title, the command line's
 * folder and the place of the keyboard in step with those models. The constructor does the wiring
 * and its order matters: the content exists before views are put into it, and the sidebar and
 * command line exist before the methods that use them. Afterwards control comes back through
 * signals, which end in small methods such as followCommandLineFolder and giveKeyboardToPane.
 * Signals tell only of changes, so the constructor also reads each starting value once.
 */
#include "Corvane/MainWindow/MainWindow.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/FunctionKeyBar.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/DirectoryTreeView.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/PanesArea.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueView.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdateWindows.h"
#include "Corvane/Viewer/QuickViewPane.h"
#include "Corvane/Widgets/FocusRing.h"
#include "Corvane/Widgets/ModalFocus.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/SideKey.h"

#include <QMessageBox>
#include <QShowEvent>
#include <QTreeView>

namespace corvane {

MainWindow::MainWindow(const MainWindowModels &models, QWidget *parent)
    : QMainWindow(parent), models_(std::make_unique<const MainWindowModels>(models))
{
    FocusRing::install();
    ModalFocus::install();
    // Holds its own copy of the pane view models, so it does not depend on the constructor's
    // argument. A folder tree that is not a DirectoryTreeModel gets no tree view: the inner
    // function answers nullptr.
    const auto paneView = [models = models_->paneViews](PaneModel &pane, bool isFocused) -> QWidget * {
        return new PaneView(pane, isFocused, models, [](PaneModel &shown, PaneFolderTree &tree) -> QWidget * {
            auto *folders = dynamic_cast<DirectoryTreeModel *>(&tree);
            return folders ? new DirectoryTreeView(*folders, shown) : nullptr;
        });
    };
    content_ = new ContentView(models_->content, paneView);
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    setCentralWidget(content_);
    setMenuBar(new MenuBar(models_->menus, this));

    commandLine_ = models_->commandLine();
    sidebar_ = models_->sidebar();
    content_->setSidebar(sidebar_);
    content_->setCommandLine(commandLine_);
    // The pane's closing function changes the request and hides nothing itself, so the request
    // stays the one place that says whether quick view is on.
    content_->setQuickViewPane(
        new QuickViewPane(models_->sides, [this] { models_->requests.setQuickViewActive(false); }));
    // Needs content_ and sidebar_ set, since it connects to the sidebar and the banners and puts
    // the queue panel into the content.
    followKeyboardPlaces();
    functionKeyBar_ = new FunctionKeyBar(models_->sides, models_->commands);
    content_->setFunctionKeyBar(functionKeyBar_);
    connect(&models_->sides, &PaneSides::changed, this, [this](PaneSides::Field field) {
        if (field == PaneSides::Field::focusedPaneIsLeft)
            followCommandLineFolder();
    });
    connect(&models_->transferActivity, &TransferActivity::badgeTextChanged, this, [this] {
        title_.badge = models_->transferActivity.badgeText();
        showTitle();
    });
    // Both sides are followed, focused or not; a change on the other side merely connects to the
    // same focused pane again and sets the same folder.
    for (PaneTabsModel *side : {&models_->sides.left(), &models_->sides.right()})
        connect(side, &PaneTabsModel::changed, this, &MainWindow::followCommandLineFolder);
    followCommandLineFolder();
    sheets_ = new MainWindowSheets(models_->sheets, *this);
    UpdaterModel &updater = models_->toolbar.updater;
    new UpdateWindows(updater, this);

    toolbar_ = new MainToolbar(models_->toolbar, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    title_.version = UpdaterModel::currentVersion();
    connect(&updater, &UpdaterModel::availableVersionChanged, this, [this, &updater] {
        title_.availableVersion = updater.availableVersion();
        showTitle();
    });
    title_.availableVersion = updater.availableVersion();
    title_.badge = models_->transferActivity.badgeText();
    showTitle();
}

// Defined here, where MainWindowModels is a complete type, as the unique_ptr needs to delete it;
// the header only declares it.
MainWindow::~MainWindow() = default;

void MainWindow::showTitle()
{
    setWindowTitle(title_.text());
}

QMessageBox *MainWindow::failureAlert() const
{
    return sheets_->failureAlert();
}

void MainWindow::followCommandLineFolder()
{
    // Drops the pane followed before, so that navigation in a pane that lost the focus cannot
    // overwrite the folder shown. On the first call the connection is empty and this does nothing.
    disconnect(commandLineFolderConnection_);
    PaneModel &pane = models_->sides.focusedPane();
    commandLineFolderConnection_ =
        connect(&pane, &PaneModel::changed, this, [this, &pane](PaneModel::Field field) {
            if (field == PaneModel::Field::location)
                commandLine_->setFolder(QString::fromStdString(pane.location()));
        });
    commandLine_->setFolder(QString::fromStdString(pane.location()));
}

void MainWindow::giveKeyboardToPane()
{
    // The side may have no view, or one that is not a PaneView; the keyboard then stays where it
    // is.
    TabbedPaneView *side = models_->sides.focusedPaneIsLeft() ? leftSide() : rightSide();
    if (auto *view = side ? qobject_cast<PaneView *>(side->paneView()) : nullptr)
        view->setListingFocused(true);
}

void MainWindow::followKeyboardPlaces()
{
    const auto collapse = [this] {
        // Asked before the panel is hidden, because a hidden widget loses the keyboard and the
        // answer would then be no.
        const bool hadKeyboard = queueView_->hasKeyboard();
        content_->setShowsQueue(false);
        if (hadKeyboard)
            giveKeyboardToPane();
    };
    // A route's sides by name: this computer, else the saved server's name.
    const auto sideName = [&profiles = models_->content.banners.profiles](const std::string &key) {
        // Keys are compared, not names, so two servers with the same name stay apart. A key that
        // no saved profile has falls through to thisComputerOnly.
        for (const ConnectionProfile &profile : profiles.profiles())
            if (sideKey(profile.id()) == key)
                return QString::fromStdString(profile.name);
        return QueueView::thisComputerOnly(key);
    };
    queueView_ = new QueueView(models_->queue, collapse, sideName);
    content_->setQueuePanel(queueView_);
    connect(queueView_, &QueueView::keyboardLeft, this, &MainWindow::giveKeyboardToPane);
    connect(sidebar_, &SidebarView::keyboardLeft, this, &MainWindow::giveKeyboardToPane);
    connect(content_->banners(), &BannerColumn::keyboardLeft, this, &MainWindow::giveKeyboardToPane);
    // After the content has followed a request (it was made first, so it hears first).
    connect(&models_->requests, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        if (field == WindowRequests::Field::queueKeyboardRequest)
            moveKeyboardToQueueOrBack();
        else if (field == WindowRequests::Field::sidebarToggleRequest)
            followSidebarToggle();
    });
}

void MainWindow::followSidebarToggle()
{
    // The content has already acted on the request, so this sees the new state: not visible means
    // the command has just hidden the sidebar.
    if (!content_->sidebarColumn()->isVisible()) {
        giveKeyboardToPane();
        return;
    }
    sidebar_->takeKeyboard();
}

void MainWindow::moveKeyboardToQueueOrBack()
{
    if (queueView_->hasKeyboard()) {
        giveKeyboardToPane();
        return;
    }
    // Shown first, since a hidden panel cannot receive the keyboard.
    content_->setShowsQueue(true);
    queueView_->takeKeyboard();
}

TabbedPaneView *MainWindow::leftSide() const
{
    return content_->panes()->leftTabs();
}

TabbedPaneView *MainWindow::rightSide() const
{
    return content_->panes()->rightTabs();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs on each show event, before the return below. A spontaneous event comes from the window
    // system, for instance when a minimised window is restored, and does not count as the first
    // showing.
    models_->requests.setMainWindow(this);
    if (hasShown_ || event->spontaneous())
        return;
    hasShown_ = true;
    emit firstShown();
}

} // namespace corvane
