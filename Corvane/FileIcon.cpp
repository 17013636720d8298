/*
 * Paints a theme icon for a file or a volume: a placeholder at first, then a better one once a
 * pool thread has looked at the path. A new path on a visible view, or a show event, starts a
 * fetch; only icon names come back, and take() turns them into an icon on the GUI thread.
 * generation_ ties the steps together: it rises when a fetch starts, the path is cleared or the
 * view is hidden, and an answer with an older number is dropped. Name lists run from the specific
 * to the general for IconTheme::firstOf() to choose from.
 */
#include "Corvane/FileIcon.h"

#include "Corvane/IconTheme.h"
#include "TransferCore/Execution/FileNameParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QStorageInfo>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

const QString folderIconName = QStringLiteral("folder");

QStringList iconNames(const QMimeType &type)
{
    return {type.iconName(), type.genericIconName()};
}

QStringList genericDataNames()
{
    return iconNames(QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")));
}

// Pipes, sockets and devices are named by their kind and never opened.
QStringList specialFileNames(mode_t mode)
{
    // The caller has ruled out folders and regular files, so what passes the three tests is taken
    // as a block device.
    const char *type = S_ISFIFO(mode)   ? "inode/fifo"
                       : S_ISSOCK(mode) ? "inode/socket"
                       : S_ISCHR(mode)  ? "inode/chardevice"
                                        : "inode/blockdevice";
    return iconNames(QMimeDatabase().mimeTypeForName(QString::fromLatin1(type))) + genericDataNames();
}

// A read-only, non-blocking open, then a look at what was opened (not at the path again), so a pipe put in
// place of a file in between is still never read.
std::optional<QStringList> judgeByContent(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    // lstat does not follow links, so a link to nothing still counts as an entry and goes on to
    // the answer by extension.
    if (lstat(native.constData(), &entry) != 0)
        return std::nullopt;
    // O_NONBLOCK keeps a pipe without a writer from blocking the open, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of started
    // programs.
    const int descriptor = open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Unreadable, or a link to nothing: what can be told without reading it.
        struct stat target {};
        if (stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            return QStringList{folderIconName};
        return iconNames(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension)) +
               genericDataNames();
    }
    QFile file;
    // AutoCloseHandle makes the QFile own the descriptor, which is why no return below closes it
    // by hand.
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat opened {};
    if (fstat(descriptor, &opened) != 0)
        return genericDataNames();
    if (S_ISDIR(opened.st_mode))
        return QStringList{folderIconName};
    if (!S_ISREG(opened.st_mode))
        return specialFileNames(opened.st_mode);
    return iconNames(QMimeDatabase().mimeTypeForFileNameAndData(path, &file)) + genericDataNames();
}

// The icon views are decoration: assistive technology is told they are not there.
class HiddenIconAccessible : public QAccessibleWidget {
public:
    explicit HiddenIconAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// Accessibility factories are asked about objects of any class; null passes the object on to the
// next factory. The cast also matches subclasses, so file and volume icons are both covered.
QAccessibleInterface *hiddenIconFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<FetchedIconView *>(object))
        return new HiddenIconAccessible(view);
    return nullptr;
}

// Centres the icon in the largest square the frame holds. In a 40 x 24 frame at ratio 2 the target
// is 24 x 24; a pixmap of 32 x 32 pixels at ratio 2 counts as 16 x 16, so it is scaled to 48 x 48
// pixels and drawn 8 units from the left edge and 0 from the top.
void drawScaledToFit(QPainter &painter, const QIcon &icon, const QRect &frame, qreal pixelRatio)
{
    const int side = std::min(frame.width(), frame.height());
    if (side <= 0 || icon.isNull())
        return;
    const QSize target(side, side);
    QPixmap pixmap = icon.pixmap(target, pixelRatio);
    if (pixmap.isNull())
        return;
    // QIcon may return a smaller pixmap than asked for, as it does not enlarge bitmaps; sizes are
    // compared in logical units, not pixels.
    const QSize logical = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    if (logical != target) {
        pixmap = pixmap.scaled(target * pixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(pixelRatio);
    }
    // Keeping the aspect ratio can leave one side shorter than the square, so the centring uses
    // the size really drawn.
    const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF origin(frame.x() + (frame.width() - drawn.width()) / 2,
                         frame.y() + (frame.height() - drawn.height()) / 2);
    painter.drawPixmap(origin, pixmap);
}

} // namespace

// FetchedIconView

FetchedIconView::FetchedIconView(Fetch fetch, QWidget *parent) : QWidget(parent), fetch_(fetch)
{
    // Qt drops its factories with the application object, and installs one function only once.
    QAccessible::installFactory(hiddenIconFactory);
    setFocusPolicy(Qt::NoFocus);
}

QIcon FetchedIconView::shownIcon() const
{
    // Empty before the first answer, after the path is cleared, and when an answer brought no
    // usable icon.
    return fetched_ ? *fetched_ : placeholderIcon();
}

// A new path keeps the old icon on screen until its own answer arrives; clearing the path drops
// the icon at once and outdates any running fetch. While the view is hidden the path is only
// stored, and showEvent() fetches it.
void FetchedIconView::setFetchPath(std::optional<QString> path)
{
    if (path == path_)
        return;
    path_ = std::move(path);
    if (!path_) {
        ++generation_;
        fetched_.reset();
        update();
        return;
    }
    if (isVisible())
        startFetch();
}

void FetchedIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawScaledToFit(painter, shownIcon(), rect(), devicePixelRatioF());
}

void FetchedIconView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startFetch();
}

void FetchedIconView::hideEvent(QHideEvent *event)
{
    // The pool job still runs to its end, but its answer no longer matches; the next show fetches
    // again.
    ++generation_;
    QWidget::hideEvent(event);
}

void FetchedIconView::startFetch()
{
    const quint64 generation = ++generation_;
    if (!path_)
        return;
    // The view is reached again only on the GUI thread, through the guard, which the pool thread carries
    // without looking at it.
    QPointer<FetchedIconView> guard(this);
    // The job works on copies and touches no member, so the view may be deleted meanwhile. The
    // answer is posted to the application object, which does not depend on the view's life.
    QThreadPool::globalInstance()->start([guard, generation, fetch = fetch_, path = *path_]() mutable {
        std::optional<QStringList> names = fetch(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), generation, names = std::move(names)] {
                if (guard)
                    guard->take(generation, names);
            },
            Qt::QueuedConnection);
    });
}

void FetchedIconView::take(quint64 generation, const std::optional<QStringList> &names)
{
    // If fetch 4 is overtaken by fetch 5, the answer tagged 4 ends here even when it arrives last,
    // and fetchEnded is not emitted for it.
    if (generation != generation_)
        return;
    // Cleared first, so that an answer without names, or with none the theme has, falls back to
    // the placeholder instead of keeping the former icon.
    fetched_.reset();
    if (names) {
        if (QIcon icon = IconTheme::firstOf(*names); !icon.isNull())
            fetched_ = icon;
    }
    update();
    emit fetchEnded();
}

// FileIcon

FileIcon::FileIcon(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath, QWidget *parent)
    : FetchedIconView(&FileIcon::localIconNames, parent), kind_(kind), name_(std::move(name))
{
    // The widget is not visible during construction, so this only stores the path; the first show
    // starts the fetch.
    setFetchPath(std::move(localPath));
}

void FileIcon::setEntry(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath)
{
    kind_ = kind;
    name_ = std::move(name);
    setFetchPath(std::move(localPath));
    // An unchanged path makes setFetchPath() return early, yet a new kind or name can change the
    // placeholder, so the repaint is requested here.
    update();
}

// Goes by kind and name alone and reads no file. A symlink is judged by its extension like a file:
// report.pdf is looked up as file.pdf.
QStringList FileIcon::placeholderNames(RemoteEntry::Kind kind, const QString &name)
{
    switch (kind) {
    case RemoteEntry::Kind::directory:
        return {folderIconName};
    case RemoteEntry::Kind::other:
        return genericDataNames();
    case RemoteEntry::Kind::file:
    case RemoteEntry::Kind::symlink:
        break;
    }
    const std::string extension = FileNameParts::split(name.toStdString()).extension;
    if (extension.empty())
        return genericDataNames();
    // Only the extension counts, so the rest of the name is replaced by a neutral stem.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(
        QStringLiteral("file.") + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
    // The default type is application/octet-stream itself, so its names are returned once rather
    // than twice.
    if (type.isDefault())
        return genericDataNames();
    return iconNames(type) + genericDataNames();
}

QIcon FileIcon::placeholder(RemoteEntry::Kind kind, const QString &name)
{
    return IconTheme::firstOf(placeholderNames(kind, name));
}

std::optional<QStringList> FileIcon::localIconNames(const QString &path)
{
    return judgeByContent(path);
}

// VolumeIcon

VolumeIcon::VolumeIcon(QString path, QWidget *parent) : FetchedIconView(&VolumeIcon::volumeIconNames, parent)
{
    setFetchPath(std::move(path));
}

void VolumeIcon::setPath(QString path)
{
    setFetchPath(std::move(path));
}

QIcon VolumeIcon::placeholderIcon() const
{
    return IconTheme::firstOf({QString::fromLatin1(placeholderName)});
}

// The file system type is tested before the mount point, so an optical disc mounted under /media/
// gets the optical icon. Each special name is followed by the plain disk name as a fallback.
std::optional<QStringList> VolumeIcon::volumeIconNames(const QString &path)
{
    struct stat entry {};
    if (stat(QFile::encodeName(path).constData(), &entry) != 0)
        return std::nullopt;
    const QString disk = QString::fromLatin1(placeholderName);
    const QStorageInfo volume(path);
    if (!volume.isValid())
        return QStringList{disk};
    const QByteArray type = volume.fileSystemType();
    if (type == "iso9660" || type == "udf")
        return QStringList{QStringLiteral("media-optical"), disk};
    static const QList<QByteArray> networkTypes{"nfs",   "nfs4",      "cifs",       "smb3",
                                                "smbfs", "9p",        "fuse.sshfs", "afs",
                                                "ceph",  "glusterfs", "davfs",      "fuse.davfs2"};
    if (networkTypes.contains(type))
        return QStringList{QStringLiteral("folder-remote"), disk};
    const QString root = volume.rootPath();
    // The closing slash limits the match to mounts below these folders: /media/usb matches,
    // /mediastore does not.
    if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/")))
        return QStringList{QStringLiteral("drive-removable-media"), disk};
    return QStringList{disk};
}

} // namespace corvane
