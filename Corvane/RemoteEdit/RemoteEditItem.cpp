/*
 * Holds the state of one file under edit and tells listeners which field changed. A setter assigns
 * before it emits, so a slot that reads the item back sees the new value. The quiet-spell timer
 * gets its interval and its timeout handler from RemoteEditModel::makeItem.
 */
#include "Corvane/RemoteEdit/RemoteEditItem.h"

namespace corvane {

RemoteEditItem::RemoteEditItem(RemoteEditSession session, RemoteEditStatus status, QString serverName,
                               QObject *parent)
    : QObject(parent), session_(std::move(session)), status_(std::move(status)),
      serverName_(std::move(serverName))
{
    pending_.setSingleShot(true);
    pending_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
}

void RemoteEditItem::setSession(RemoteEditSession session)
{
    if (session == session_)
        return;
    session_ = std::move(session);
    emit changed(Field::session);
}

void RemoteEditItem::setStatus(RemoteEditStatus status)
{
    // Compares kind, server state and failure text together, so a second failure with another text
    // is still told.
    if (status == status_)
        return;
    status_ = std::move(status);
    emit changed(Field::status);
}

void RemoteEditItem::setBusy(bool busy)
{
    if (busy == isBusy_)
        return;
    isBusy_ = busy;
    emit changed(Field::isBusy);
}

void RemoteEditItem::setRecheckWanted(bool wanted)
{
    if (wanted == recheckWanted_)
        return;
    recheckWanted_ = wanted;
    emit changed(Field::recheckWanted);
}

void RemoteEditItem::setWatcher(std::unique_ptr<DirectoryWatcher> watcher)
{
    watcher_ = std::move(watcher);
    emit changed(Field::watcher);
}

void RemoteEditItem::restartPending()
{
    // Starting a running QTimer begins its interval anew, so a burst of saves ends in one timeout.
    pending_.start();
    emit changed(Field::pending);
}

void RemoteEditItem::stopPending()
{
    if (!pending_.isActive())
        return;
    pending_.stop();
    emit changed(Field::pending);
}

} // namespace corvane
