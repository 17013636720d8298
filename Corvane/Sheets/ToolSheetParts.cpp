/*
 * Builds the pieces a tool sheet fills: a two-page results stack, a status line with a spinner, a
 * list that can be copied from, and a warning row. The stack and the status line keep no state
 * flags; what they show lives in the current page and in the hidden state of their child widgets,
 * and the getters read it back from there. The two free functions that build widgets return them
 * without a parent, so the caller has to place them in a layout or under a parent.
 */
#include "Corvane/Sheets/ToolSheetParts.h"

#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

// The placeholder page is added first, and a stacked widget makes its first page the current one,
// so the area opens on the placeholder. Indicator and text sit between two equal stretches; a
// hidden widget takes no room in the layout, so whichever of them is shown stays centred.
ResultsArea::ResultsArea(QWidget *content, const QString &placeholder, QWidget *parent)
    : QStackedWidget(parent), content_(content)
{
    placeholderPage_ = new QWidget;
    auto *centred = new QVBoxLayout(placeholderPage_);
    centred->addStretch(1);
    indicator_ = new BusyIndicator;
    indicator_->hide();
    centred->addWidget(indicator_, 0, Qt::AlignHCenter);
    placeholder_ =
        PromptParts::label(placeholder, PromptParts::TextStyle::body, PromptParts::Tone::secondary);
    placeholder_->setAlignment(Qt::AlignCenter);
    centred->addWidget(placeholder_);
    centred->addStretch(1);
    addWidget(placeholderPage_);
    addWidget(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ResultsArea::setPlaceholder(const QString &placeholder)
{
    placeholder_->setText(placeholder);
}

void ResultsArea::setPlaceholderShown(bool shown)
{
    setCurrentWidget(shown ? placeholderPage_ : content_);
}

bool ResultsArea::placeholderShown() const
{
    return currentWidget() == placeholderPage_;
}

// Changes what the placeholder page holds without bringing that page to the front;
// setPlaceholderShown does that, and the two can be called in either order.
void ResultsArea::setPlaceholderBusy(bool busy)
{
    indicator_->setVisible(busy);
    placeholder_->setVisible(!busy);
}

StatusGroup::StatusGroup(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    indicator_ = new BusyIndicator(this);
    indicator_->setFixedSize(indicatorSide, indicatorSide);
    row->addWidget(indicator_);
    // A long status loses its middle rather than widening the sheet; the whole text is its tool tip.
    label_ = new ElidedLabel(Qt::ElideMiddle, this);
    label_->setFont(PromptParts::font(PromptParts::TextStyle::caption));
    QPalette secondary = label_->palette();
    secondary.setColor(QPalette::WindowText, PromptParts::secondaryColor(secondary));
    label_->setPalette(secondary);
    // Ignored makes the layout disregard the label's own text width. With the stretch of 1 it gets
    // what is left beside the indicator: in a group 200 wide, 200 - 16 - 6 = 178.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hide();
}

// An empty string still counts as a status and shows the group; only nullopt hides it, and then
// `working` has no visible effect.
void StatusGroup::setStatus(const std::optional<QString> &status, bool working)
{
    setVisible(status.has_value());
    label_->setFullText(status.value_or(QString()));
    label_->setToolTip(status.value_or(QString()));
    indicator_->setVisible(working);
}

// Asks isHidden rather than isVisible, which is also false while the sheet around the group has
// not been shown yet.
QString StatusGroup::text() const
{
    return isHidden() ? QString() : label_->fullText();
}

bool StatusGroup::indicatorShown() const
{
    return !isHidden() && !indicator_->isHidden();
}

QListView *resultsList(QAbstractItemModel *model, QAbstractItemDelegate *delegate, int copyRole)
{
    auto *list = new QListView;
    list->setModel(model);
    // A view does not take ownership of its delegate, so the parent ties their lifetimes together.
    // The model gets no such parent here and stays with its owner.
    delegate->setParent(list);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    auto *copy = new QAction(QCoreApplication::translate("ResultsArea", "Copy"), list);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut answers only while this list has the focus, so it does not compete with Copy
    // elsewhere in the window.
    copy->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(copy);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(copy, &QAction::triggered, list, [list, copyRole] {
        QModelIndexList selected = list->selectionModel()->selectedRows();
        // The selection model does not promise row order: rows picked as 4, 1, 2 are copied as 1,
        // 2, 4.
        std::ranges::sort(selected, {}, &QModelIndex::row);
        QStringList texts;
        for (const QModelIndex &index : selected)
            texts << index.data(copyRole).toString();
        QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
    });
    return list;
}

QWidget *warningRow(const QString &text)
{
    auto *warning = new QWidget;
    auto *row = new QHBoxLayout(warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel *label = PromptParts::label(text, PromptParts::TextStyle::caption, PromptParts::Tone::secondary);
    // setWarningText finds the label by this name, so the two strings must stay the same.
    label->setObjectName(QStringLiteral("warningText"));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette orange = label->palette();
    orange.setColor(QPalette::WindowText, PromptParts::warningColor);
    label->setPalette(orange);
    auto *icon = new QLabel;
    // The icon is as tall as one line of the label's font, and the top alignment keeps it beside
    // the first line when the text wraps.
    const int side = label->fontMetrics().height();
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle")).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    warning->setAccessibleName(text);
    return warning;
}

// Updates the spoken name together with the visible text, since warningRow set both from the same
// string.
void setWarningText(QWidget *row, const QString &text)
{
    if (auto *label = row->findChild<QLabel *>(QStringLiteral("warningText")))
        label->setText(text);
    row->setAccessibleName(text);
}

} // namespace corvane
