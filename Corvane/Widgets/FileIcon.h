#pragma once

#include "TransferCore/RemoteEntry.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace corvane {

// An icon view that draws a generic icon at once and replaces it with the item's own icon, which a
// background fetch finds on the local disk. The fetch runs whenever the view comes into view and whenever
// its path changes; hiding the view drops a fetch still running. Until the new fetch ends, the icon from
// the previous one stays. The icon is drawn smoothly scaled to fit the frame the caller gives the view, and
// the view is hidden from accessibility (the row it sits in carries the name).
//
// The fetch finds only icon names, on the icon loop's thread ("app.corvane.icons"); the QIcon itself is made
// on the GUI thread, which is the only place Qt allows it. The fetch's path and its result cross between the
// threads as plain bytes under the fetch's own mutex, never as shared Qt data. The views live on the GUI
// thread.
class FetchedIconView : public QWidget {
    Q_OBJECT
public:
    // Blocking lookup of the icon names for what is at a local path, best first; none when nothing is
    // there. Runs on the icon loop's thread, so it may touch no GUI object.
    using Fetch = std::optional<QStringList> (*)(const QString &path);

    // The icon drawn now: the fetched one when there is one, else the placeholder.
    QIcon shownIcon() const;
    bool hasFetchedIcon() const { return fetched_.has_value(); }

    QSize sizeHint() const override { return {16, 16}; }

signals:
    // A fetch ended and its result was taken (tests wait for it).
    void fetchEnded();

protected:
    FetchedIconView(Fetch fetch, QWidget *parent);
    ~FetchedIconView() override;

    virtual QIcon placeholderIcon() const = 0;
    // Sets the path the fetch looks at; none drops the fetched icon at once. A changed path fetches again.
    void setFetchPath(std::optional<QString> path);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct PendingFetch;

    void startFetch();
    void dropPendingFetch();
    void takeFetchedNames();

    Fetch fetch_;
    std::optional<QString> path_;
    std::optional<QIcon> fetched_;
    std::shared_ptr<PendingFetch> pending_; // the one fetch whose result this view still wants
};

// The icon of one entry of a listing: a generic icon chosen by the entry's kind and name, replaced by the
// icon of what is at its local path (absent for entries on a server or inside an archive).
class FileIcon : public FetchedIconView {
    Q_OBJECT
public:
    FileIcon(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath,
             QWidget *parent = nullptr);

    // Shows another entry; the fetch runs again only when the local path changed.
    void setEntry(RemoteEntry::Kind kind, QString name, std::optional<QString> localPath);

    // The theme icon names of the generic icon, best first: the folder for a folder, generic data for
    // `other`, and for files and links the MIME type of the name's extension (its icon, then its generic
    // icon, then generic data). Pure; any thread.
    static QStringList placeholderNames(RemoteEntry::Kind kind, const QString &name);
    // The generic icon itself. GUI thread.
    static QIcon placeholder(RemoteEntry::Kind kind, const QString &name);
    // For a listed entry: a symbolic link as what it leads to (a folder, else a file by its name) with
    // "emblem-symbolic-link" after it; any other kind as above. Pure; any thread.
    static QStringList placeholderNames(const RemoteEntry &entry, const QString &name);
    static QIcon placeholder(const RemoteEntry &entry, const QString &name);

    // The icon names for what is at `path` now, as the desktop's file managers judge it: a file by its name,
    // and by its first bytes where the name does not tell (a script or picture without an extension, a
    // program); a pipe, socket or device by its kind, never opened; a folder as "folder", or as the home or
    // XDG user folder it is ("user-home", "user-desktop", "folder-documents"...), or as the volume mounted
    // there. A symbolic link ends with "emblem-symbolic-link" and a file that cannot be read with
    // "emblem-unreadable" (marks drawn on the icon, see IconTheme::firstOf). None when nothing is there.
    // Blocking; any thread.
    static std::optional<QStringList> localIconNames(const QString &path);

protected:
    QIcon placeholderIcon() const override { return placeholder(kind_, name_); }

private:
    RemoteEntry::Kind kind_;
    QString name_;
};

// The icon of one mounted volume: the generic disk, replaced by the icon for the kind of volume mounted at
// its path (optical, network, removable or fixed) when something is there.
class VolumeIcon : public FetchedIconView {
    Q_OBJECT
public:
    explicit VolumeIcon(QString path, QWidget *parent = nullptr);

    void setPath(QString path);

    static constexpr const char *placeholderName = "drive-harddisk";

    // The icon names for the volume that holds `path`; none when nothing is there. Blocking; any thread.
    static std::optional<QStringList> volumeIconNames(const QString &path);

protected:
    QIcon placeholderIcon() const override;
};

} // namespace corvane
