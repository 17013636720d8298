/*
 * Draws a pane as a location line above either a list of names or a centred message, and redraws
 * all of it from the pane whenever a field it depends on changes. The status text is the switch
 * between the two: empty shows the list, anything else hides it.
 */
#include "Corvane/PaneListing.h"

#include "Corvane/PaneModel.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace corvane {

PaneListing::PaneListing(PaneModel &pane, QWidget *parent)
    : QWidget(parent), pane_(pane), location_(new QLabel), list_(new QListWidget), status_(new QLabel)
{
    // Otherwise the label would guess the format, and a path that looks like markup would be
    // rendered instead of shown as it is.
    location_->setTextFormat(Qt::PlainText);
    location_->setContentsMargins(8, 4, 8, 4);
    // A long path is cut at the side's edge rather than widening the side.
    location_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setForegroundRole(QPalette::PlaceholderText);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    // The three widgets were made without a parent; adding them to this layout gives them to this
    // widget, which deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(location_);
    layout->addWidget(list_, 1);
    layout->addWidget(status_, 1);
    connect(&pane_, &PaneModel::changed, this, [this](PaneModel::Field field) {
        switch (field) {
        case PaneModel::Field::location:
        case PaneModel::Field::content:
        case PaneModel::Field::showsHiddenFiles:
        case PaneModel::Field::filter:
        case PaneModel::Field::sortKey:
        case PaneModel::Field::sortAscending:
            refresh();
            break;
        default:
            break;
        }
    });
    // The signal reports later changes only, so the present state is drawn here.
    refresh();
}

QString PaneListing::status() const
{
    // isHidden rather than isVisible, which would also be false while a parent widget is not on
    // screen.
    return status_->isHidden() ? QString() : status_->text();
}

void PaneListing::refresh()
{
    location_->setText(QString::fromStdString(pane_.location()));
    const auto &content = pane_.content();
    QString status;
    switch (content.kind) {
    case PaneContent::Kind::loading:
        status = tr("Loading…");
        break;
    case PaneContent::Kind::empty:
        status = tr("This folder is empty.");
        break;
    case PaneContent::Kind::failed:
        status = QString::fromStdString(content.message);
        break;
    case PaneContent::Kind::entries:
        break;
    }
    // Cleared in every state, so no rows of the previous folder stay behind a message.
    list_->clear();
    if (status.isEmpty()) {
        const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
        const QIcon file = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        for (const auto &entry : pane_.visibleEntries().entries)
            list_->addItem(new QListWidgetItem(entry.kind == RemoteEntry::Kind::directory ? folder : file,
                                               QString::fromStdString(entry.name)));
    }
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    list_->setVisible(status.isEmpty());
}

} // namespace corvane
