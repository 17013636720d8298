#pragma once

// The two sides of the main window, each its tab strip over the current tab, arranged as the window's
// requests and the settings say: only the focused side while the requests show only the focused pane; else
// the left side above the right while the panes are stacked; else side by side. The split between them is
// draggable and starts (and restarts after each change of direction) at the middle.
//
// Quick view takes the place of the side without the focus, so the focused side keeps its tabs in every
// arrangement; without a quick-view pane to show (none given yet) both sides stay. A press of a mouse button
// anywhere inside one side gives that side the focus. When the sides swap their tabs (Swap Panes), the two
// views change places with them, so that what each place shows is what operations on that side act on.
// GUI thread only.

#include "Corvane/Panes/TabbedPaneView.h"

#include <QPointer>
#include <QWidget>

class QSplitter;

namespace corvane {

class PaneSides;
class PaneTabsModel;
class Preferences;
class WindowRequests;

class PanesArea : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement {
        sideBySide,
        stacked,     // left above right
        focusedOnly, // the focused side alone
    };

    // The sides, the preferences and the requests outlive the area.
    PanesArea(PaneSides &sides, Preferences &preferences, WindowRequests &requests,
              TabbedPaneView::PaneViewFactory paneView, QWidget *parent = nullptr);
    ~PanesArea() override;

    // The quick-view pane, shown in place of the unfocused side while quick view is on; owned from now on,
    // nullptr for none.
    void setQuickViewPane(QWidget *pane);

    Arrangement arrangement() const { return arrangement_; }
    TabbedPaneView *leftTabs() const { return leftTabs_; }
    TabbedPaneView *rightTabs() const { return rightTabs_; }
    QWidget *quickViewPane() const { return quickView_; }
    QSplitter *splitter() const { return splitter_; }
    // The view in the left (upper) and the right (lower) place: a side's tabs or the quick-view pane.
    QWidget *leftView() const;
    QWidget *rightView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void followSides();
    void splitEvenly();

    PaneSides &sides_;
    Preferences &preferences_;
    WindowRequests &requests_;
    QSplitter *splitter_;
    TabbedPaneView *leftTabs_;
    TabbedPaneView *rightTabs_;
    const PaneTabsModel *leftTabsShow_; // the side whose tabs leftTabs_ shows
    QPointer<QWidget> quickView_;
    Arrangement arrangement_ = Arrangement::sideBySide;
    bool splitPending_ = true;
};

} // namespace corvane
