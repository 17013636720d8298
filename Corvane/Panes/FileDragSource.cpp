/*
 * Carries files across a pane's edge in both directions. Going out, both beginDrag overloads end
 * in the second one, which records the pane in origin_ while QDrag::exec runs; isFromSamePane
 * compares against that and against the marker format on the data. Coming in, takeDroppedContents
 * copies bytes and name out of the QMimeData, and droppedURLs can later turn that copy into a file
 * through copyDroppedFile without needing the drop's data again.
 */
#include "Corvane/Panes/FileDragSource.h"

#include "Corvane/Pane/Clipboard.h"
#include "Corvane/Widgets/FileIcon.h"
#include "TransferCore/PathSafety.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr int iconSide = 32;
constexpr int fanStep = 4;
constexpr int fannedIcons = 5;

const QString markerPrefix = QStringLiteral("application/x-corvane-pane-");

// Types whose contents are no file of their own: links, text and its rich forms, saved web pages.
const QStringList notFileTypes = {
    QStringLiteral("text/uri-list"),   QStringLiteral("text/plain"),
    QStringLiteral("text/html"),       QStringLiteral("text/rtf"),
    QStringLiteral("application/rtf"), QStringLiteral("application/x-mimearchive"),
};

// Judges by the URL's text alone, without looking at the disk: a trailing slash means a folder,
// except for "/" itself. cleanPath removes that slash first, because fileName() of "/a/docs/"
// would be empty, while "/a/docs" gives "docs".
QIcon iconFor(const QUrl &url)
{
    const QString path = url.path();
    const bool folder = path.endsWith(QLatin1Char('/')) && path.size() > 1;
    return FileIcon::placeholder(folder ? RemoteEntry::Kind::directory : RemoteEntry::Kind::file,
                                 QFileInfo(QDir::cleanPath(path)).fileName());
}

// Whether `name` ends in an extension: a dot after its first character, followed by something.
bool hasExtension(const QString &name)
{
    // ".bashrc" has its last dot at 0 and "notes." has it at the end, so both count as having no
    // extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1;
}

// True for an empty name as well, which is why the caller tests isEmpty() separately.
bool onlyDots(const QString &name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.'); });
}

