#include "Platform/LauncherEntry.h"

#include "Platform/TransferBadge.h"

#include <QDBusMessage>

namespace corvane {

LauncherEntry::LauncherEntry(QDBusConnection bus) : bus_(std::move(bus)) {}

void LauncherEntry::update(std::int64_t active, std::int64_t attention, std::optional<double> progress,
                           bool showsProgress)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), QStringLiteral("Update"));
    signal << QString::fromLatin1(applicationURI)
           << TransferBadge::decide(active, attention, progress, showsProgress).launcherProperties();
    // A bus that is not there takes nothing; there is no one to tell.
    bus_.send(signal);
}

} // namespace corvane
