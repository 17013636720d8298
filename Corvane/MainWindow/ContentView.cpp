/*
 * Lays out the main window's content and keeps it in step with the models. The constructor builds
 * the regions, hooks the banners to their models and connects the models' signals to small show
 * methods; each of these works out a region's visibility afresh from the current state, so it can
 * be called at any time and repeatedly. The sidebar, command line, function-key bar and queue
 * panel arrive later through setters, which swap the view in and then call the matching show
 * method. What was seen last is remembered for the focused pane (two connections) and the queue
 * (lastCounts_).
 */
#include "Corvane/MainWindow/ContentView.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PanesArea.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Terminal/TerminalController.h"

#include <QFrame>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Installs the layout on `widget`, so a widget may pass through here only once: Qt refuses a
// second layout. Later additions reach the same one through layout().
QVBoxLayout *column(QWidget &widget)
{
    auto *layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Puts `view` in the place of the one `held` (deleted); false when it is the same one.
bool replaceView(QPointer<QWidget> &held, QWidget *view)
{
    // Covers null given to an empty place too. Without this test, giving the held view again would
    // delete it and then keep a pointer to it.
    if (view == held)
        return false;
    // Deleting the old widget also takes it out of its layout, so the caller only has to add the
    // new one. With nothing held, this deletes null, which does nothing.
    delete held;
    held = view;
    return true;
}

} // namespace

// lastCounts_ starts from the queue as it is now, so rows already there don't count as new: with 4
// rows at the start, the next change is compared with 4 and leaves the panel closed. The widgets
// are made without parents and get them from the layouts and the splitter below.
ContentView::ContentView(const ContentModels &models, TabbedPaneView::PaneViewFactory paneView,
                         QWidget *parent)
    : QWidget(parent), models_(models), lastCounts_(models.queue.counts()),
      splitView_(new QSplitter(Qt::Horizontal)), sidebarColumn_(new QWidget), detailColumn_(new QWidget),
      banners_(new BannerColumn),
      panes_(new PanesArea(models.sides, models.preferences, models.requests, std::move(paneView))),
      queueDivider_(divider()), queueSummary_(new QueueSummary), queueArea_(new QWidget)
{
    column(*this)->addWidget(splitView_);
    // Dragging can't squeeze either side to nothing, so hiding the sidebar is left to
    // showSidebar().
    splitView_->setChildrenCollapsible(false);
    splitView_->addWidget(sidebarColumn_);
    splitView_->addWidget(detailColumn_);
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    sidebarColumn_->setMinimumWidth(sidebarMinimumWidth);
    column(*sidebarColumn_);

    QVBoxLayout *main = column(*detailColumn_);
    main->addWidget(banners_);
    main->addWidget(panes_, 1);
    makePlace(commandLine_);
    main->addWidget(commandLine_.area);
    makePlace(functionKeys_);
    main->addWidget(functionKeys_.area);
    main->addWidget(queueDivider_);
    main->addWidget(queueArea_);
    column(*queueArea_)->addWidget(queueSummary_);

    banners_->follow(
        BannerColumn::Place::startupError, &models_.banners.messages, &AppMessages::changed,
        {[this] { return models_.banners.messages.startupError(); },
         [this] { models_.banners.messages.setMessage(AppMessage::startupError, std::nullopt); }});
    banners_->follow(
        BannerColumn::Place::queueNotice, &models_.banners.queue, &QueueModel::noticeChanged,
        {[this] { return models_.banners.queue.notice(); }, [this] { models_.banners.queue.clearNotice(); }});
    banners_->follow(BannerColumn::Place::profilesMessage, &models_.banners.profiles,
                     &ProfilesModel::messageChanged,
                     {[this] { return models_.banners.profiles.message(); },
                      [this] { models_.banners.profiles.setMessage(std::nullopt); }});
    followConnectionMessage();
    banners_->follow(BannerColumn::Place::previewMessage, &models_.banners.preview, &PreviewModel::changed,
                     {[this] { return models_.banners.preview.message(); },
                      [this] { models_.banners.preview.setMessage(std::nullopt); }});
    banners_->follow(BannerColumn::Place::notice, &models_.banners.messages, &AppMessages::changed,
                     {[this] { return models_.banners.messages.notice(); },
                      [this] { models_.banners.messages.setMessage(AppMessage::notice, std::nullopt); }});

    // A toggle turns automatic (shown) into detailOnly, detailOnly into all, and all into
    // detailOnly again; automatic doesn't come back this way.
    connect(&models_.requests, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        switch (field) {
        case WindowRequests::Field::sidebarToggleRequest:
            setColumns(columns_ == Columns::detailOnly ? Columns::all : Columns::detailOnly);
            break;
        case WindowRequests::Field::sidebarShowRequest:
            setColumns(Columns::all);
            break;
        default:
            break;
        }
    });
    connect(&models_.queue, &QueueModel::countsChanged, this, &ContentView::followQueue);
    connect(&models_.terminals, &TerminalController::changed, this, [this](TerminalController::Field field) {
        if (field == TerminalController::Field::toShow)
            consumeTerminalRequest();
    });
    // The focused pane changes when the other side gets the focus or when a side changes its tabs.
    // Both lead to followFocusedPane(), which may well find the same pane as before.
    connect(&models_.sides, &PaneSides::changed, this, [this](PaneSides::Field field) {
        if (field == PaneSides::Field::focusedPaneIsLeft)
            followFocusedPane();
    });
    for (PaneTabsModel *side : {&models_.sides.left(), &models_.sides.right()})
        connect(side, &PaneTabsModel::changed, this, &ContentView::followFocusedPane);
    connect(&models_.preferences.browsing(), &BrowsingPreferences::showsCommandLineChanged, this,
            &ContentView::showCommandLine);
    connect(&models_.preferences.browsing(), &BrowsingPreferences::usesFunctionKeysChanged, this,
            &ContentView::showFunctionKeyBar);
    connect(&models_.preferences.browsing(), &BrowsingPreferences::measuresLocalFoldersChanged, this,
            &ContentView::applyMeasuringSetting);
    connect(queueSummary_, &QueueSummary::expand, this, [this] { setShowsQueue(true); });

    // The signals tell of later changes only, so the first state is set by hand. The command line
    // is covered by followFocusedPane(), which ends in showCommandLine().
    queueSummary_->setCounts(lastCounts_);
    followFocusedPane();
    showSidebar();
    showFunctionKeyBar();
    showQueueArea();
}

