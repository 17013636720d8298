#pragma once

// The base of the delegates that draw a list's rows themselves: the style's item background (selection,
// hover) under content laid out inside the row's own padding, and a row as high as its content plus that
// padding. A delegate names its padding once, draws into contentRect and measures with paddedSize, so that
// its paint and its size hint cannot disagree about the padding.
//
// GUI thread only.

#include <QMargins>
#include <QStyledItemDelegate>

namespace corvane {

class PaddedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `padding`: between the row's edges and its content.
    explicit PaddedRowDelegate(QMargins padding, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), padding_(padding)
    {}

    const QMargins &padding() const { return padding_; }

protected:
    // The row inside its padding.
    QRect contentRect(const QStyleOptionViewItem &option) const
    {
        return option.rect.marginsRemoved(padding_);
    }
    // A row as wide as the view gives, `contentHeight` high inside its padding.
    QSize paddedSize(const QStyleOptionViewItem &option, int contentHeight) const
    {
        return {option.rect.width(), contentHeight + padding_.top() + padding_.bottom()};
    }
    // The style's item background of the row (its selection, hover and focus), without its text or icon.
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const;
    // The row's main text colour: the highlighted text's on a selected row.
    static QColor primaryColor(const QStyleOptionViewItem &option);
    static bool isSelected(const QStyleOptionViewItem &option)
    {
        return option.state & QStyle::State_Selected;
    }

private:
    QMargins padding_;
};

} // namespace corvane
