/*
 * Fills in the icon theme settings that Qt starts with, then answers lists of icon names from that
 * theme. An answer comes from a cache keyed by the whole list, or from a theme look-up whose
 * result is then stored. When the list also yields emblems, the icon is wrapped in an engine that
 * paints the base and then its marks. The settings must be in place before the first look-up,
 * since stored answers are not revised.
 */
#include "Corvane/Widgets/IconTheme.h"

#include <QCoreApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>

namespace corvane::IconTheme {

namespace {
const QString adwaita = QStringLiteral("Adwaita");
} // namespace

void install()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataFolders = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString &folder : dataFolders) {
        // Folders already listed are skipped, so a second call adds none twice.
        if (!paths.contains(folder))
            paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    // A theme the desktop has named is kept; hicolor counts as none.
    if (current.isEmpty() || current == QStringLiteral("hicolor"))
        QIcon::setThemeName(adwaita);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
        QIcon::setFallbackThemeName(adwaita);
}

namespace {

bool isEmblem(const QString &name)
{
    return name.startsWith(QStringLiteral("emblem-"));
}

// An icon with marks drawn on its lower right quarter, at every size asked for.
class EmblemEngine : public QIconEngine {
public:
    EmblemEngine(QIcon base, QList<QIcon> emblems) : base_(std::move(base)), emblems_(std::move(emblems)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        base_.paint(painter, rect, Qt::AlignCenter, mode, state);
        const int side = std::max(8, rect.width() / 2);
        // QRect::right() is left plus width minus 1, hence the added 1. In a 32 by 32 rectangle at
        // the origin the side is 16, the first mark starts at (16, 16) and the second at (0, 16).
        QRect mark(rect.right() + 1 - side, rect.bottom() + 1 - side, side, side);
        for (const QIcon &emblem : emblems_) {
            emblem.paint(painter, mark, Qt::AlignCenter, mode, state);
            mark.translate(-side, 0);
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap made(size);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return made;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new EmblemEngine(base_, emblems_); }
    QString key() const override { return QStringLiteral("corvane-emblems"); }
    // Named as the icon under the marks.
    QString iconName() override { return base_.name(); }

private:
    QIcon base_;
    QList<QIcon> emblems_;
};

QIcon lookUp(const QStringList &names)
{
    QIcon found;
    QList<QIcon> emblems;
    for (const QString &name : names) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        // The first name held becomes the icon, even an emblem; later names count only as emblems.
        if (found.isNull())
            found = QIcon::fromTheme(name);
        else if (isEmblem(name))
            emblems.append(QIcon::fromTheme(name));
    }
    if (found.isNull() || emblems.isEmpty())
        return found;
    return QIcon(new EmblemEngine(found, emblems));
}

} // namespace

QIcon firstOf(const QStringList &names)
{
    // GUI thread only, like the theme itself; the theme is set once at start, so answers stay true. The
    // icons go with the application object that made them.
    static QHash<QStringList, QIcon> known;
    if (const auto found = known.constFind(names); found != known.constEnd())
        return *found;
    // Each look-up is stored, a null one too, so the map is empty only before the first, and the
    // routine is registered once per application.
    if (known.isEmpty())
        qAddPostRoutine([] { known.clear(); });
    QIcon icon = lookUp(names);
    known.insert(names, icon);
    return icon;
}

} // namespace corvane::IconTheme