void ContentView::setShowsQueue(bool shows)
{
    if (shows == showsQueue_)
        return;
    // Kept even while there is no panel; setQueuePanel() calls showQueueArea(), which then applies
    // it.
    showsQueue_ = shows;
    showQueueArea();
    emit showsQueueChanged();
}

void ContentView::setColumns(Columns columns)
{
    if (columns == columns_)
        return;
    columns_ = columns;
    showSidebar();
    emit columnsChanged();
}

std::int64_t ContentView::activeRowCount() const
{
    return lastCounts_.active;
}

void ContentView::setSidebar(QWidget *sidebar)
{
    if (!replaceView(sidebar_, sidebar))
        return;
    if (sidebar)
        sidebarColumn_->layout()->addWidget(sidebar);
    showSidebar();
}

void ContentView::setCommandLine(QWidget *commandLine)
{
    fill(commandLine_, commandLine);
    showCommandLine();
}

void ContentView::setFunctionKeyBar(QWidget *bar)
{
    fill(functionKeys_, bar);
    showFunctionKeyBar();
}

void ContentView::setQueuePanel(QWidget *panel)
{
    if (!replaceView(queuePanel_, panel))
        return;
    if (panel) {
        panel->setFixedHeight(queuePanelHeight);
        queueArea_->layout()->addWidget(panel);
    }
    showQueueArea();
}

void ContentView::setQuickViewPane(QWidget *pane)
{
    panes_->setQuickViewPane(pane);
}

// Only stores the callback; tabs already open are not visited until applyMeasuringSetting() runs.
void ContentView::setAutomaticMeasuring(std::function<void(PaneModel &)> measureIfWanted)
{
    measureIfWanted_ = std::move(measureIfWanted);
}

void ContentView::applyMeasuringSetting()
{
    for (PaneTabsModel *side : {&models_.sides.left(), &models_.sides.right()}) {
        for (std::size_t index = 0; index < side->count(); ++index) {
            PaneModel &pane = side->tab(index);
            if (models_.preferences.browsing().measuresLocalFolders()) {
                pane.sizes().setAutomaticSizesStopped(false);
                // Empty until setAutomaticMeasuring() has been called, and calling an empty
                // std::function throws.
                if (measureIfWanted_)
                    measureIfWanted_(pane);
            } else if (pane.sizes().measuringIsAutomatic()) {
                pane.sizes().stopMeasuring();
            }
        }
    }
}

// The divider lives inside the area, so hiding the area hides both and the place takes no height.
// It starts hidden because it has no view yet.
void ContentView::makePlace(Place &place)
{
    place.area = new QWidget;
    column(*place.area)->addWidget(divider());
    place.area->hide();
}

