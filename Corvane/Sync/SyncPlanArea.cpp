/*
 * Builds the three pages of a stacked widget once and afterwards only switches between them. The
 * constructor adds the pages in the order of the Page enum, because follow() hands those values
 * straight to setCurrentIndex(). follow() decides from the model's mode, working state and plan
 * sizes; it does not reset the row model, which has its own reload() for that.
 */
#include "Corvane/Sync/SyncPlanArea.h"

#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Sync/SyncRows.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace corvane {

SyncPlanArea::SyncPlanArea(SyncModel &model, QWidget *parent) : QStackedWidget(parent)
{
    auto *reading = new QWidget;
    auto *readingColumn = new QVBoxLayout(reading);
    readingColumn->addStretch(1);
    readingColumn->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
    QLabel *readingText = PromptParts::label(tr("Reading both folders…"), PromptParts::TextStyle::callout,
                                             PromptParts::Tone::secondary, PromptParts::Wrap::no);
    readingColumn->addWidget(readingText, 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    addWidget(reading);

    rows_ = new SyncRowsModel(model, this);
    list_ = new QListView;
    list_->setModel(rows_);
    // A view does not take ownership of its delegate, so the list is made its parent.
    delegate_ = new SyncRowDelegate(list_);
    list_->setItemDelegate(delegate_);
    // Holds because the delegate's sizeHint() gives every row the same height; the view may then
    // measure one row instead of all.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the edit key starts editing by itself; mouse presses on a choice go through the
    // delegate's editorEvent().
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setAccessibleName(tr("Plan"));
    addWidget(list_);

    planText_ = PromptParts::label({}, PromptParts::TextStyle::callout, PromptParts::Tone::secondary);
    planText_->setAlignment(Qt::AlignCenter);
    planText_->setContentsMargins(40, 0, 40, 0);
    addWidget(planText_);
}

void SyncPlanArea::follow(const SyncModel &model)
{
    const bool oneWay = model.mode() == SyncModel::Mode::oneWay;
    const std::size_t planSize = oneWay ? model.found().plan.size() : model.found().bothWaysPlan.size();
    // Tested before the results, so a plan left from an earlier scan stays hidden while the model
    // is working.
    if (model.isWorking()) {
        setCurrentIndex(readingPage);
        return;
    }
    // A finished scan with an empty plan falls through to the text page.
    if (model.found().scanned && planSize > 0) {
        setCurrentIndex(listPage);
        return;
    }
    setCurrentIndex(textPage);
    if (model.found().scanned)
        planText_->setText(tr("Nothing to compare here."));
    else if (oneWay)
        planText_->setText(tr("Scanning reads every folder underneath both sides. On a server that is a lot "
                              "of requests, so it is not done until you ask."));
    else
        planText_->setText(tr("Scanning reads every folder underneath both sides. The first time, nothing is "
                              "known about how they used to agree, so a file that differs on both sides is "
                              "a conflict for you to settle."));
}

} // namespace corvane
