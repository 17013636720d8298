#pragma once

// The content of the main window: the server sidebar beside the detail column, which holds, top to bottom,
// the message banners, the two sides, the command line and the function-key bar (each under a divider and
// each only while it is wanted), a divider, and the queue area (the one-line strip, or the queue panel
// while that is open).
//
// Regions whose views come with their own models are places that stay empty until a view is given: the
// sidebar, the command line, the function-key bar, the queue panel and the quick-view pane. An empty place
// takes no room (no divider, no blank column); "Show" on the queue strip appears once there is a panel to
// show.
//
// The view keeps two values of its own, neither saved: whether the queue panel is open and the sidebar's
// visibility; everything else is read from the models it is given (ContentModels) and written back to them.
// It reacts to changes only, never to the values it finds when it is made:
//   sidebar toggle request    the sidebar hides, or shows when it was hidden
//   sidebar show request      the sidebar shows
//   terminal to show          terminalWindowRequested(terminal), then the request is set back to none
//   active or attention count transferActivityChanged() (the queue model's countsChanged)
//   the queue gains rows      the queue panel opens (removing the last row leaves it as it is)
//   measuring setting         applyMeasuringSetting()
// GUI thread only.

#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Queue/QueueCounts.h"
#include "TransferCore/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QSplitter;

namespace corvane {

class AppMessages;
class BannerColumn;
class ConnectionModel;
class PaneModel;
class PaneSides;
class PanesArea;
class Preferences;
class PreviewModel;
class ProfilesModel;
class QueueModel;
class QueueSummary;
class TerminalController;
class WindowRequests;

// The models whose messages the banner column shows, each in its own place.
struct BannerModels {
    AppMessages &messages;
    QueueModel &queue;
    ProfilesModel &profiles;
    ConnectionModel &connections;
    PreviewModel &preview;
};

// What the content reaches: the models whose requests and counts it follows, those its panes' area is given,
// and the banners'. They must outlive the view.
struct ContentModels {
    PaneSides &sides;
    WindowRequests &requests;
    Preferences &preferences;
    QueueModel &queue;
    TerminalController &terminals;
    BannerModels banners;
};

class ContentView : public QWidget {
    Q_OBJECT
public:
    // The sidebar's visibility: automatic (the window decides: shown), all (sidebar and detail) or
    // detailOnly (sidebar hidden).
    enum class Columns { automatic, all, detailOnly };
    Q_ENUM(Columns)

    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int queuePanelHeight = 180;

    ContentView(const ContentModels &models, TabbedPaneView::PaneViewFactory paneView,
                QWidget *parent = nullptr);

    // -- The view's own values --
    bool showsQueue() const { return showsQueue_; }
    void setShowsQueue(bool shows);
    Columns columns() const { return columns_; }
    void setColumns(Columns columns);
    // The queue's active rows, as the strip shows them.
    std::int64_t activeRowCount() const;

    // -- Places for views that come with their own models; each takes ownership, nullptr empties --
    void setSidebar(QWidget *sidebar);
    void setCommandLine(QWidget *commandLine);
    void setFunctionKeyBar(QWidget *bar);
    // The queue panel, which takes the strip's place while showsQueue(); its close control should call
    // setShowsQueue(false).
    void setQueuePanel(QWidget *panel);
    void setQuickViewPane(QWidget *pane);
    // Starts automatic folder measuring in a pane when it qualifies (the pane decides).
    void setAutomaticMeasuring(std::function<void(PaneModel &)> measureIfWanted);

    // Brings every tab of both sides (left first, in tab order) in line with the measuring setting, read
    // from the settings store once per tab: on, a tab's stop by the user is lifted and automatic measuring
    // starts where it qualifies; off, automatic measuring stops and measuring the user asked for goes on.
    void applyMeasuringSetting();

    // -- Regions --
    QSplitter *splitView() const { return splitView_; }
    QWidget *sidebarColumn() const { return sidebarColumn_; }
    QWidget *detailColumn() const { return detailColumn_; }
    BannerColumn *banners() const { return banners_; }
    PanesArea *panes() const { return panes_; }
    QWidget *commandLineArea() const { return commandLine_.area; }
    QWidget *functionKeyArea() const { return functionKeys_.area; }
    QWidget *queueDivider() const { return queueDivider_; }
    QueueSummary *queueSummary() const { return queueSummary_; }
    QWidget *queuePanel() const { return queuePanel_; }

signals:
    void showsQueueChanged();
    void columnsChanged();
    // A terminal's window should open (and come to the front).
    void terminalWindowRequested(const corvane::Uuid &terminal);
    // The queue's active or attention count changed.
    void transferActivityChanged();

private:
    // A place under the panes: a divider over the view given to it.
    struct Place {
        QWidget *area = nullptr;
        QPointer<QWidget> view;
    };
    void makePlace(Place &place);
    static void fill(Place &place, QWidget *view);
    // Shows the place while `wanted` and it has a view.
    static void showPlace(Place &place, bool wanted);
    void showSidebar();
    void showCommandLine();
    void showFunctionKeyBar();
    void showQueueArea();
    void followQueue(const QueueCounts &counts);
    void followFocusedPane();
    void consumeTerminalRequest();
    // The connections' message shows in its banner until dismissed; a dismissed text shows again when the
    // connections say it anew (another message, or a new failure that reads the same).
    void followConnectionMessage();

    ContentModels models_;
    bool showsQueue_ = false;
    Columns columns_ = Columns::automatic;
    QueueCounts lastCounts_;
    std::function<void(PaneModel &)> measureIfWanted_;
    QMetaObject::Connection focusedPaneConnection_;
    QMetaObject::Connection focusedFlatConnection_;
    std::optional<QString> dismissedConnectionMessage_;

    QSplitter *splitView_;
    QWidget *sidebarColumn_;
    QPointer<QWidget> sidebar_;
    QWidget *detailColumn_;
    BannerColumn *banners_;
    PanesArea *panes_;
    Place commandLine_;
    Place functionKeys_;
    QWidget *queueDivider_;
    QueueSummary *queueSummary_;
    QPointer<QWidget> queuePanel_;
    QWidget *queueArea_;
};

} // namespace corvane
