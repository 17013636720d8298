/*
 * Passes each reachability report on twice: at once into the atomic flag, and through a queued
 * call to apply, which drops repeats, emits the change and runs the return handler. A second start
 * is ignored, along with its handler.
 */
#include "Platform/NetworkMonitor.h"

#include "TransferCore/SystemLog.h"

namespace corvane {

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent) {}

void NetworkMonitor::start(Handler onReturn, Source source)
{
    if (started_)
        return;
    started_ = true;
    onReturn_ = std::move(onReturn);
    if (source == Source::reportsOnly)
        return;
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByName(QStringLiteral("networkmanager")) &&
        !QNetworkInformation::loadDefaultBackend()) {
        SystemLog::write(SystemLog::Level::error, "network",
                         "no network information: the network counts as always available");
        return;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    // Connected before the current state is read, so that no change falls between the two.
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::report);
    report(information->reachability());
}

void NetworkMonitor::report(QNetworkInformation::Reachability reachability)
{
    const bool available = reachability != QNetworkInformation::Reachability::Disconnected;
    flag_->write(available);
    QMetaObject::invokeMethod(
        this, [this, available] { apply(available); }, Qt::QueuedConnection);
}

void NetworkMonitor::apply(bool available)
{
    // isAvailable_ begins as true, so a first report of an available network ends here and the
    // return handler stays quiet.
    if (available == isAvailable_)
        return;
    isAvailable_ = available;
    emit availabilityChanged(available);
    if (available && onReturn_)
        onReturn_();
}

} // namespace corvane
