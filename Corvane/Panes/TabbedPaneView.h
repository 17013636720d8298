#pragma once

// One side of the main window: a strip of the side's tabs above the view of its current tab. Each cell shows
// the tab's lock mark, its title and (with two tabs or more) a close button; the "+" button opens a new tab;
// a cell's menu renames, moves, closes and locks; cells are dragged to reorder the tabs.
//
// A strip of our own rather than QTabBar: a drag carries the pane's identifier as upper-case UUID text
// (text/plain), and a drop is accepted only when that text names a tab of this strip, so text from
// elsewhere and tabs of the other side's strip are refused. The decisions are TabStripRules.
//
// The view below the strip comes from the factory its owner passes, built afresh whenever another tab
// becomes current, so no transient state of one tab's view passes to another. GUI thread only.

#include "Corvane/Pane/PaneTabsModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace corvane {

class TabbedPaneView : public QWidget {
    Q_OBJECT
public:
    // Makes the view of one pane; the tabbed view owns what it returns.
    using PaneViewFactory = std::function<QWidget *(PaneModel &pane, bool isFocused)>;

    TabbedPaneView(PaneTabsModel &tabs, PaneViewFactory paneView, QWidget *parent = nullptr);

    // Whether this side has the focus; handed to each new pane view, and to the shown one through its
    // `isFocused` property (a view without one ignores it).
    void setFocused(bool focused);

    // The menu of the tab at `index`, as a secondary click opens it; owned by the view.
    QMenu *tabMenu(std::int64_t index);
    // Opens the window-modal rename alert for the tab at `index`, its field holding the custom title or
    // else the tab's title. Returns the alert, which stays open until answered.
    QDialog *rename(std::int64_t index);
    // The strip's cell of the tab at `index` (for drops and screenshots), or nullptr.
    QWidget *cell(std::int64_t index) const;
    QWidget *paneView() const { return paneView_; }

private:
    friend class TabCell;

    void rebuildStrip();
    void showCurrentPane();
    void watchPanes();

    PaneTabsModel &tabs_;
    PaneViewFactory makePaneView_;
    bool focused_ = false;
    QHBoxLayout *strip_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QWidget *paneView_ = nullptr;
    std::optional<Uuid> shownPane_;
    std::vector<QWidget *> cells_;
    QPointer<PaneModel> renaming_;
    QString renameDraft_;
    std::vector<QMetaObject::Connection> paneConnections_;
};

} // namespace corvane
