/*
 * Turns a symbol name into something a widget can paint, in steps that build on one another.
 * iconName finds the theme's name through a fixed table or a character check, icon hands that name
 * to the theme with the generic one behind it, tinted paints the icon into a pixmap and recolours
 * it, and tintedIcon gathers such pixmaps into one icon. The table is the only state kept between
 * calls.
 */
#include "Corvane/Widgets/SymbolIcons.h"

#include "Corvane/Widgets/IconTheme.h"

#include <QHash>
#include <QPainter>

namespace corvane::SymbolIcons {

namespace {

// Every system symbol named by a window, a suggested rule or a suggested button, with the icon of the
// freedesktop naming scheme (symbolic variants, which draw in one colour as the system symbols do).
const QHash<QString, QString> &table()
{
    // Built once, at the first call, and only read from then on, which is what lets iconName run
    // on any thread. Keys match exactly, case included. Several symbols may share an icon:
    // "checkmark.circle" and "checkmark.circle.fill" both give "emblem-ok-symbolic".
    static const QHash<QString, QString> names{
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"arrow.down.circle", "go-down-symbolic"},
        {"arrow.down.circle.fill", "go-down-symbolic"},
        {"arrow.left", "go-previous-symbolic"},
        {"arrow.left.and.right", "object-flip-horizontal-symbolic"},
        {"arrow.left.arrow.right", "object-flip-horizontal-symbolic"},
        {"arrow.left.circle", "go-previous-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.right.circle", "go-next-symbolic"},
        {"arrow.right.doc.on.clipboard", "document-send-symbolic"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
        {"arrow.up.arrow.down", "network-transmit-receive-symbolic"},
        {"arrow.up.circle", "go-up-symbolic"},
        {"arrow.up.doc", "document-send-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"chevron.backward", "go-previous-symbolic"},
        {"chevron.compact.right", "pan-end-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.left.forwardslash.chevron.right", "applications-engineering-symbolic"},
        {"chevron.right", "pan-end-symbolic"},
        {"chevron.up", "pan-up-symbolic"},
        {"clock", "document-open-recent-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"doc.zipper", "package-x-generic-symbolic"},
        {"eject", "media-eject-symbolic"},
        {"ellipsis.circle", "view-more-symbolic"},
        {"equal.circle", "emblem-default-symbolic"},
        {"exclamationmark.circle", "emblem-important-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"externaldrive", "drive-removable-media-symbolic"},
        {"eye", "view-reveal-symbolic"},
        {"eye.slash", "view-conceal-symbolic"},
        {"film", "video-x-generic-symbolic"},
        {"folder", "folder-symbolic"},
        {"folder.badge.plus", "folder-new-symbolic"},
        {"hand.raised", "preferences-system-privacy-symbolic"},
        {"info.circle.fill", "dialog-information-symbolic"},
        {"internaldrive", "drive-harddisk-symbolic"},
        {"key", "dialog-password-symbolic"},
        {"keyboard", "input-keyboard-symbolic"},
        {"line.3.horizontal.decrease.circle", "edit-find-symbolic"},
        {"list.bullet.indent", "view-list-bullet-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"lock.open", "changes-allow-symbolic"},
        {"magnifyingglass", "edit-find-symbolic"},
        {"minus.circle", "list-remove-symbolic"},
        {"network", "network-workgroup-symbolic"},
        {"paintpalette", "color-select-symbolic"},
        {"pause.circle", "media-playback-pause-symbolic"},
        {"pause.fill", "media-playback-pause-symbolic"},
        {"pencil.circle", "document-edit-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"plus", "list-add-symbolic"},
        {"plus.circle", "list-add-symbolic"},
        {"questionmark.circle", "dialog-question-symbolic"},
        {"server.rack", "network-server-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"sparkles", "starred-symbolic"},
        {"square.grid.2x2", "view-app-grid-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"stethoscope", "preferences-system-details-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"text.alignleft", "format-justify-left-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle", "process-stop-symbolic"},
        {"xmark.circle.fill", "process-stop-symbolic"},
    };
    return names;
}

// Compares UTF-16 units with ASCII ranges instead of asking for Unicode letters, so an accented
// letter or half of a surrogate pair is refused just as a slash or a space is. "edit-copy" passes;
// "icons/edit" fails at the slash.
bool isPlainIconName(const QString &name)
{
    // The loop below would accept an empty name, having no character to refuse.
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '.' || u == '-' || u == '_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

// The table goes first, so a symbol that is also a plain name still gets its mapped icon: "folder"
// gives "folder-symbolic". "edit-copy" is not in the table and comes back unchanged, while "my
// icon" has a space and gives "image-missing".
QString iconName(const QString &symbolName)
{
    if (const auto found = table().constFind(symbolName); found != table().constEnd())
        return found.value();
    return isPlainIconName(symbolName) ? symbolName : QString::fromLatin1(genericIconName);
}

QStringList knownSymbols()
{
    // The order is that of the hash, so callers must not rely on it.
    return table().keys();
}

QIcon icon(const QString &symbolName)
{
    // When iconName has already fallen back, both entries are the same generic name.
    return IconTheme::firstOf({iconName(symbolName), QString::fromLatin1(genericIconName)});
}

QPixmap tinted(const QString &symbolName, QSize size, qreal devicePixelRatio, const QColor &color)
{
    // Sized in device pixels: 16 by 16 at a ratio of 1.5 gives 24 by 24. Once the ratio is set,
    // the painter works in logical pixels, so the rectangles below use the plain size.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined contents, and the tinting below needs zero alpha wherever
    // the icon paints nothing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon(symbolName).paint(&painter, QRect(QPoint(0, 0), size));
    // SourceIn keeps the alpha already painted and replaces the colour, so the fill shows only in
    // the icon's shape. In the default mode it would cover the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), color);
    return pixmap;
}

QIcon tintedIcon(const QString &symbolName, const QColor &color, qreal devicePixelRatio)
{
    // Colour and pixel ratio are fixed in the pixmaps, so the icon has to be made again when
    // either changes. At a ratio of 2 the sides come to 32, 48 and 64 device pixels.
    QIcon result;
    for (int side : {16, 24, 32})
        result.addPixmap(tinted(symbolName, QSize(side, side), devicePixelRatio, color));
    return result;
}

} // namespace corvane::SymbolIcons