void ContentView::fill(Place &place, QWidget *view)
{
    // replaceView() must come first in the condition: it has to run for null as well, to delete
    // the old view.
    if (replaceView(place.view, view) && view)
        place.area->layout()->addWidget(view);
}

void ContentView::showPlace(Place &place, bool wanted)
{
    // The view is held by a QPointer, so one deleted elsewhere reads as null and counts as missing
    // the next time this runs.
    place.area->setVisible(wanted && place.view);
}

void ContentView::showSidebar()
{
    sidebarColumn_->setVisible(sidebar_ && columns_ != Columns::detailOnly);
}

void ContentView::showCommandLine()
{
    showPlace(commandLine_,
              models_.preferences.browsing().showsCommandLine() && commandLineIsAvailable(models_.sides));
}

void ContentView::showFunctionKeyBar()
{
    showPlace(functionKeys_, models_.preferences.browsing().usesFunctionKeys());
}

void ContentView::showQueueArea()
{
    // Both the wish and the panel are needed. With showsQueue_ true but no panel, the strip stays
    // in view and only its button is hidden, having nothing to open.
    const bool panelShown = showsQueue_ && queuePanel_;
    if (queuePanel_)
        queuePanel_->setVisible(panelShown);
    queueSummary_->setVisible(!panelShown);
    queueSummary_->showButton()->setVisible(queuePanel_ != nullptr);
}

void ContentView::followQueue(const QueueCounts &counts)
{
    // The new counts are stored before anything is emitted, so a listener that calls
    // activeRowCount() gets the new number.
    const QueueCounts before = std::exchange(lastCounts_, counts);
    queueSummary_->setCounts(counts);
    if (counts.active != before.active || counts.attention != before.attention)
        emit transferActivityChanged();
    // Only the step from empty opens the panel: 0 to 3 rows does, 3 to 5 doesn't, so a panel
    // closed by the user stays closed while the queue grows. Once the queue has emptied, the next
    // row opens it again.
    if (before.rows == 0 && counts.rows > 0)
        setShowsQueue(true);
}

void ContentView::followFocusedPane()
{
    // Without this, each tab change would add another pair of connections, and panes out of focus
    // would still drive the command line. On the first call both are empty, and disconnecting an
    // empty connection does nothing.
    disconnect(focusedPaneConnection_);
    disconnect(focusedFlatConnection_);
    PaneModel &pane = models_.sides.focusedPane();
    focusedPaneConnection_ = connect(&pane, &PaneModel::changed, this, [this](PaneModel::Field field) {
        if (field == PaneModel::Field::isRemote || field == PaneModel::Field::beforeArchive)
            showCommandLine();
    });
    focusedFlatConnection_ =
        connect(&pane.flat(), &PaneFlatView::changed, this, [this](PaneFlatView::Field field) {
            if (field == PaneFlatView::Field::title)
                showCommandLine();
        });
    showCommandLine();
}

void ContentView::followConnectionMessage()
{
    using Place = BannerColumn::Place;
    const ConnectionModel &connections = models_.banners.connections;
    // The model keeps its message (only a connection test clears it), so a dismissal is this view's own; it
    // lasts until the model says something, even the same words again for another failed attempt.
    connect(&connections, &ConnectionModel::messageSaid, this, [this] {
        dismissedConnectionMessage_.reset();
        banners_->refresh(Place::connectionMessage);
    });
    banners_->follow(Place::connectionMessage, &connections, &ConnectionModel::messageChanged,
                     {[this, &connections]() -> std::optional<QString> {
                          // If the model says "A" and "A" was dismissed, the two are equal and
                          // nothing shows; once the message becomes "B" they differ and "B" shows.
                          // With no message and nothing dismissed, both are empty and the result
                          // is none as well.
                          if (connections.message() == dismissedConnectionMessage_)
                              return std::nullopt;
                          return connections.message();
                      },
                      [this, &connections] {
                          // The model isn't touched, so it has no change to signal; the banner has
                          // to be refreshed by hand.
                          dismissedConnectionMessage_ = connections.message();
                          banners_->refresh(Place::connectionMessage);
                      }});
}

void ContentView::consumeTerminalRequest()
{
    TerminalController &terminals = models_.terminals;
    // Clearing the request below may lead back here through `changed`; this method then finds none
    // and returns.
    const std::optional<Uuid> terminal = terminals.toShow();
    if (!terminal)
        return;
    emit terminalWindowRequested(*terminal);
    terminals.setToShow(std::nullopt);
}

} // namespace corvane
