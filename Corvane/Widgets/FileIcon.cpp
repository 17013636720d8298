#include "Corvane/Widgets/FileIcon.h"

#include "Corvane/Threads/ThreadHandOver.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/SerialQueue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
    const char *type = S_ISFIFO(mode)   ? "inode/fifo"
                       : S_ISSOCK(mode) ? "inode/socket"
                       : S_ISCHR(mode)  ? "inode/chardevice"
                                        : "inode/blockdevice";
    return iconNames(QMimeDatabase().mimeTypeForName(QString::fromLatin1(type))) + genericDataNames();
}

const QString linkEmblem = QStringLiteral("emblem-symbolic-link");
const QString unreadableEmblem = QStringLiteral("emblem-unreadable");

// The folders the desktop gives icons of their own: the home folder and the XDG user folders, read again
// whenever user-dirs.dirs changed.
QString specialFolderIcon(const QString &path)
{
    // Never destroyed: the icon loop may still look up while the process's statics go at its end.
    struct Cache {
        std::mutex mutex;
        QHash<QString, QString> icons;
        QString readFor;
    };
    static Cache &cache = *new Cache;
    auto &[mutex, icons, readFor] = cache;
    const QByteArray dirsFile =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/user-dirs.dirs"));
    struct stat dirs {};
    const qint64 changed = stat(dirsFile.constData(), &dirs) == 0
                               ? qint64(dirs.st_mtim.tv_sec) * 1000000000 + dirs.st_mtim.tv_nsec
                               : 0;
    const QString home = QDir::homePath();
    // Read again when the file, or the home folder it names folders in, changed.
    const QString stamp =
        QFile::decodeName(dirsFile) + QLatin1Char('\n') + home + QLatin1Char('\n') + QString::number(changed);
    const std::lock_guard lock(mutex);
    if (stamp != readFor) {
        readFor = stamp;
        icons.clear();
        static const std::pair<QStandardPaths::StandardLocation, const char *> folders[] = {
            {QStandardPaths::DesktopLocation, "user-desktop"},
            {QStandardPaths::DocumentsLocation, "folder-documents"},
            {QStandardPaths::DownloadLocation, "folder-download"},
            {QStandardPaths::MusicLocation, "folder-music"},
            {QStandardPaths::PicturesLocation, "folder-pictures"},
            {QStandardPaths::MoviesLocation, "folder-videos"},
            {QStandardPaths::TemplatesLocation, "folder-templates"},
            {QStandardPaths::PublicShareLocation, "folder-publicshare"}};
        for (const auto &[location, icon] : folders) {
            const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(location));
            // A user folder set to the home folder itself is switched off.
            if (!folder.isEmpty() && folder != home)
                icons.insert(folder, QString::fromLatin1(icon));
        }
        icons.insert(home, QStringLiteral("user-home"));
    }
    return icons.value(QDir::cleanPath(path));
}

// A folder on a volume of its own (a disk, a network share, a disc mounted there) shows the volume's icon.
std::optional<QStringList> mountedVolumeNames(const QByteArray &native, const struct stat &folder)
{
    const QByteArray parent = native + "/..";
    struct stat above {};
    if (stat(parent.constData(), &above) != 0 || above.st_dev == folder.st_dev)
        return std::nullopt;
    const std::optional<QStringList> names = VolumeIcon::volumeIconNames(QFile::decodeName(native));
    // Only the volumes a desktop shows count; the system's own mounts (proc, tmpfs...) stay folders.
    if (!names || names->first() == QLatin1String(VolumeIcon::placeholderName)) {
        const QString path = QFile::decodeName(native);
        const bool removable = path.startsWith(QStringLiteral("/media/")) ||
                               path.startsWith(QStringLiteral("/run/media/")) ||
                               path.startsWith(QStringLiteral("/mnt/"));
        if (!removable)
            return std::nullopt;
    }
    return names;
}

QStringList folderNames(const QByteArray &native, const struct stat &folder)
{
    const QString path = QFile::decodeName(native);
    if (const QString special = specialFolderIcon(path); !special.isEmpty())
        return {special, folderIconName};
    if (auto volume = mountedVolumeNames(native, folder))
        return *volume;
    return {folderIconName};
}

