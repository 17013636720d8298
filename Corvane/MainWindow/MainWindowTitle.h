#pragma once

// The main window's title: "Corvane <version>", and while an update is known " — Update available
// (<version>)" after it (the desktop's windows have no subtitle to carry that).
//
// The transfers' badge (a percentage, an attention count or "…") follows the title when there is one:
// "Corvane <version>… — <badge>". Pure; any thread.

#include <QString>

#include <optional>
#include <string>

namespace corvane {

struct MainWindowTitle {
    std::string version;                         // the running program's version, "?" when it has none
    std::optional<std::string> availableVersion; // the update last found, none when there is none
    QString badge;                               // the transfers' badge, empty when there is none

    QString text() const;
};

} // namespace corvane
