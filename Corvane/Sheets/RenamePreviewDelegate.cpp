/*
 * Paints a preview row from the three text roles of RenamePreviewModel, not from its display text.
 * paint() lays the columns out from left to right, placing each one after the right edge of the
 * one before. It draws the problem, if there is one, before the names and the arrow. sizeHint()
 * looks at the font alone, so rows of one font come out equally high.
 */
#include "Corvane/Sheets/RenamePreviewDelegate.h"

#include "Corvane/Sheets/RenameSheet.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace corvane {
namespace {

constexpr int spacing = 8;
constexpr int sideMargin = 4;
constexpr int verticalPadding = 3;
// The share of the row kept for the problem column.
constexpr double problemShare = 0.4;

} // namespace

RenamePreviewDelegate::RenamePreviewDelegate(QObject *parent)
    : PaddedRowDelegate(QMargins(sideMargin, verticalPadding, sideMargin, verticalPadding), parent)
{}

QSize RenamePreviewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return paddedSize(option, QFontMetrics(option.font).height());
}

void RenamePreviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    paintBackground(painter, option, index);

    const QString oldName = index.data(RenamePreviewModel::OldNameRole).toString();
    const QString newName = index.data(RenamePreviewModel::NewNameRole).toString();
    const QString problem = index.data(RenamePreviewModel::ProblemRole).toString();
    const QRect line = contentRect(option);
    const QFontMetrics metrics(option.font);
    // The symbols are rendered for the device's pixel ratio so that they stay sharp on a dense
    // screen; a painter without a device counts as 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QColor secondary = PromptParts::secondaryColor(option.palette);
    painter->save();

    // The columns stand at the same places on every row: the names share what the problem column leaves,
    // and a row without a problem lets its new name run on to the end.
    const int arrowSide = metrics.height() - 2;
    const int problemWidth = static_cast<int>(line.width() * problemShare);
    const int nameWidth = std::max(0, (line.width() - problemWidth - arrowSide - 3 * spacing) / 2);
    const QRect oldRect(line.left(), line.top(), nameWidth, line.height());
    // QRect::right() is the last pixel inside the rectangle, so the next column starts at right()
    // + 1 plus the gap.
    const QRect arrowRect(oldRect.right() + 1 + spacing, line.center().y() - arrowSide / 2 + 1, arrowSide,
                          arrowSide);
    QRect newRect(arrowRect.right() + 1 + spacing, line.top(), nameWidth, line.height());
    if (problem.isEmpty()) {
        newRect.setRight(line.right());
    } else {
        const QFont caption = PromptParts::font(PromptParts::TextStyle::caption);
        const QFontMetrics captionMetrics(caption);
        const int side = captionMetrics.height();
        // With the numbers above, the problem starts 360 from the left edge of the line, which
        // leaves it the 240 set aside.
        const int left = newRect.right() + 1 + spacing;
        const int textWidth = std::max(0, line.right() + 1 - left - side - spacing / 2);
        painter->drawPixmap(QPoint(left, line.center().y() - side / 2 + 1),
                            SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle.fill"),
                                                QSize(side, side), ratio, PromptParts::warningColor));
        painter->setFont(caption);
        painter->setPen(PromptParts::warningColor);
        painter->drawText(QRect(left + side + spacing / 2, line.top(), textWidth, line.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(problem, Qt::ElideRight, textWidth));
        // The names below are elided by the metrics of option.font, so they must not be drawn in
        // the caption font.
        painter->setFont(option.font);
    }

    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(oldRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(oldName, Qt::ElideMiddle, nameWidth));
    QColor tertiary = secondary;
    tertiary.setAlphaF(tertiary.alphaF() * 0.6);
    painter->drawPixmap(arrowRect.topLeft(), SymbolIcons::tinted(QStringLiteral("arrow.right"),
                                                                 arrowRect.size(), ratio, tertiary));
    painter->setPen(newName == oldName ? secondary : option.palette.color(QPalette::Text));
    // The width comes from the rectangle and not from nameWidth, because a row without a problem
    // has widened it.
    painter->drawText(newRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(newName, Qt::ElideMiddle, newRect.width()));
    painter->restore();
}

} // namespace corvane
