#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace corvane {

// The system symbols that buttons, rows and rules name ("doc.text", "externaldrive", ...) drawn from the
// desktop's icon theme. One table maps each symbol name the windows use to a freedesktop icon name; a name
// outside the table is looked up as it stands only when it is a plain icon name (ASCII letters, digits,
// ".", "-" and "_"), never as a path; anything else, and any name the theme lacks, draws the generic icon.
// Symbol names come from settings that users edit and share, so they are never trusted further than that.
namespace SymbolIcons {

// What is drawn for a name that stands for nothing: a missing-picture sign.
inline constexpr const char *genericIconName = "image-missing";

// The freedesktop icon name for a symbol name (the table, else the plain name, else the generic name).
// Pure; any thread.
QString iconName(const QString &symbolName);

// The symbol names of the table.
QStringList knownSymbols();

// The theme's icon for a symbol name, the generic icon when the theme lacks it. GUI thread.
QIcon icon(const QString &symbolName);

// The symbol drawn in one colour at `size` (logical pixels) for a screen of the given pixel ratio, as the
// platform draws its symbols in a tint. GUI thread.
QPixmap tinted(const QString &symbolName, QSize size, qreal devicePixelRatio, const QColor &color);

// The symbol as an icon for buttons, drawn in one colour (the palette's button text, usually) at the
// small sizes buttons use. GUI thread.
QIcon tintedIcon(const QString &symbolName, const QColor &color, qreal devicePixelRatio);

} // namespace SymbolIcons

} // namespace corvane
