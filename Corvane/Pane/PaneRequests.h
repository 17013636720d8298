#pragma once

// What a pane's views ask of the application: the work behind a pane that belongs to a controller the views
// do not reach (the copy of dropped files, opening a file with the desktop, quick look, a failure to show, a
// broken file promise, a disconnect) and the few facts of the application that a view shows.
//
// - An ask is a signal. The owner that does the work connects to it once, in the composition root
//   (Corvane/App/PaneRequestAnswers.h), and the application does not start while an ask has no receiver
//   (unanswered()), so a missed connection cannot pass as a silent no.
// - A fact is a pure virtual function: an application that leaves one out does not build.
// Commands that need nothing but the focused pane go through the command registry instead; these carry what
// only the view knows: the dropped files, the row's entry, the pane a header shows.
//
// The application model makes it before the sides, so it outlives every view: a result that arrives after its
// view went still reaches the application through it. GUI thread only.

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>

class QDBusConnection;

namespace corvane {

class ConnectionProfile;
class PaneModel;
struct RemoteEntry;

class PaneRequests : public QObject {
    Q_OBJECT
public:
    explicit PaneRequests(QObject *parent = nullptr);
    ~PaneRequests() override;

    // -- The facts --
    // Whether the desktop clipboard still holds what the last Copy or Cut wrote.
    virtual bool clipboardIsCurrent() const = 0;
    // The bus the desktop's file manager is reached on.
    virtual QDBusConnection desktopBus() const = 0;
    // Where the files promised for dragged server files are written; none leaves such rows undraggable.
    virtual std::filesystem::path promiseFolder() const = 0;
    // Whether the server folder `pane` shows is a favourite of its server.
    virtual bool isRememberedFolder(const PaneModel &pane) const = 0;
    // Remembers the server folder `pane` shows; the message to show, or none.
    virtual QFuture<std::optional<QString>> rememberFolder(PaneModel &pane) = 0;

    // The names of the asks (the signals below but the two notices) that nothing is connected to.
    QStringList unanswered() const;

signals:
    // -- The asks --
    // Copy the dropped `urls` into `folder` of `pane` while it still shows `location`.
    void dropReceived(const QList<QUrl> &urls, corvane::PaneModel *pane, const std::string &folder,
                      const std::string &location);
    // Open the file of this computer at `path` (the row `entry`) as the open disposition says.
    void openLocalEntryRequested(const corvane::RemoteEntry &entry, const std::string &path);
    // Show `url` in the quick look panel.
    void quickLookRequested(const QUrl &url);
    // Show `message` in the application's failure alert.
    void failureReported(const QString &message);
    // A dragged server file's promise could not be kept, for the reason `message`.
    void promiseFailed(const QString &message);
    // Disconnect the server saved as `profile`.
    void disconnectRequested(const corvane::ConnectionProfile &profile);

    // -- The notices, which the views follow --
    // The keyboard goes back to the focused pane (the command line was left or hidden).
    void keyboardReturned();
    // A server favourite was added or removed: isRememberedFolder may answer otherwise now.
    void favoritesChanged();
};

} // namespace corvane
