/*
 * Paints a row's background through the widget's style and picks the text colour, so that a
 * subclass draws only its content on top.
 */
#include "Corvane/Widgets/PaddedRowDelegate.h"

#include <QApplication>
#include <QPainter>

namespace corvane {

void PaddedRowDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    // This fills in the text and icon from the index, so they are cleared after it.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
}

QColor PaddedRowDelegate::primaryColor(const QStyleOptionViewItem &option)
{
    return option.palette.color(isSelected(option) ? QPalette::HighlightedText : QPalette::Text);
}

} // namespace corvane
