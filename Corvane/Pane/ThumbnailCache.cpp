/*
 * Makes small pictures of local files and gives them to a view without holding up the GUI thread.
 * ThumbnailLoader::picture looks in the shared cache, then among the running requests and the
 * failures, and only then starts localThumbnail in the background, which chooses between
 * readThumbnail and the desktop's thumbnails. The result is put in the cache or in failed_ before
 * arrived is emitted. Taking a request out of running_ is what withdraws it, since a late result
 * without its entry there is ignored.
 */
#include "Corvane/Pane/ThumbnailCache.h"

#include "Corvane/Pane/DesktopThumbnails.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QScreen>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

namespace corvane {

namespace {

constexpr int thumbnailPoints = 160;

// The lower-case extensions QImageReader has a plugin for here.
const QSet<QString> &readableExtensions()
{
    // Built on first use; the language makes this initialisation safe when several threads arrive
    // at once, as isReadablePicture may be called from any of them.
    static const QSet<QString> extensions = [] {
        QSet<QString> made;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            made.insert(QString::fromLatin1(format).toLower());
        return made;
    }();
    return extensions;
}

} // namespace

ThumbnailCache &ThumbnailCache::shared()
{
    // Not a plain static object, because its pixmaps would then be destroyed after main, when
    // QGuiApplication is normally gone.
    static ThumbnailCache *cache = new ThumbnailCache; // lives as long as the process
    return *cache;
}

QString ThumbnailCache::key(const QString &path, const RemoteEntry &entry)
{
    // A value of -1 marks a size or time that was not reported and keeps it apart from a real 0.
    // An entry of 1200 bytes without a time gives the path, 1200 and -1, parted by newlines.
    const qint64 size = entry.size.value_or(-1);
    const qint64 modified = entry.modifiedAt ? entry.modifiedAt->time_since_epoch().count() : -1;
    return path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') + QString::number(modified);
}

void ThumbnailCache::insert(const QString &key, QPixmap picture)
{
    // QCache owns the new pixmap, deletes one already held under the same key and, at the default
    // cost of 1 each, drops the least recently used beyond the capacity.
    cache_.insert(key, new QPixmap(std::move(picture)));
}

double thumbnailPixelRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

int thumbnailPixels()
{
    // A ratio of 1.5 gives 240 pixels, and no screen gives 320. Rounding keeps a product just
    // below a whole number from losing a pixel in the cast.
    return static_cast<int>(std::lround(thumbnailPoints * thumbnailPixelRatio()));
}

bool isReadablePicture(RemoteEntry::Kind kind, const QString &name)
{
    if (kind != RemoteEntry::Kind::file && kind != RemoteEntry::Kind::symlink)
        return false;
    const std::string extension = FileNameParts::split(name.toStdString()).extension;
    // Both sides are in lower case, so IMG.PNG is found as png.
    return !extension.empty() && readableExtensions().contains(QString::fromStdString(extension).toLower());
}

namespace {

// The type the name alone gives; the default type when the name does not tell.
QMimeType typeByName(const QString &name)
{
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

} // namespace

bool mayHaveThumbnail(RemoteEntry::Kind kind, const QString &name)
{
    if (isReadablePicture(kind, name))
        return true;
    if (kind != RemoteEntry::Kind::file && kind != RemoteEntry::Kind::symlink)
        return false;
    // Null until the table has been read, so up to then only names that QImageReader can read
    // qualify.
    const DesktopThumbnails::Table *thumbnailers = DesktopThumbnails::installedIfRead();
    if (!thumbnailers || thumbnailers->isEmpty())
        return false;
    const QMimeType type = typeByName(name);
    return type.isDefault() || thumbnailers->contains(type.name());
}

std::optional<QImage> localThumbnail(const QString &path, int pixels, std::stop_token stop)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    if (isReadablePicture(RemoteEntry::Kind::file, name))
        return readThumbnail(path, pixels, std::move(stop));
    // The token is copied here rather than moved, because the fallback below still needs it.
    if (auto shared = DesktopThumbnails::thumbnail(path, pixels, stop))
        return shared;
    // A name that tells a type QImageReader does not read ends without a picture; only an untold
    // type is worth a look at the content.
    if (typeByName(name).isDefault())
        return readThumbnail(path, pixels, std::move(stop));
    return std::nullopt;
}

std::optional<QImage> readThumbnail(const QString &path, int pixels, std::stop_token stop)
{
    // A stop is noticed only here, before the file is opened; a decode that has begun runs to its
    // end.
    if (stop.stop_requested() || pixels <= 0)
        return std::nullopt;
    // A non-blocking open, then a look at what was opened: a pipe or device is never read, even one put in
    // place of the file in between.
    // Closed here, after the reader, never by Qt (see judgeByContent in FileIcon.cpp).
    const FileDescriptor opened(
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int descriptor = opened.get();
    if (!opened.isOpen())
        return std::nullopt;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    struct stat kind {};
    if (fstat(descriptor, &kind) != 0 || !S_ISREG(kind.st_mode))
        return std::nullopt;

    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // Invalid when the format cannot tell its size before decoding; the picture is then read in
    // full and shrunk afterwards.
    const QSize full = reader.size();
    const QSize box(pixels, pixels);
    // With 320 pixels, a picture of 4000 by 3000 is decoded at 320 by 240. A strip of 10000 by 10
    // would come out 0 high, so expandedTo lifts it to 1.
    if (full.isValid() && (full.width() > pixels || full.height() > pixels))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A turned picture (or a format that ignores the scaled size) may still be larger than the box.
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ThumbnailLoader

struct ThumbnailLoader::Running {
    // The object's identity stands for one request: picture() compares pointers to tell it from a
    // later request for the same key.
    BackgroundTask task;
    int slot = 0;
};

ThumbnailLoader::ThumbnailLoader(QObject *parent) : QObject(parent) {}

void ThumbnailLoader::findThumbnailers()
{
    // When the table was read already, nothing is started and no thumbnailersFound follows from
    // this loader.
    if (thumbnailersAsked_ || thumbnailersRead())
        return;
    thumbnailersAsked_ = true;
    runInBackground(
        this, [](std::stop_token) { return !DesktopThumbnails::installed().isEmpty(); },
        [this](const Outcome<bool> &found) {
            if (found.succeeded() && found.value())
                emit thumbnailersFound();
        });
}

bool ThumbnailLoader::thumbnailersRead()
{
    return DesktopThumbnails::installedIfRead() != nullptr;
}

const QPixmap *ThumbnailLoader::picture(const QString &path, const RemoteEntry &entry, int slot)
{
    const QString key = ThumbnailCache::key(path, entry);
    if (const QPixmap *found = ThumbnailCache::shared().find(key))
        return found;
    // The cell may be in another row by now, so the slot is renewed for keepOnly to judge the
    // request by its present place.
    if (const auto running = running_.find(key); running != running_.end()) {
        (*running)->slot = slot;
        return nullptr;
    }
    // Without this stop, every redraw of an unreadable file would start another read.
    if (failed_.contains(key)) {
        failed_[key] = slot;
        return nullptr;
    }
    const int pixels = thumbnailPixels();
    // Taken together with the pixel size, so the finished picture carries the ratio it was made
    // for even if the screen's changes meanwhile.
    const double ratio = thumbnailPixelRatio();
    auto running = std::make_shared<Running>();
    running->slot = slot;
    // Entered before the task starts, so that the callback finds its request here whenever it
    // comes.
    running_.insert(key, running);
    running->task = runInBackground(
        this, [path, pixels](std::stop_token stop) { return localThumbnail(path, pixels, std::move(stop)); },
        [this, key, running, ratio](Outcome<std::optional<QImage>> outcome) {
            // A request that was dropped and asked for again since is not this one.
            if (running_.value(key) != running)
                return;
            running_.remove(key);
            const bool succeeded = outcome.succeeded() && outcome.value().has_value();
            if (succeeded) {
                QPixmap picture = QPixmap::fromImage(std::move(*outcome.value()));
                picture.setDevicePixelRatio(ratio);
                ThumbnailCache::shared().insert(key, std::move(picture));
            } else {
                // The slot is the one last given to picture(), not necessarily the one the request
                // began with.
                failed_.insert(key, running->slot);
            }
            // Emitted after the tables are up to date, so a slot that calls picture() again gets
            // the stored result or the failure instead of starting a second request.
            emit arrived(key, succeeded);
        });
    emit requested(path);
    return nullptr;
}

void ThumbnailLoader::keepOnly(const std::function<bool(int slot)> &onScreen)
{
    for (auto running = running_.begin(); running != running_.end();) {
        if (onScreen((*running)->slot)) {
            ++running;
            continue;
        }
        (*running)->task.requestStop();
        // The worker may still finish after the stop request; without this entry its result is
        // neither cached nor announced.
        running = running_.erase(running);
    }
    for (auto failed = failed_.begin(); failed != failed_.end();) {
        if (onScreen(failed.value()))
            ++failed;
        else
            failed = failed_.erase(failed);
    }
}

void ThumbnailLoader::dropRequests()
{
    for (const auto &running : std::as_const(running_))
        running->task.requestStop();
    // Failures stay in failed_, so those files are not asked for again merely because the requests
    // were dropped.
    running_.clear();
}

} // namespace corvane
