/*
 * Paints the cells of the shortcut list and turns mouse events on them into signals, so that no
 * row needs a widget for its buttons. Painting and hit testing take their geometry from the same
 * two rectangle functions, which keeps them in step. A press notes its cell in pressed_, which the
 * paint functions read to show that button held down; the release clears it and emits a signal if
 * it lands on the same button. The view is asked for the widget of a key cell first, as a cell
 * with one neither paints nor presses its button.
 */
#include "Corvane/Keyboard/ShortcutRowDelegate.h"

#include "Corvane/Keyboard/ShortcutList.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// 30 in all: the button's 22, with 4 free above and 4 below it.
constexpr int rowHeight = ShortcutRowDelegate::keyButtonHeight + 8;
constexpr int groupTopPadding = 10;
constexpr int groupBottomPadding = 4;
constexpr int symbolSize = 16;

// The model's value is a position in the catalogue, used here as the index into allCases, so both
// must keep the same order. A group's row has no value and gives no command.
std::optional<AppCommand> commandOf(const QModelIndex &index)
{
    const QVariant value = index.data(ShortcutListModel::commandRole);
    if (!value.isValid())
        return std::nullopt;
    return allCases<AppCommand>()[static_cast<std::size_t>(value.toInt())];
}

} // namespace

// The view is the parent too, so the delegate is deleted with the view that view_ refers to.
ShortcutRowDelegate::ShortcutRowDelegate(QAbstractItemView &view) : QStyledItemDelegate(&view), view_(view) {}

QRect ShortcutRowDelegate::keyButtonRect(const QRect &cell)
{
    // QRect::right() is the last pixel inside, hence the + 1 for a button flush with the cell's
    // end. In a cell 158 by 30 at 0,0 the button starts at x = 157 + 1 - 150 = 8 and y = 14 - 11 +
    // 1 = 4.
    return {cell.right() + 1 - keyButtonWidth, cell.center().y() - keyButtonHeight / 2 + 1, keyButtonWidth,
            keyButtonHeight};
}

QRect ShortcutRowDelegate::unbindButtonRect(const QRect &cell)
{
    const int side = symbolSize + 4;
    // A square of 20, 2 wider than the symbol on each side, to make it easier to hit. In a cell of
    // 30 by 30 at 0,0 it starts at 14 - 10 + 1 = 5 and leaves 5 free all round.
    return {cell.center().x() - side / 2 + 1, cell.center().y() - side / 2 + 1, side, side};
}

void ShortcutRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // A group's row also has column numbers, so it must be told apart by its missing parent before
    // the columns are looked at.
    if (!index.parent().isValid()) {
        paintGroup(painter, option, index);
        return;
    }
    switch (index.column()) {
    case ShortcutListModel::keyColumn:
        paintKeyButton(painter, option, index);
        return;
    case ShortcutListModel::unbindColumn:
        paintUnbindButton(painter, option, index);
        return;
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
}

void ShortcutRowDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The painter goes on to other cells, so the heading's font and pen must not stay set on it.
    painter->save();
    QFont font = PromptParts::font(TextStyle::subheadline);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(PromptParts::secondaryColor(option.palette));
    const QRect area = option.rect.adjusted(4, groupTopPadding, -4, -groupBottomPadding);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom,
                      QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    painter->restore();
}

void ShortcutRowDelegate::paintKeyButton(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    if (view_.indexWidget(index))
        return;
    QStyleOptionButton button;
    button.initFrom(option.widget);
    button.rect = keyButtonRect(option.rect);
    button.text = index.data().toString();
    // Replaces the state that initFrom took from the view, so that the button does not look
    // focused or hovered because the whole list is.
    button.state = QStyle::State_Enabled | (pressed_ == index ? QStyle::State_Sunken : QStyle::State_Raised);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

void ShortcutRowDelegate::paintUnbindButton(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QRect area = unbindButtonRect(option.rect);
    QColor color = PromptParts::secondaryColor(option.palette);
    if (pressed_ == index)
        color = option.palette.color(QPalette::Text);
    // The symbol is made for the pixel ratio of the device painted on, so it stays sharp on scaled
    // screens.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol =
        SymbolIcons::tinted(QStringLiteral("xmark.circle"), QSize(symbolSize, symbolSize), ratio, color);
    const QRect target(area.center().x() - symbolSize / 2 + 1, area.center().y() - symbolSize / 2 + 1,
                       symbolSize, symbolSize);
    painter->drawPixmap(target, symbol);
}

QSize ShortcutRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.parent().isValid()) {
        // One line of the heading's font plus 10 above and 4 below, the same paddings that
        // paintGroup takes off again.
        return {option.rect.width(), QFontMetrics(PromptParts::font(TextStyle::subheadline)).height() +
                                         groupTopPadding + groupBottomPadding};
    }
    switch (index.column()) {
    case ShortcutListModel::keyColumn:
        return {keyColumnWidth, rowHeight};
    case ShortcutListModel::unbindColumn:
        return {unbindColumnWidth, rowHeight};
    default:
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
    }
}

bool ShortcutRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Qt sends a double click in place of the second press, so without it the second of two quick
    // clicks would have a release but no press.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const std::optional<AppCommand> command = commandOf(index);
    // Stays empty for a group's row, a title cell or a key cell showing the recorder. An empty
    // rectangle contains no point, so onButton also implies that there is a command.
    QRect button;
    if (command && index.column() == ShortcutListModel::keyColumn && !view_.indexWidget(index))
        button = keyButtonRect(option.rect);
    else if (command && index.column() == ShortcutListModel::unbindColumn)
        button = unbindButtonRect(option.rect);
    const bool onButton = mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint());

    // Kept aside because pressed_ changes next, while the old cell is still needed for its repaint
    // and for comparing with the release.
    const QPersistentModelIndex wasPressed = pressed_;
    if (press) {
        pressed_ = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    } else {
        pressed_ = QPersistentModelIndex();
    }
    if (wasPressed.isValid())
        view_.update(wasPressed);
    if (pressed_.isValid())
        view_.update(pressed_);
    // The signals come last, when pressed_ is already cleared: a receiver may put a widget into
    // this very cell or change the list.
    if (release && onButton && wasPressed == index) {
        if (index.column() == ShortcutListModel::keyColumn)
            emit keyButtonClicked(*command);
        else
            emit unbindClicked(*command);
    }
    // A release elsewhere still counts as handled when it ends a press that began on a button.
    return onButton || wasPressed.isValid();
}

} // namespace corvane
