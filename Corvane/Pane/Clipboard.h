#pragma once

// The in-application clipboard and what Copy and Cut write to the desktop clipboard.
//
// The desktop clipboard has no change count, so every write of ours carries a private type holding a new
// UUID, the stamp. The in-application clipboard counts only while the desktop clipboard still holds that
// stamp: anything written since, by this program or another, replaces the whole contents and with them the
// stamp. Items of this computer go out as `text/uri-list` and as `x-special/gnome-copied-files` ("copy" or
// "cut", then the URIs), which desktop file managers read; paths on a server or inside an archive go out as
// plain text, one a line, since no other program can open them. What comes back from other programs is read
// as local file URLs only. GUI thread only (the clipboard is a GUI object).

#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/TransferOperation.h"
#include "TransferCore/Uuid.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace corvane {

struct Clipboard {
    std::vector<std::string> paths; // full paths of the items, in target order
    QPointer<PaneModel> source;     // the pane they were taken from (null once that tab is closed)
    TransferOperation operation = TransferOperation::copy; // copy for Copy, move for Cut
    Uuid stamp; // the private stamp written with the items; see above

    friend bool operator==(const Clipboard &a, const Clipboard &b)
    {
        return a.paths == b.paths && a.source.data() == b.source.data() && a.operation == b.operation &&
               a.stamp == b.stamp;
    }
};

namespace ClipboardItems {

// The private type that carries the stamp.
inline const QString stampType = QStringLiteral("application/x-corvane-clipboard-stamp");
// The type desktop file managers read a copy or cut of files from.
inline const QString desktopFilesType = QStringLiteral("x-special/gnome-copied-files");

// Where the copied items lie.
enum class Place {
    thisComputer, // files other programs can open: written as file URLs
    elsewhere,    // paths on a server or inside an archive: written as text only
};

// What Copy (copy) or Cut (move) writes for `paths`, with `stamp`.
std::unique_ptr<QMimeData> contents(const std::vector<std::string> &paths, Place place,
                                    TransferOperation operation, const Uuid &stamp);
// Whether `contents` (none: an empty clipboard) carries `stamp`.
bool holdsStamp(const QMimeData *contents, const Uuid &stamp);
// The local file URLs of `contents`' `text/uri-list` (else of desktopFilesType), in order; none without.
QList<QUrl> fileURLs(const QMimeData *contents);
// The paths of the local file URLs among `urls`, in order, without trailing slashes ("/" stays).
std::vector<std::string> localPaths(const QList<QUrl> &urls);

} // namespace ClipboardItems
} // namespace corvane
