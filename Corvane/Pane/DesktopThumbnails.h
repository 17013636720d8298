#pragma once

// Thumbnails shared with the desktop, as the freedesktop thumbnail standard lays them out: the pictures other
// programs made are read from the shared cache ($XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/
// <md5 of the file's URI>.png, valid while their Thumb::URI and Thumb::MTime still match the file), and a
// missing one is made by the thumbnailer the desktop installed for the file's type (thumbnailers/
// *.thumbnailer under the XDG data folders), run without a shell with a time limit, a few at a time, and
// written to the shared cache for every other program to reuse. A thumbnailer that fails leaves its mark in
// fail/corvane/, and that file is not asked for again until it changes.
//
// Everything here blocks on the disk or on a thumbnailer: call it on the background helper only, except
// where a function says otherwise.

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stop_token>

namespace corvane::DesktopThumbnails {

// The thumbnailers installed, by the MIME type they make pictures of: each an Exec line split into its
// arguments, field codes (%i %u %o %s %%) still in place. The first folder of the XDG data folders that
// names a type wins. Blocking.
using Table = QHash<QString, QStringList>;
Table readInstalled(const QStringList &dataFolders);

// The process's table, read from the XDG data folders on first use. Blocking the first time.
const Table &installed();
// The table when it was read already, else null. Any thread; never blocks.
const Table *installedIfRead();

// The arguments that run `exec` for the file at `path` with its `uri`, writing `output`, `size` pixels.
QStringList expandExec(const QStringList &exec, const QString &path, const QString &uri,
                       const QString &output, int size);

// The URI of a local file as the standard names it, and the name of its cache entries (md5 of the URI).
QString fileUri(const QString &path);
QString entryName(const QString &uri);

// The text chunks (tEXt, uncompressed iTXt) of a PNG file's bytes, by key. Any thread.
QHash<QString, QString> pngText(const QByteArray &png);

// The thumbnails folder: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
QString cacheRoot();

// The picture of the regular file at `path`, scaled to fit `pixels` by `pixels`: from the shared cache when a
// valid entry is there, else made by the thumbnailer for its type and written to the cache. None when there
// is no thumbnailer for its type, when one failed for it before (as it is now), or when the stop was asked.
std::optional<QImage> thumbnail(const QString &path, int pixels, std::stop_token stop = {});

// How long one thumbnailer may run before it is stopped and counted as failed.
inline constexpr std::chrono::seconds timeLimit{20};
// How many thumbnailers run at once in the whole process.
inline constexpr int runningAtOnce = 3;

} // namespace corvane::DesktopThumbnails
