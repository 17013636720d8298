#pragma once

// The launcher entry of the desktops that have one (the docks and task managers that follow Unity's
// launcher API): the broadcast signal com.canonical.Unity.LauncherEntry.Update on the session bus, with the
// application's desktop entry and the properties of the badge (Platform/TransferBadge.h). A desktop without
// such a launcher hears the signal and does nothing; nothing answers it, so nothing waits.
//
// Every update sends one signal, changed or not, so that a launcher started late learns the state at the
// next update. Use from the GUI thread.

#include "Platform/LauncherBadge.h"

#include <QDBusConnection>

namespace corvane {

class LauncherEntry final : public LauncherBadge {
public:
    // The desktop entry the launcher shows the badge on (Corvane/Desktop/corvane.desktop).
    static constexpr const char *applicationURI = "application://corvane.desktop";
    // The object the signal comes from; nothing is served there.
    static constexpr const char *objectPath = "/app/corvane/LauncherEntry";
    static constexpr const char *interfaceName = "com.canonical.Unity.LauncherEntry";

    // Signals on `bus` (the session bus; tests give a private one).
    explicit LauncherEntry(QDBusConnection bus);

    void update(std::int64_t active, std::int64_t attention, std::optional<double> progress,
                bool showsProgress) override;

private:
    QDBusConnection bus_;
};

} // namespace corvane
