#include "Platform/DirectoryWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace corvane {

namespace {

// What counts as a change: entries made, removed, moved in or out, written or given new attributes, and the
// folder itself removed or moved. IN_EXCL_UNLINK leaves out writes to files that were already unlinked.
// The kernel adds IN_UNMOUNT, IN_IGNORED and IN_Q_OVERFLOW by itself; each of them is a change too.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

// The path with its symbolic links resolved, as bytes for the kernel; the given bytes when that fails.
QByteArray resolvedPath(const QByteArray &given)
{
    char *resolved = realpath(given.constData(), nullptr);
    if (!resolved)
        return given;
    QByteArray result(resolved);
    free(resolved);
    return result;
}

} // namespace

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::make(const QString &path, std::function<void()> onChange)
{
    const QByteArray resolved = resolvedPath(QFile::encodeName(path));
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    if (inotify_add_watch(descriptor, resolved.constData(), watchedEvents) < 0) {
        close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<DirectoryWatcher>(
        new DirectoryWatcher(descriptor, QString::fromUtf8(resolved), std::move(onChange)));
}

DirectoryWatcher::DirectoryWatcher(int descriptor, QString path, std::function<void()> onChange)
    : descriptor_(descriptor), path_(std::move(path)), onChange_(std::move(onChange)),
      notifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read))
{
    spell_.setSingleShot(true);
    spell_.setTimerType(Qt::PreciseTimer); // a coarse timer may end a spell up to 5% early
    spell_.setInterval(latency);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    QObject::connect(&spell_, &QTimer::timeout, [this] { endOfSpell(); });
}

DirectoryWatcher::~DirectoryWatcher()
{
    notifier_.reset();
    close(descriptor_);
}

void DirectoryWatcher::readEvents()
{
    // Every event the kernel gives us is a change (see watchedEvents), so the events are drained, not read.
    alignas(inotify_event) char buffer[16 * 1024];
    bool changed = false;
    for (;;) {
        const ssize_t count = read(descriptor_, buffer, sizeof buffer);
        if (count > 0) {
            changed = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained; 0 or another error: nothing more to read now
    }
    if (!changed)
        return;
    if (spell_.isActive()) {
        pending_ = true;
        return;
    }
    deliver();
}

void DirectoryWatcher::endOfSpell()
{
    if (pending_)
        deliver();
}

void DirectoryWatcher::deliver()
{
    // The callback may destroy this watcher: it runs from a copy, and nothing here is touched after it.
    pending_ = false;
    spell_.start();
    const std::function<void()> callback = onChange_;
    callback();
}

} // namespace corvane
