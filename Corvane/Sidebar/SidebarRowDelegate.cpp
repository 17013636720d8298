/*
 * Draws the sidebar's section headers, server rows and empty line, and gives the tooltips of their
 * buttons. What a row is and holds comes from SidebarItems, asked afresh at each call, so the
 * delegate keeps no state of its own. serverParts lays out a server row and buttonRect places a
 * row's button; painting and the tooltip's hit test both go through them, so what is drawn and
 * what reacts stay in the same place. The heights in sizeHint are built from the same fonts and
 * paddings that the painting uses.
 */
#include "Corvane/Sidebar/SidebarRowDelegate.h"

#include "Corvane/Pane/PaneCellDelegate.h"
#include "Corvane/Sidebar/SidebarItems.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/EnvironmentBadge.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace corvane {

namespace {

using PromptParts::TextStyle;

constexpr int sideMargin = 10;
constexpr int rowPadding = 5;
constexpr int headerTopPadding = 10;
constexpr int headerBottomPadding = 3;
constexpr int titleSpacing = 1;
constexpr int detailSpacing = 4;
constexpr int smallSymbolSide = 13;

QFont headerFont()
{
    QFont font = PromptParts::font(TextStyle::subheadline);
    font.setBold(true);
    return font;
}

int viewWidth(const QStyleOptionViewItem &option)
{
    // The viewport's width keeps rows as wide as the visible list. The option's own rectangle is
    // used only when no item view comes with it.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

const SidebarItems *itemsOf(const QModelIndex &index)
{
    // Gives nullptr when the index belongs to another kind of model, a proxy for instance; the
    // callers must check for it.
    return qobject_cast<const SidebarItems *>(index.model());
}

qreal pixelRatio(const QPainter &painter)
{
    // Symbols are rendered at the device's pixel ratio to stay sharp on high-density screens; a
    // painter without a device counts as 1.
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Draws a symbol at small scale, centred in `area`.
void paintSmallSymbol(QPainter &painter, const QString &symbol, const QRect &area, const QColor &color)
{
    const QSize size(smallSymbolSide, smallSymbolSide);
    // Halves round down: in an area 21 wide from 0 the centre is 10, so the 13 wide symbol starts
    // at 10 - 6 = 4 and leaves 4 on each side.
    const QRect target(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
    painter.drawPixmap(target.topLeft(), SymbolIcons::tinted(symbol, size, pixelRatio(painter), color));
}

// The parts of a server row drawn in `rect`.
struct ServerParts {
    QRect lock;
    QRect text;
    // Empty unless the server's environment is production.
    QRect badge;
    // Holds the disconnect button or the spinner; empty when the row shows neither.
    QRect trailing;
};

// Lays the row out from both ends: the lock at the left, the trailing part and the badge at the
// right, and the text in what remains between them.
ServerParts serverParts(const QRect &rect, const ConnectionProfile &profile, bool showsTrailing)
{
    const QRect content = rect.adjusted(sideMargin, rowPadding, -sideMargin, -rowPadding);
    const int middle = content.center().y();
    ServerParts parts;
    parts.lock = QRect(content.left(), middle - SidebarRowDelegate::lockSide / 2,
                       SidebarRowDelegate::lockSide, SidebarRowDelegate::lockSide);
    // `right` is the first x past the free space, while QRect::right() is the last one inside. A
    // row 200 wide from 0 has content from 10 to 189, so this starts at 190.
    int right = content.right() + 1;
    if (showsTrailing) {
        parts.trailing =
            QRect(right - SidebarRowDelegate::buttonSide, middle - SidebarRowDelegate::buttonSide / 2,
                  SidebarRowDelegate::buttonSide, SidebarRowDelegate::buttonSide);
        // Each part placed at the right moves the edge for the next, so a badge sits at the far
        // right when there is no trailing part.
        right = parts.trailing.left() - SidebarRowDelegate::partSpacing;
    }
    if (profile.environment == ServerEnvironment::production) {
        const QSize size = EnvironmentBadge::sizeFor(profile.environment);
        parts.badge = QRect(QPoint(right - size.width(), middle - size.height() / 2), size);
        right = parts.badge.left() - SidebarRowDelegate::partSpacing;
    }
    const int textLeft = parts.lock.right() + 1 + SidebarRowDelegate::partSpacing;
    // In a very narrow sidebar the fixed parts can meet; the text's width then stops at zero
    // instead of turning negative.
    parts.text = QRect(textLeft, content.top(), std::max(0, right - textLeft), content.height());
    return parts;
}

} // namespace

SidebarRowDelegate::SidebarRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// An empty rectangle means the row has no button now. `rect` is the whole row's rectangle, in the
// coordinates the result is wanted in.
QRect SidebarRowDelegate::buttonRect(const SidebarItems &items, const QModelIndex &index, const QRect &rect)
{
    switch (items.kind(index)) {
    case SidebarItems::Kind::section: {
        // The last section stands for no group, so there is nothing to remove.
        if (!items.group(index))
            return {};
        const QRect area = rect.adjusted(sideMargin, headerTopPadding, -sideMargin, -headerBottomPadding);
        return QRect(area.right() + 1 - buttonSide, area.center().y() - buttonSide / 2 + 1, buttonSide,
                     buttonSide);
    }
    case SidebarItems::Kind::server: {
        const ConnectionProfile &profile = *items.profile(index);
        // The spinner takes the button's place while a connection is under way.
        if (!items.isConnected(profile) || items.isConnecting(profile))
            return {};
        // A button is known to be shown here, so space for it is asked for outright; paintServer
        // asks for the same when connected, and the two rectangles agree.
        return serverParts(rect, profile, true).trailing;
    }
    case SidebarItems::Kind::emptyLine:
        break;
    }
    return {};
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const SidebarItems *items = itemsOf(index);
    const int width = viewWidth(option);
    // An index of another model takes no height, and paint draws nothing for it.
    if (!items)
        return {width, 0};
    switch (items->kind(index)) {
    case SidebarItems::Kind::section:
        return {width, QFontMetrics(headerFont()).height() + headerTopPadding + headerBottomPadding};
    case SidebarItems::Kind::server:
        // The two lines of text, the 1 between them and the 5 above and below: 11 more than the
        // two font heights together.
        return {width, QFontMetrics(PromptParts::font(TextStyle::body)).height() + titleSpacing +
                           QFontMetrics(PromptParts::font(TextStyle::caption)).height() + 2 * rowPadding};
    case SidebarItems::Kind::emptyLine:
        return {width, QFontMetrics(PromptParts::font(TextStyle::body)).height() + 2 * rowPadding};
    }
    return {width, 0};
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const SidebarItems *items = itemsOf(index);
    if (!items)
        return;
    // The helpers change the font, the pen and the render hints; the restore at the end keeps
    // those from leaking into the next row.
    painter->save();
    // The row the keyboard is on, outlined as a pane's cursor is.
    if (option.state.testFlag(QStyle::State_HasFocus))
        paintEntryBackground(*painter, QRectF(option.rect).adjusted(2, 1, -2, -1), option.palette,
                             EntryBackground{.outlined = true});
    switch (items->kind(index)) {
    case SidebarItems::Kind::section:
        paintHeader(*painter, option, *items, index);
        break;
    case SidebarItems::Kind::server:
        paintServer(*painter, option, *items, index);
        break;
    case SidebarItems::Kind::emptyLine:
        painter->setFont(PromptParts::font(TextStyle::body));
        painter->setPen(PromptParts::secondaryColor(option.palette));
        painter->drawText(option.rect.adjusted(sideMargin, 0, -sideMargin, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        break;
    }
    painter->restore();
}

void SidebarRowDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option,
                                     const SidebarItems &items, const QModelIndex &index) const
{
    const QRect area = option.rect.adjusted(sideMargin, headerTopPadding, -sideMargin, -headerBottomPadding);
    const QRect button = buttonRect(items, index, option.rect);
    const QColor secondary = PromptParts::secondaryColor(option.palette);
    const QFont font = headerFont();
    // The title ends short of the button, or runs to the margin when the section has none.
    const int titleRight = button.isEmpty() ? area.right() : button.left() - partSpacing;
    const QRect titleArea(area.left(), area.top(), std::max(0, titleRight - area.left()), area.height());
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                   titleArea.width()));
    if (!button.isEmpty())
        paintSmallSymbol(painter, QStringLiteral("trash"), button, secondary);
}

void SidebarRowDelegate::paintServer(QPainter &painter, const QStyleOptionViewItem &option,
                                     const SidebarItems &items, const QModelIndex &index) const
{
    // Not null here, because paint calls this only for rows of kind server.
    const ConnectionProfile &profile = *items.profile(index);
    const bool connected = items.isConnected(profile);
    const bool connecting = items.isConnecting(profile);
    // The trailing space is kept while connecting as well as when connected, so the text does not
    // shift when the spinner gives way to the button.
    const ServerParts parts = serverParts(option.rect, profile, connected || connecting);
    const QPalette &palette = option.palette;
    const QColor secondary = PromptParts::secondaryColor(palette);

    if (option.state & QStyle::State_MouseOver)
        painter.fillRect(option.rect, palette.color(QPalette::Midlight));

    // Only plain FTP gets the open lock in the warning colour; the other protocols share the
    // closed one.
    const bool plain = profile.endpoint.transferProtocol == TransferProtocol::ftp;
    painter.drawPixmap(parts.lock.topLeft(),
                       SymbolIcons::tinted(plain ? QStringLiteral("lock.open") : QStringLiteral("lock"),
                                           parts.lock.size(), pixelRatio(painter),
                                           plain ? PromptParts::warningColor : secondary));

    // The title over the details, 1 apart, centred as a block.
    const QFont body = PromptParts::font(TextStyle::body);
    const QFont caption = PromptParts::font(TextStyle::caption);
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const int blockHeight = bodyMetrics.height() + titleSpacing + captionMetrics.height();
    // The 1 makes up for QRect::center rounding down at even heights: in an area 30 high from 5
    // the centre is 19, and a block of 30 starts at 19 - 15 + 1 = 5.
    int y = parts.text.center().y() - blockHeight / 2 + 1;
    const int width = parts.text.width();
    painter.setFont(body);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(QRect(parts.text.left(), y, width, bodyMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     bodyMetrics.elidedText(SidebarItems::title(profile), Qt::ElideRight, width));
    y += bodyMetrics.height() + titleSpacing;

    paintDetails(painter, palette, QRect(parts.text.left(), y, width, captionMetrics.height()), profile,
                 connected);

    if (!parts.badge.isEmpty())
        EnvironmentBadge::paint(painter, parts.badge, profile.environment, palette);
    // Connecting is tested first, as in buttonRect: a server that is both shows the spinner and
    // has no button. The spinner's step comes from the clock, so no animation state is kept here.
    if (connecting) {
        painter.setRenderHint(QPainter::Antialiasing);
        BusyIndicator::paintSpokes(painter, QRectF(parts.trailing), secondary,
                                   BusyIndicator::stepAt(QDateTime::currentMSecsSinceEpoch()));
    } else if (connected) {
        paintSmallSymbol(painter, QStringLiteral("eject"), parts.trailing, secondary);
    }
}

// Protocol, environment and, when connected, "Connected", in `line`.
void SidebarRowDelegate::paintDetails(QPainter &painter, const QPalette &palette, const QRect &line,
                                      const ConnectionProfile &profile, bool connected) const
{
    const QColor secondary = PromptParts::secondaryColor(palette);
    const QFont caption = PromptParts::font(TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    struct Piece {
        QString text;
        QColor color;
    };
    const QString dot = tr("·");
    // The positions matter: the shortening below addresses the protocol label as piece 0 and the
    // environment word as piece 2.
    std::vector<Piece> pieces{{SidebarItems::protocolLabel(profile.endpoint.transferProtocol), secondary},
                              {dot, secondary},
                              {SidebarItems::environmentWord(profile.environment), secondary}};
    if (connected) {
        pieces.push_back({dot, secondary});
        pieces.push_back({tr("Connected"), PromptParts::successColor});
    }
    // "Connected" stays whole: when the line is too long, the environment word gives way first, then the
    // protocol label.
    const auto lineWidth = [&] {
        // One gap between each two neighbours: five pieces have four gaps, 16 in all.
        int total = detailSpacing * static_cast<int>(pieces.size() - 1);
        for (const Piece &piece : pieces)
            total += captionMetrics.horizontalAdvance(piece.text);
        return total;
    };
    for (std::size_t shrinking : {std::size_t{2}, std::size_t{0}}) {
        // Measured again on each round, so the protocol label loses only what shortening the
        // environment word did not gain.
        const int excess = lineWidth() - line.width();
        if (excess <= 0)
            break;
        QString &text = pieces[shrinking].text;
        // With a line of 150 and pieces taking 170 the excess is 20, so a word 60 wide is cut to
        // fit 40. The limit does not go below zero when the excess is larger than the word.
        text = captionMetrics.elidedText(text, Qt::ElideRight,
                                         std::max(0, captionMetrics.horizontalAdvance(text) - excess));
    }
    painter.setFont(caption);
    int x = line.left();
    const int right = line.right() + 1;
    for (const Piece &piece : pieces) {
        // If shortening was not enough, pieces that would start past the line's end are left out,
        // and the one that reaches it is elided.
        if (x >= right)
            break;
        const QString shown = captionMetrics.elidedText(piece.text, Qt::ElideRight, right - x);
        painter.setPen(piece.color);
        painter.drawText(QRect(x, line.top(), right - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
        // Advances by the text as drawn, not as stored, so an elided piece leaves no hole after
        // it.
        x += captionMetrics.horizontalAdvance(shown) + detailSpacing;
    }
}

bool SidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const SidebarItems *items = itemsOf(index);
    // Other help events, and rows of another model, get the standard handling.
    if (!items || !event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Only the button has a tooltip. Elsewhere on the row, or when buttonRect is empty, one still
    // showing is hidden, and returning true marks the event as handled.
    if (!buttonRect(*items, index, option.rect).contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    // Only group sections and connected servers have a button, so a row that gets this far and is
    // not a section is a server to disconnect.
    const QString help = items->kind(index) == SidebarItems::Kind::section
                             ? tr("Remove this group. The servers in it are kept and become ungrouped.")
                             : tr("Disconnect. Transfers already queued keep running.");
    QToolTip::showText(event->globalPos(), help, view);
    return true;
}

} // namespace corvane
