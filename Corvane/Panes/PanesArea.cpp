/*
 * Keeps the two tab views and an optional quick-view pane in one splitter, where index 0 is the
 * left or upper place. Changes of sides, requests or settings lead to arrange(), which works out
 * everything again from the current state: which views show, in which places and in which
 * direction. An even split is only marked there with splitPending_. splitEvenly() carries it out
 * once the area is visible and has a size, so showing and resizing try it again.
 */
#include "Corvane/Panes/PanesArea.h"

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Shared/WindowRequests.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Every view of the split grows and shrinks by the same share, so two views split evenly stay even.
void giveEqualStretch(QWidget &view)
{
    QSizePolicy policy = view.sizePolicy();
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    view.setSizePolicy(policy);
}

} // namespace

// leftTabs_ is declared before rightTabs_, so it is built from paneView before the factory is
// moved into the second view.
PanesArea::PanesArea(PaneSides &sides, Preferences &preferences, WindowRequests &requests,
                     TabbedPaneView::PaneViewFactory paneView, QWidget *parent)
    : QWidget(parent), sides_(sides), preferences_(preferences), requests_(requests),
      splitter_(new QSplitter(Qt::Horizontal, this)), leftTabs_(new TabbedPaneView(sides.left(), paneView)),
      rightTabs_(new TabbedPaneView(sides.right(), std::move(paneView))), leftTabsShow_(&sides.left())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(leftTabs_);
    splitter_->addWidget(rightTabs_);
    giveEqualStretch(*leftTabs_);
    giveEqualStretch(*rightTabs_);
    leftTabs_->setFocused(sides_.focusedPaneIsLeft());
    rightTabs_->setFocused(!sides_.focusedPaneIsLeft());

    connect(&sides_, &PaneSides::changed, this, [this](PaneSides::Field field) {
        switch (field) {
        case PaneSides::Field::left:
        case PaneSides::Field::right:
            followSides();
            return;
        case PaneSides::Field::focusedPaneIsLeft:
            leftTabs_->setFocused(sides_.focusedPaneIsLeft());
            rightTabs_->setFocused(!sides_.focusedPaneIsLeft());
            // The focus decides which side quick view covers and which one stays alone, so the
            // places are worked out again.
            arrange();
            return;
        }
    });
    connect(&requests_, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        switch (field) {
        case WindowRequests::Field::quickViewActive:
        case WindowRequests::Field::showsOnlyFocusedPane:
            arrange();
            break;
        default:
            break;
        }
    });
    connect(&preferences_.browsing(), &BrowsingPreferences::panesAreStackedChanged, this,
            &PanesArea::arrange);
    // Installed on the application because a press goes to the widget under the mouse, often deep
    // inside a side, and not to this one.
    qApp->installEventFilter(this);
    arrange();
}

PanesArea::~PanesArea()
{
    qApp->removeEventFilter(this);
}

// Setting the current pane again must return early, or the delete below would destroy the pane
// being set.
void PanesArea::setQuickViewPane(QWidget *pane)
{
    if (quickView_ == pane)
        return;
    delete quickView_;
    quickView_ = pane;
    if (pane) {
        giveEqualStretch(*pane);
        // An explicitly hidden widget is not shown by a visible splitter on adding, so the pane
        // stays out of sight until arrange() decides.
        pane->hide();
        splitter_->addWidget(pane);
    }
    arrange();
}

QWidget *PanesArea::leftView() const
{
    // isHidden() rather than isVisible(), so the answer is also right before the window is shown.
    return splitter_->widget(0)->isHidden() ? nullptr : splitter_->widget(0);
}

QWidget *PanesArea::rightView() const
{
    for (int index = 1; index < splitter_->count(); ++index)
        if (!splitter_->widget(index)->isHidden())
            return splitter_->widget(index);
    return nullptr;
}

// Both side fields lead here. Comparing addresses lets the first call after a swap exchange the
// views and makes a second one do nothing, where it would otherwise swap them back.
void PanesArea::followSides()
{
    // The sides swapped their tabs: each view goes with its tabs to the other place, and the focused side
    // (the same side as before) takes the keyboard in its new view.
    if (leftTabsShow_ == &sides_.left())
        return;
    std::swap(leftTabs_, rightTabs_);
    leftTabsShow_ = &sides_.left();
    arrange();
    leftTabs_->setFocused(sides_.focusedPaneIsLeft());
    rightTabs_->setFocused(!sides_.focusedPaneIsLeft());
}

void PanesArea::arrange()
{
    const bool focusedIsLeft = sides_.focusedPaneIsLeft();
    const Qt::Orientation before = splitter_->orientation();
    if (requests_.showsOnlyFocusedPane())
        arrangement_ = Arrangement::focusedOnly;
    else if (preferences_.browsing().panesAreStacked())
        arrangement_ = Arrangement::stacked;
    else
        arrangement_ = Arrangement::sideBySide;

    QWidget *left = leftTabs_;
    QWidget *right = rightTabs_;
    // With the left side focused, quick view goes to the right place and the right tabs are hidden
    // below.
    if (quickView_ && requests_.quickViewActive() && arrangement_ != Arrangement::focusedOnly)
        (focusedIsLeft ? right : left) = quickView_;
    if (arrangement_ == Arrangement::focusedOnly)
        (focusedIsLeft ? right : left) = nullptr;

    // The shown views in their places: the left one first, the right one second, anything else after.
    int place = 0;
    // insertWidget moves a view the splitter already holds. A null view takes no place, so a right
    // side shown alone lands at index 0.
    for (QWidget *view : {left, right})
        if (view)
            splitter_->insertWidget(place++, view);
    for (QWidget *view :
         {static_cast<QWidget *>(leftTabs_), static_cast<QWidget *>(rightTabs_), quickView_.data()})
        if (view)
            view->setVisible(view == left || view == right);

    splitter_->setOrientation(arrangement_ == Arrangement::stacked ? Qt::Vertical : Qt::Horizontal);
    // The focused side alone counts as horizontal, so going from stacked to it and back also
    // restarts the split at the middle.
    if (splitter_->orientation() != before)
        splitPending_ = true;
    splitEvenly();
}

void PanesArea::splitEvenly()
{
    const int extent = splitter_->orientation() == Qt::Horizontal ? splitter_->width() : splitter_->height();
    if (!splitPending_ || !isVisible() || extent <= 0)
        return;
    // Cleared once done, so later resizes keep a split the user dragged.
    splitPending_ = false;
    QList<int> sizes(splitter_->count(), 0);
    sizes[0] = extent / 2;
    // The second view takes the odd pixel: 801 gives 400 and 401.
    if (sizes.size() > 1)
        sizes[1] = extent - extent / 2;
    splitter_->setSizes(sizes);
}

void PanesArea::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    splitEvenly();
}

void PanesArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    splitEvenly();
}

bool PanesArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // isAncestorOf is false for the widget itself, hence the separate comparison. Presses in
        // the quick-view pane match neither side and leave the focus alone.
        if (widget == leftTabs_ || leftTabs_->isAncestorOf(widget))
            sides_.setFocusedPaneIsLeft(true);
        else if (widget == rightTabs_ || rightTabs_->isAncestorOf(widget))
            sides_.setFocusedPaneIsLeft(false);
    }
    // The base filter returns false, so the press still reaches its widget.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
