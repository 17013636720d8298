#pragma once

// What a pane's views hand over to the application: the work behind a pane that belongs to a controller the
// views do not reach (the copy of dropped files, opening a file with the desktop, remembering a server
// folder, a disconnect) and the few facts of the application that a view shows. The views ask through the
// members below; the application model has each owner answer its own once, as it builds them
// (answerPaneHandoffs in Corvane/App/PaneHandoffAnswers.h). An ask that nobody answers does nothing and
// reads as no, as it does where a test builds panes without the application.
//
// Commands that need nothing but the focused pane go through the command registry instead; these carry
// what only the view knows: the dropped files, the row's entry, the pane a header shows.
//
// Owned by PaneSides, so it outlives every view: a result that arrives after its view went still reaches
// the application through it. GUI thread only.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QDBusConnection;

namespace corvane {

class ConnectionProfile;
class PaneModel;
struct RemoteEntry;

class PaneHandoffs : public QObject {
    Q_OBJECT
public:
    // What each owner answers with.
    struct Answers {
        // The transfers': copies the dropped `urls` into `folder` of `pane` while it still shows `location`.
        std::function<void(const QList<QUrl> &urls, PaneModel &pane, const std::string &folder,
                           const std::string &location)>
            receiveDrop;
        // The transfers': whether the desktop clipboard still holds what the last Copy or Cut wrote.
        std::function<bool()> clipboardIsCurrent;
        // Edit and open's: opens the file of this computer at `path` (the row `entry`) as the open
        // disposition says; a refusal goes to the application's failure alert.
        std::function<void(const RemoteEntry &entry, const std::string &path)> openLocalEntry;
        // Edit and open's: the bus the desktop's file manager is reached on; the session bus without it.
        std::function<QDBusConnection()> desktopBus;
        // The window's: shows `url` in the quick look panel.
        std::function<void(const QUrl &url)> quickLook;
        // The application's failure alert: shows `message`.
        std::function<void(const QString &message)> reportFailure;
        // The application's folder where the files promised for dragged server files are written; none leaves
        // such rows undraggable.
        std::filesystem::path promiseFolder;
        // The connections': a dragged server file's promise could not be kept, for the reason `message`.
        std::function<void(const QString &message)> reportPromiseFailure;
        // The favorites': remembers the server folder `pane` shows; the message to show, or none.
        std::function<QFuture<std::optional<QString>>(PaneModel &pane)> rememberFolder;
        // The favorites': whether the server folder `pane` shows is a favourite of its server.
        std::function<bool(const PaneModel &pane)> isRememberedFolder;
        // The servers': disconnects the server saved as `profile`.
        std::function<void(const ConnectionProfile &profile)> disconnectServer;
    };

    explicit PaneHandoffs(QObject *parent = nullptr);
    ~PaneHandoffs() override;

    // Replaces every answer.
    void answer(Answers answers);

    // -- The asks: each as its answer above; nothing (false, none) without one --
    void receiveDrop(const QList<QUrl> &urls, PaneModel &pane, const std::string &folder,
                     const std::string &location) const;
    bool clipboardIsCurrent() const;
    void openLocalEntry(const RemoteEntry &entry, const std::string &path) const;
    QDBusConnection desktopBus() const;
    void quickLook(const QUrl &url) const;
    void reportFailure(const QString &message) const;
    const std::filesystem::path &promiseFolder() const { return answers_.promiseFolder; }
    void reportPromiseFailure(const QString &message) const;
    // A ready future of none without an answer.
    QFuture<std::optional<QString>> rememberFolder(PaneModel &pane) const;
    bool canRememberFolder() const { return bool(answers_.rememberFolder); }
    bool isRememberedFolder(const PaneModel &pane) const;
    void disconnectServer(const ConnectionProfile &profile) const;

signals:
    // The keyboard goes back to the focused pane (the command line was left or hidden).
    void keyboardReturned();
    // A server favourite was added or removed: isRememberedFolder may answer otherwise now.
    void favoritesChanged();

private:
    Answers answers_;
};

} // namespace corvane
