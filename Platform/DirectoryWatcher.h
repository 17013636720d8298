#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvane {

// Watches one local folder and runs a callback when the folder's own entry or one of its direct entries
// changes: an entry created, deleted, moved in or out, written in place or given new attributes, or the
// folder itself deleted or moved away. It says only that something changed, never what.
//
// Why it looks like this: inotify is not recursive, so a change two levels down is never seen, while a
// change to a subfolder's own entry is. Events are read through a QSocketNotifier on the thread that made
// the watcher (the GUI thread), and bursts are coalesced: the first event after a quiet spell is delivered
// at once, later ones are gathered for `latency` and delivered as one call at the end of that spell.
// Reading a file, opening or closing it without writing, and listing the folder are not changes.
//
// The watcher belongs to its creator; destroying it closes the inotify descriptor and drops a batch that
// was still gathering, so no callback runs after that. Create, use and destroy it on one thread with an
// event loop.
class DirectoryWatcher {
public:
    static constexpr std::chrono::milliseconds latency{700};

    // Starts watching `path` (resolved through its symbolic links first; unresolved when that fails). No
    // watcher when inotify cannot be set up or the folder cannot be watched (missing, not readable, the
    // user's watch limit reached); nothing is reported then, and the caller leaves the folder unwatched.
    static std::unique_ptr<DirectoryWatcher> make(const QString &path, std::function<void()> onChange);

    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher &) = delete;
    DirectoryWatcher &operator=(const DirectoryWatcher &) = delete;

    // The watched folder's path after its symbolic links were resolved (bytes that are no UTF-8 repaired).
    const QString &path() const { return path_; }

private:
    DirectoryWatcher(int descriptor, QString path, std::function<void()> onChange);

    void readEvents();
    void endOfSpell();
    void deliver();

    int descriptor_;
    QString path_;
    std::function<void()> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer spell_;         // runs for `latency` after each delivery
    bool pending_ = false; // a change arrived during the current spell
};

} // namespace corvane