// The name a dropped file gets, or none when even the fallback is refused.
std::optional<QString> droppedFileName(const std::optional<QString> &suggested, const QMimeType &type)
{
    QString name = suggested.value_or(QString());
    // Both characters are replaced before any check, so "a/b:c" becomes the single component
    // "a-b-c" instead of a path.
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString suffix = type.preferredSuffix();
    // "." and ".." stay as they are so that they are refused below rather than becoming "...png".
    if (!name.isEmpty() && !onlyDots(name) && !hasExtension(name) && !suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    // checkName gives a value when it refuses a name, so the negated test is the accepting one.
    if (!PathSafety::checkName(name.toStdString()))
        return name;
    name = QStringLiteral("Dropped.") + (suffix.isEmpty() ? QStringLiteral("data") : suffix);
    if (!PathSafety::checkName(name.toStdString()))
        return name;
    return std::nullopt;
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, so the loop cannot spin without
// progress. Empty input succeeds at once and leaves an empty file.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

FileDragSource &FileDragSource::shared()
{
    static FileDragSource source;
    return source;
}

void FileDragSource::beginDrag(const QList<QUrl> &urls, const Uuid &pane, QWidget *source,
                               const QList<QIcon> &icons)
{
    if (urls.isEmpty())
        return;
    QList<QIcon> shown;
    // Fills in an icon for each URL, so the list passed on is never empty, which the other
    // overload requires.
    for (qsizetype i = 0; i < urls.size(); ++i)
        shown.push_back(i < icons.size() && !icons[i].isNull() ? icons[i] : iconFor(urls[i]));
    beginDrag(std::unique_ptr<QMimeData>(dragData(urls, pane)), shown, pane, source);
}

void FileDragSource::beginDrag(std::unique_ptr<QMimeData> data, const QList<QIcon> &shown, const Uuid &pane,
                               QWidget *source)
{
    // exec runs a nested event loop in which this can be called again; the origin_ test keeps an
    // inner call from overwriting and then clearing the outer drag's pane. On this early return
    // `data` is destroyed with the parameter.
    if (origin_ || !data || shown.isEmpty() || !source || !source->window() ||
        !(QApplication::mouseButtons() & Qt::LeftButton))
        return;
    auto *drag = new QDrag(source);
    // The QDrag takes ownership of the data here, hence the release().
    drag->setMimeData(data.release());
    drag->setPixmap(dragPixmap(shown, source->devicePixelRatioF()));
    // Puts the pointer at (16, 16), the middle of the first icon, however far the fan extends.
    drag->setHotSpot(QPoint(iconSide / 2, iconSide / 2));
    // Must be set before exec, since drops on our own panes are handled while exec runs, and
    // cleared after it, or later drags would be refused.
    origin_ = pane;
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    origin_.reset();
}

// The caller owns the returned object.
QMimeData *FileDragSource::dragData(const QList<QUrl> &urls, const Uuid &pane)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    markAsPaneDrag(*data, pane);
    return data;
}

QPixmap FileDragSource::dragPixmap(const QList<QIcon> &icons, qreal devicePixelRatio)
{
    // Counting at least one icon keeps the side at 32 for an empty list, where the formula below
    // would give 28.
    const int fanned =
        static_cast<int>(std::min<qsizetype>(std::max<qsizetype>(icons.size(), 1), fannedIcons));
    // Three icons give 32 + 2 * 4 = 40; five or more give 48.
    const int side = iconSide + (fanned - 1) * fanStep;
    // The pixmap is sized in device pixels, 96 by 96 for a side of 48 at ratio 2, while the
    // painting below stays in logical ones.
    QPixmap picture(QSize(side, side) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    for (qsizetype i = 0; i < icons.size(); ++i) {
        // From the fifth icon on the offset stays at 16, so each later icon is painted over the
        // one before.
        const int offset = static_cast<int>(std::min<qsizetype>(i, fannedIcons - 1)) * fanStep;
        icons[i].paint(&painter, QRect(offset, offset, iconSide, iconSide));
    }
    return picture;
}

QString paneMarkerType(const Uuid &pane)
{
    return markerPrefix + QString::fromStdString(pane.toString()).toLower();
}

QMimeData &markAsPaneDrag(QMimeData &data, const Uuid &pane)
{
    data.setData(paneMarkerType(pane), QByteArray());
    return data;
}

bool isFromSamePane(const Uuid &pane, const QMimeData &data)
{
    // An empty origin equals no pane, so without a running drag the marker alone decides.
    return FileDragSource::shared().origin() == pane || data.hasFormat(paneMarkerType(pane));
}

QList<QUrl> dragPasteboardFileURLs(const QMimeData &data)
{
    return ClipboardItems::fileURLs(&data);
}

std::optional<FileRepresentation> fileRepresentationType(const QMimeData &data)
{
    const QMimeDatabase types;
    // The source's order decides: the first format that passes every test wins.
    for (const QString &format : data.formats()) {
        if (format.startsWith(QLatin1String("application/x-corvane-")))
            continue;
        const QMimeType type = types.mimeTypeForName(format);
        if (!type.isValid() || type.preferredSuffix().isEmpty())
            continue;
        // Folders and scheme handlers are no data.
        if (type.name().startsWith(QLatin1String("inode/")) ||
            type.name().startsWith(QLatin1String("x-scheme-handler/")))
            continue;
        // inherits() also follows parent types, so text/x-csrc is left out through text/plain.
        if (std::any_of(notFileTypes.begin(), notFileTypes.end(),
                        [&](const QString &notFile) { return type.inherits(notFile); }))
            continue;
        // Keeps the format as offered, because the data must be asked for under that very name.
        return FileRepresentation{format, type};
    }
    return std::nullopt;
}

std::optional<DroppedContents> takeDroppedContents(const QMimeData &data)
{
    const auto representation = fileRepresentationType(data);
    if (!representation)
        return std::nullopt;
    DroppedContents contents{data.data(representation->format), std::nullopt, representation->type};
    if (data.hasFormat(suggestedNameType)) {
        // A name of nothing but white space counts as no suggestion.
        const QString name = QString::fromUtf8(data.data(suggestedNameType)).trimmed();
        if (!name.isEmpty())
            contents.suggestedName = name;
    }
    return contents;
}

std::optional<QUrl> copyDroppedFile(const QByteArray &bytes, const std::optional<QString> &suggestedName,
                                    const QMimeType &type, const QString &parent)
{
    // The name is settled before anything is created, so a refusal leaves the disk untouched.
    const std::optional<QString> name = droppedFileName(suggestedName, type);
    if (!name)
        return std::nullopt;
    QString folder = parent.isEmpty() ? QDir::tempPath() : parent;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("corvane-drop-") + QString::fromStdString(Uuid::random().toString());
    const QByteArray folderPath = QFile::encodeName(folder);
    // mkdir fails on an existing path, so the folder is new and ours. It makes one level only:
    // `parent` must already exist.
    if (::mkdir(folderPath.constData(), 0700) != 0)
        return std::nullopt;
    const QString target = folder + QLatin1Char('/') + *name;
    const QByteArray targetPath = QFile::encodeName(target);
    // O_EXCL makes the open fail if anything has the name already, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && writeAll(fd, bytes);
    // close() can be the first to report a failed write, so its result counts too.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written) {
        // The file goes before the folder, since rmdir removes only empty folders.
        if (fd >= 0)
            ::unlink(targetPath.constData());
        ::rmdir(folderPath.constData());
        return std::nullopt;
    }
    return QUrl::fromLocalFile(target);
}

QList<QUrl> droppedURLs(const QList<QUrl> &pasteboardURLs, const std::optional<DroppedContents> &contents,
                        const QString &parent)
{
    // File URLs win: when there are any, `contents` is ignored and nothing is written.
    if (!pasteboardURLs.isEmpty())
        return pasteboardURLs;
    if (!contents)
        return {};
    if (auto url = copyDroppedFile(contents->bytes, contents->suggestedName, contents->type, parent))
        return {*url};
    return {};
}

} // namespace corvane