// What the names of a path say before its emblems: its type judged as a desktop file manager does, by the
// name where that is enough and by the first bytes where it is not. Opened read-only and non-blocking, and
// then only what was opened is looked at (not the path again), so a pipe put in place of a file in between
// is still never read.
std::optional<QStringList> judgeByContent(const QString &path, bool &unreadable)
{
    const QByteArray native = QFile::encodeName(path);
    // Opened and closed here, never by Qt: what Qt's library does is hidden from the thread checker, which
    // would then take the next file given the same number for this one.
    const FileDescriptor opened(open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int descriptor = opened.get();
    if (!opened.isOpen()) {
        // Unreadable, or a link to nothing: what can be told without reading it.
        struct stat target {};
        if (stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            return folderNames(native, target);
        unreadable = errno == EACCES;
        return iconNames(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension)) +
               genericDataNames();
    }
    QFile file;
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    struct stat kind {};
    if (fstat(descriptor, &kind) != 0)
        return genericDataNames();
    if (S_ISDIR(kind.st_mode))
        return folderNames(native, kind);
    if (!S_ISREG(kind.st_mode))
        return specialFileNames(kind.st_mode);
    return iconNames(QMimeDatabase().mimeTypeForFileNameAndData(path, &file)) + genericDataNames();
}

std::optional<QStringList> judgeWithEmblems(const QString &path)
{
    struct stat entry {};
    if (lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return std::nullopt;
    bool unreadable = false;
    std::optional<QStringList> names = judgeByContent(path, unreadable);
    if (names && S_ISLNK(entry.st_mode))
        names->append(linkEmblem);
    if (names && unreadable)
        names->append(unreadableEmblem);
    return names;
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

QAccessibleInterface *hiddenIconFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<FetchedIconView *>(object))
        return new HiddenIconAccessible(view);
    return nullptr;
}

void drawScaledToFit(QPainter &painter, const QIcon &icon, const QRect &frame, qreal pixelRatio)
{
    const int side = std::min(frame.width(), frame.height());
    if (side <= 0 || icon.isNull())
        return;
    const QSize target(side, side);
    QPixmap pixmap = icon.pixmap(target, pixelRatio);
    if (pixmap.isNull())
        return;
    const QSize logical = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    if (logical != target) {
        pixmap = pixmap.scaled(target * pixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(pixelRatio);
    }
    const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF origin(frame.x() + (frame.width() - drawn.width()) / 2,
                         frame.y() + (frame.height() - drawn.height()) / 2);
    painter.drawPixmap(origin, pixmap);
}

} // namespace

// FetchedIconView

namespace {

// The one loop that looks icons up off the GUI thread, in the order asked. Its hand-over is plain
// std::mutex, which ThreadSanitizer sees (Qt's own thread pool hands work over in uninstrumented code).
SerialQueue &fetchQueue()
{
    static SerialQueue queue("app.corvane.icons");
    return queue;
}

} // namespace

// One fetch, shared by the view and the icon loop. The loop posts the view a call to take the
// result only while `view` is set, under the mutex; the view clears it, under the mutex, when it no longer
// wants the result or goes, so no call is ever posted to a view that is gone.
struct FetchedIconView::PendingFetch {
    std::mutex mutex;
    FetchedIconView *view = nullptr;
    Fetch fetch = nullptr;
    std::string path;
    bool done = false;
    std::optional<std::vector<std::string>> names;
};

FetchedIconView::FetchedIconView(Fetch fetch, QWidget *parent) : QWidget(parent), fetch_(fetch)
{
    // Qt drops its factories with the application object, and installs one function only once.
    QAccessible::installFactory(hiddenIconFactory);
    setFocusPolicy(Qt::NoFocus);
}

FetchedIconView::~FetchedIconView()
{
    dropPendingFetch();
}

QIcon FetchedIconView::shownIcon() const
{
    return fetched_ ? *fetched_ : placeholderIcon();
}

void FetchedIconView::setFetchPath(std::optional<QString> path)
{
    if (path == path_)
        return;
    path_ = std::move(path);
    if (!path_) {
        dropPendingFetch();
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
    dropPendingFetch();
    QWidget::hideEvent(event);
}

void FetchedIconView::dropPendingFetch()
{
    // The fetch may go with the view's reference, so the mutex is released before that reference is.
    const std::shared_ptr<PendingFetch> dropped = std::move(pending_);
    if (!dropped)
        return;
    const std::lock_guard lock(dropped->mutex);
    dropped->view = nullptr;
}

void FetchedIconView::startFetch()
{
    dropPendingFetch();
    if (!path_)
        return;
    auto job = std::make_shared<PendingFetch>();
    {
        const std::lock_guard lock(job->mutex);
        job->view = this;
        job->fetch = fetch_;
        job->path = path_->toStdString();
    }
    pending_ = job;
    fetchQueue().submit([job] {
        Fetch fetch = nullptr;
        std::string path;
        {
            const std::lock_guard lock(job->mutex);
            if (!job->view)
                return;
            fetch = job->fetch;
            path = job->path;
        }
        std::optional<std::vector<std::string>> names;
        if (const std::optional<QStringList> found = fetch(QString::fromStdString(path))) {
            names.emplace();
            for (const QString &name : *found)
                names->push_back(name.toStdString());
        }
        const std::lock_guard lock(job->mutex);
        job->done = true;
        job->names = std::move(names);
        if (FetchedIconView *view = job->view)
            postTo(view, [view] { view->takeFetchedNames(); });
    });
}

void FetchedIconView::takeFetchedNames()
{
    if (!pending_)
        return;
    std::optional<std::vector<std::string>> names;
    {
        const std::lock_guard lock(pending_->mutex);
        if (!pending_->done)
            return; // a call posted by a fetch that was dropped since; the pending one posts its own
        names = std::move(pending_->names);
        pending_->view = nullptr;
    }
    pending_.reset();
    fetched_.reset();
    if (names) {
        QStringList candidates;
        for (const std::string &name : *names)
            candidates.append(QString::fromStdString(name));
        if (QIcon icon = IconTheme::firstOf(candidates); !icon.isNull())
            fetched_ = icon;
    }
    update();
    emit fetchEnded();
}

// FileIcon

FileIcon::FileIcon(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath, QWidget *parent)
    : FetchedIconView(&FileIcon::localIconNames, parent), kind_(kind), name_(std::move(name))
{
    setFetchPath(std::move(localPath));
}

void FileIcon::setEntry(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath)
{
    kind_ = kind;
    name_ = std::move(name);
    setFetchPath(std::move(localPath));
    update();
}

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
    if (type.isDefault())
        return genericDataNames();
    return iconNames(type) + genericDataNames();
}

QIcon FileIcon::placeholder(RemoteEntry::Kind kind, const QString &name)
{
    return IconTheme::firstOf(placeholderNames(kind, name));
}

QStringList FileIcon::placeholderNames(const RemoteEntry &entry, const QString &name)
{
    if (entry.kind != RemoteEntry::Kind::symlink)
        return placeholderNames(entry.kind, name);
    QStringList names = placeholderNames(
        entry.leadsToFolder() ? RemoteEntry::Kind::directory : RemoteEntry::Kind::file, name);
    names.append(linkEmblem);
    return names;
}

QIcon FileIcon::placeholder(const RemoteEntry &entry, const QString &name)
{
    return IconTheme::firstOf(placeholderNames(entry, name));
}

std::optional<QStringList> FileIcon::localIconNames(const QString &path)
{
    return judgeWithEmblems(path);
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
    // Constant, with nothing to destroy at the process's end, when the icon loop may still be asking.
    static constexpr std::array<std::string_view, 12> networkTypes{
        "nfs",        "nfs4", "cifs", "smb3",      "smbfs", "9p",
        "fuse.sshfs", "afs",  "ceph", "glusterfs", "davfs", "fuse.davfs2"};
    if (std::ranges::find(networkTypes, std::string_view(type.constData(), std::size_t(type.size()))) !=
        networkTypes.end())
        return QStringList{QStringLiteral("folder-remote"), disk};
    const QString root = volume.rootPath();
    if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/")))
        return QStringList{QStringLiteral("drive-removable-media"), disk};
    return QStringList{disk};
}

} // namespace corvane
