/*
 * Holds the two tab rows and works out the focused and the other pane anew on each call, from one
 * flag and each row's current tab. No pane is remembered, so a returned reference is the right
 * answer only until a tab change, a swap or a focus change.
 */
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneTabsModel.h"

#include <utility>

namespace corvane {

PaneSides::PaneSides(std::unique_ptr<PaneTabsModel> left, std::unique_ptr<PaneTabsModel> right,
                     QObject *parent)
    : QObject(parent), left_(std::move(left)), right_(std::move(right))
{}

PaneSides::~PaneSides() = default;

void PaneSides::swap()
{
    // Both rows are exchanged before either signal. The flag stays, so focusedPane() answers from
    // the other row afterwards although no focusedPaneIsLeft signal is sent.
    std::swap(left_, right_);
    emit changed(Field::left);
    emit changed(Field::right);
}

void PaneSides::setFocusedPaneIsLeft(bool left)
{
    if (left == focusedPaneIsLeft_)
        return;
    focusedPaneIsLeft_ = left;
    emit changed(Field::focusedPaneIsLeft);
}

PaneTabsModel &PaneSides::focusedTabs() const
{
    return focusedPaneIsLeft_ ? *left_ : *right_;
}

PaneModel &PaneSides::focusedPane() const
{
    return focusedTabs().currentTab();
}

PaneModel &PaneSides::otherPane() const
{
    return (focusedPaneIsLeft_ ? *right_ : *left_).currentTab();
}

PaneModel &PaneSides::paneOpposite(const PaneModel &pane) const
{
    return &pane == &left_->currentTab() ? right_->currentTab() : left_->currentTab();
}

void PaneSides::focus(const PaneModel &pane)
{
    setFocusedPaneIsLeft(&pane == &left_->currentTab());
}

bool commandLineIsAvailable(const PaneSides &sides)
{
    const PaneModel &pane = sides.focusedPane();
    return isOnLocalDisk(pane) && !pane.flat().title();
}

} // namespace corvane
