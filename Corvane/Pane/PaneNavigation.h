#pragma once

// The spine of one pane: listing its location through its service, applying a listing, and every way the
// location changes (a path, the history, the enclosing folder, an entry, a server, an archive), with the
// history kept for them. Listings run on the background helper, numbered (refreshGeneration) so that only
// the latest is applied; a future that lists finishes once its listing was applied or dropped. Every
// asynchronous step finishes on the GUI thread.

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>
#include <string>
#include <vector>

namespace corvane {

class PaneModel;
struct PaneFactories;
class UserDefaults;

class PaneNavigation : public QObject {
    Q_OBJECT
public:
    // `factories` and `defaults` must outlive the navigation.
    PaneNavigation(PaneModel &pane, const PaneFactories &factories, UserDefaults &defaults);

    // Lists the location again. keepEntries: a refresh that keeps the shown entries, the cursor on its
    // entry (or a neighbour) and the marks of names still there; else a fresh load.
    QFuture<void> reload(bool keepEntries);
    // The one step under every folder change; a locked tab refuses another folder (Request::lockRefusal).
    QFuture<void> changeLocation(const std::string &path);
    QFuture<void> navigate(const std::string &path);
    QFuture<void> goBack();
    QFuture<void> goForward();
    // Up one level, with the cursor on the folder just left.
    QFuture<void> goToEnclosingFolder();
    QFuture<void> goToRoot();
    // Enters a folder (a file, link or unsafe name does nothing), or leaves a flat listing towards an entry.
    QFuture<void> open(const RemoteEntry &entry);
    // Points the pane at a server: no lock, no callbacks, no remembered folder, empty history.
    QFuture<void> attachService(std::shared_ptr<FileService> service, const std::string &location,
                                const ConnectionProfile &profile);
    // Back from an archive opened as a folder to the folder that held it, with the cursor on the archive.
    QFuture<void> leaveArchive();
    // The connection of `service` dropped. When the pane holds it (also behind an open archive), its next
    // listing first takes a live connection from PaneFactories::liveService; failing that, the listing fails.
    void connectionDropped(const std::shared_ptr<FileService> &service);
    // Whether the pane shows a server through a connection that dropped, and so lists through a new one.
    bool showsDroppedConnection() const;
    bool canGoUp() const;
    // Up to 10 earlier locations, most recent first, without the current one and without repeats.
    std::vector<std::string> recentLocations() const;
    // The number of the latest listing asked for.
    std::int64_t refreshGeneration() const { return refreshGeneration_.value(); }

private:
    bool refusedByLock(const std::string &path);
    QFuture<void> stepThroughHistory(bool back);
    // Goes to `path` as a new way on: the current folder joins the history.
    QFuture<void> leaveTo(const std::string &path);
    void listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done);
    // Takes the listing's entries out of `outcome`.
    void applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                      Outcome<ListingResult> outcome);
    void noteListingFailure(const std::shared_ptr<FileService> &service, const TransferError &error);
    void resetAfterFreshLoad();

    PaneModel &pane_;
    const PaneFactories &factories_;
    UserDefaults &defaults_;
    Generation refreshGeneration_;
    std::weak_ptr<FileService> droppedService_; // the last dropped connection the pane held
};

} // namespace corvane
