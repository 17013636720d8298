#pragma once

// Both ends of dragging files between panes and other programs.
//
// Drags out: FileDragSource starts a drag of local files as `text/uri-list`, offered for copying only, with a
// picture of up to five file icons fanned out by 4 pixels (the rest stacked on the fifth). Every drag out of
// a pane carries the pane marker, an empty format that names the pane, so that the pane can refuse its own
// drag when it comes back; while the drag runs the source also remembers the pane (`origin`).
//
// Drops in: a drop of local file URLs is used where the files lie. Any other drop is looked at for file
// contents: the first offered format that is data with a known file-name extension and is none of URLs,
// text, HTML, RTF or web archives, nor one of our own "application/x-corvane-" formats. Its bytes must be
// read while the drop event runs (Qt's drop data lives only that long, see takeDroppedContents); they are
// then written on a worker to a file of their own (copyDroppedFile) in a new private folder
// "corvane-drop-<UUID>" in the temporary folder, which the application leaves for the system's cleaning of
// that folder. The name comes from KDE's "application/x-kde-suggestedfilename" when the source offers one.
//
// GUI thread only, except copyDroppedFile and droppedURLs.

#include "TransferCore/Uuid.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMimeType>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QMimeData;
class QWidget;

namespace corvane {

class FileDragSource {
public:
    // The one source of the process.
    static FileDragSource &shared();

    // The pane whose drag is under way; none when no drag from this source runs.
    const std::optional<Uuid> &origin() const { return origin_; }

    // Drags `urls` out of the pane `pane`, from `source` (the widget the left button was pressed in), for
    // copying only. `icons` holds one icon per URL; missing ones are the generic icon of the name. Does
    // nothing while a drag from this source runs, without URLs, without a source in a window, or unless the
    // left button is down. Returns when the drag ended (Qt runs the drag in a nested event loop).
    void beginDrag(const QList<QUrl> &urls, const Uuid &pane, QWidget *source,
                   const QList<QIcon> &icons = {});

    // Drags `data` out of the pane `pane`, as beginDrag above does, with the picture of `icons` (at least
    // one). The drag takes `data`; it is dropped when the drag does not start.
    void beginDrag(std::unique_ptr<QMimeData> data, const QList<QIcon> &icons, const Uuid &pane,
                   QWidget *source);

    // What a drag of `urls` out of `pane` carries: the URLs and the pane's marker.
    static QMimeData *dragData(const QList<QUrl> &urls, const Uuid &pane);
    // The drag's picture: the icons at 32 by 32, the i-th one min(i, 4) * 4 pixels right of and below the
    // first, in the device pixel ratio given.
    static QPixmap dragPixmap(const QList<QIcon> &icons, qreal devicePixelRatio = 1);

private:
    FileDragSource() = default;

    std::optional<Uuid> origin_;
};

// The pane marker's format: "application/x-corvane-pane-" and the pane's UUID in lower case.
QString paneMarkerType(const Uuid &pane);
// Puts the marker of `pane` on `data`, with empty data; returns `data`.
QMimeData &markAsPaneDrag(QMimeData &data, const Uuid &pane);
// Whether a drag with `data` comes from `pane`: the drag under way started there, or `data` carries its
// marker.
bool isFromSamePane(const Uuid &pane, const QMimeData &data);

// What a pane takes: file URLs, and an item of any other kind (which may bring file contents or nothing).
inline const QStringList droppableTypes = {QStringLiteral("text/uri-list"),
                                           QStringLiteral("application/octet-stream")};
// The format in which KDE programs suggest a file name for dragged contents.
inline const QString suggestedNameType = QStringLiteral("application/x-kde-suggestedfilename");

// The local file URLs of a drop, in order; empty when there are none.
QList<QUrl> dragPasteboardFileURLs(const QMimeData &data);

// The offered format whose contents a drop turns into a file, with its type; none when no format qualifies.
struct FileRepresentation {
    QString format; // as offered (it may be an alias of the type's name)
    QMimeType type;
};
std::optional<FileRepresentation> fileRepresentationType(const QMimeData &data);

// File contents taken out of a drop while it ran.
struct DroppedContents {
    QByteArray bytes;
    std::optional<QString> suggestedName;
    QMimeType type;
};
// The contents of the format fileRepresentationType picks, with the suggested name; none without such a
// format. Call during the drop event.
std::optional<DroppedContents> takeDroppedContents(const QMimeData &data);

// Writes `bytes` to a new file in a new folder "corvane-drop-<upper-case UUID>" (mode 0700) inside `parent`
// (the temporary folder when empty), mode 0600, never following or replacing anything there. The name is the
// suggested one with "/" and ":" turned into "-", with the type's extension added when it has none; a name
// PathSafety refuses becomes "Dropped." and the type's extension ("data" without one). Returns the new
// file's URL; none on any failure (nothing is left behind then). Blocking; any thread.
std::optional<QUrl> copyDroppedFile(const QByteArray &bytes, const std::optional<QString> &suggestedName,
                                    const QMimeType &type, const QString &parent = {});

// The files a drop brings: the pasteboard's file URLs when there are any, else the file copyDroppedFile
// makes of `contents`, else none. Blocking (it may write a file); any thread.
QList<QUrl> droppedURLs(const QList<QUrl> &pasteboardURLs, const std::optional<DroppedContents> &contents,
                        const QString &parent = {});

} // namespace corvane
