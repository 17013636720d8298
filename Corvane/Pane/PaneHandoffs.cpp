/*
 * Passes requests from a pane's views on to functions that the application supplies through
 * answer(). Each ask checks that its function is set before calling it, since calling an empty
 * std::function throws. Where a result is expected, a missing answer gives a neutral one: false,
 * the session bus or a finished future.
 */
#include "Corvane/Pane/PaneHandoffs.h"

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/RemoteEntry.h"

#include <QDBusConnection>

#include <utility>

namespace corvane {

PaneHandoffs::PaneHandoffs(QObject *parent) : QObject(parent) {}

PaneHandoffs::~PaneHandoffs() = default;

void PaneHandoffs::answer(Answers answers)
{
    // The whole set is replaced, so an answer left empty in the new set is gone even if it was
    // given before.
    answers_ = std::move(answers);
}

void PaneHandoffs::receiveDrop(const QList<QUrl> &urls, PaneModel &pane, const std::string &folder,
                               const std::string &location) const
{
    if (answers_.receiveDrop)
        answers_.receiveDrop(urls, pane, folder, location);
}

bool PaneHandoffs::clipboardIsCurrent() const
{
    return answers_.clipboardIsCurrent && answers_.clipboardIsCurrent();
}

void PaneHandoffs::openLocalEntry(const RemoteEntry &entry, const std::string &path) const
{
    if (answers_.openLocalEntry)
        answers_.openLocalEntry(entry, path);
}

QDBusConnection PaneHandoffs::desktopBus() const
{
    // The session bus is asked for only when no answer is set.
    return answers_.desktopBus ? answers_.desktopBus() : QDBusConnection::sessionBus();
}

void PaneHandoffs::quickLook(const QUrl &url) const
{
    if (answers_.quickLook)
        answers_.quickLook(url);
}

void PaneHandoffs::reportFailure(const QString &message) const
{
    if (answers_.reportFailure)
        answers_.reportFailure(message);
}

void PaneHandoffs::reportPromiseFailure(const QString &message) const
{
    if (answers_.reportPromiseFailure)
        answers_.reportPromiseFailure(message);
}

QFuture<std::optional<QString>> PaneHandoffs::rememberFolder(PaneModel &pane) const
{
    // The future is already finished and holds no message, so a caller can wait on it or chain to
    // it as usual.
    if (!answers_.rememberFolder)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return answers_.rememberFolder(pane);
}

bool PaneHandoffs::isRememberedFolder(const PaneModel &pane) const
{
    return answers_.isRememberedFolder && answers_.isRememberedFolder(pane);
}

void PaneHandoffs::disconnectServer(const ConnectionProfile &profile) const
{
    if (answers_.disconnectServer)
        answers_.disconnectServer(profile);
}

} // namespace corvane
