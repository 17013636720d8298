#pragma once

// Pictures of local files for the thumbnail layout.
//
// A picture is read with QImageReader, or taken from the desktop's shared thumbnails (DesktopThumbnails.h),
// on the background helper (Corvane/Threads/Background.h), scaled down to fit a square of 160 points at the
// screen's pixel ratio, and kept in one process-wide cache of 500 pictures that is read and written on the
// GUI thread only. The cache key is the path with the size and modification time the listing reported, so a
// file that changed on disk (and was listed again) gets a new picture rather than the one made of its old
// content. A file that cannot be read as a picture is not remembered in the cache: it keeps its icon, and is
// asked for again when its cell next comes on screen.
//
// Only regular files are read: a pipe, socket or device is recognised after a non-blocking open and never
// read, so a picture request can never hang on one.

#include "TransferCore/RemoteEntry.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace corvane {

// The process-wide cache of pictures. GUI thread only.
class ThumbnailCache {
public:
    static constexpr int capacity = 500;

    static ThumbnailCache &shared();

    // The key of the picture of `entry`, a local file at `path`.
    static QString key(const QString &path, const RemoteEntry &entry);

    // The picture kept under `key`, or null. The pointer lives until the next insert.
    const QPixmap *find(const QString &key) const { return cache_.object(key); }
    void insert(const QString &key, QPixmap picture);
    int count() const { return cache_.count(); }
    void clear() { cache_.clear(); }

private:
    QCache<QString, QPixmap> cache_{capacity};
};

// The side of the square a picture is made for, in pixels: 160 points at the primary screen's pixel ratio,
// or at 2 without a screen. GUI thread.
int thumbnailPixels();
double thumbnailPixelRatio();

// Whether the name's extension is one that QImageReader can read here. Any thread.
bool isReadablePicture(RemoteEntry::Kind kind, const QString &name);

// Whether a file of this name may get a picture: a picture QImageReader reads, a type for which the desktop
// installed a thumbnailer (once the thumbnailers were read, see ThumbnailLoader), or a name that does not
// tell the type, which the file's first bytes then tell. Other files keep their icon without being opened.
// Any thread; never blocks.
bool mayHaveThumbnail(RemoteEntry::Kind kind, const QString &name);

// The picture of the local file at `path` fitting `pixels`: read with readThumbnail when its name says it is
// a picture QImageReader reads, else the desktop's shared thumbnail (DesktopThumbnails), else, for a name
// that does not tell the type, what QImageReader makes of its content. Blocking; any thread.
std::optional<QImage> localThumbnail(const QString &path, int pixels, std::stop_token stop = {});

// Reads the picture of the regular file at `path`, scaled down to fit `pixels` by `pixels` with its aspect
// kept (never scaled up). None when nothing is there, when it is no regular file, when its format is not one
// QImageReader knows, or when it cannot be decoded. Blocking; any thread.
std::optional<QImage> readThumbnail(const QString &path, int pixels, std::stop_token stop = {});

// Asks for the pictures of the cells a view shows and tells it when one arrives. Each key is asked for once
// while it is wanted: again only after it failed and its cell left the screen, or after forgetFailures().
// GUI thread only.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);

    // The cached picture of `entry` at `path`, or null after asking for it (unless asked already). `slot`
    // says where the cell is (a row), so that requests of cells off screen can be dropped.
    const QPixmap *picture(const QString &path, const RemoteEntry &entry, int slot);

    // Drops the requests, and forgets the failures, of every slot for which `onScreen` is false.
    void keepOnly(const std::function<bool(int slot)> &onScreen);
    // Forgets every failure, so those files are asked for again when next drawn.
    void forgetFailures() { failed_.clear(); }
    // Drops every request still running.
    void dropRequests();

    // Reads the desktop's thumbnailers in the background, once, when the first thumbnail is drawn (so that a
    // listing never waits for it); thumbnailersFound() follows when there are any.
    void findThumbnailers();
    static bool thumbnailersRead();

    int requestsRunning() const { return static_cast<int>(running_.size()); }

signals:
    // A request was started for the file at `path` (tests count them).
    void requested(const QString &path);
    // A request ended: `key` now has a picture in the cache, or failed.
    void arrived(const QString &key, bool succeeded);
    // The desktop's thumbnailers were read: more files may have pictures now.
    void thumbnailersFound();

private:
    struct Running;
    QHash<QString, std::shared_ptr<Running>> running_;
    QHash<QString, int> failed_; // key -> slot
    bool thumbnailersAsked_ = false;
};

} // namespace corvane
