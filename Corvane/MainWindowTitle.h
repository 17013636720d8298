#pragma once

// The main window's title: "Corvane <version>", and while an update is known " — Update available
// (<version>)" after it (the desktop's windows have no subtitle to carry that).
//
// Progress of the transfers goes in front when there is some: "<progress> — Corvane <version>…", first so
// that a task bar that shortens titles still shows it. MainWindow::setTitleProgress is where it is handed
// in; an empty text takes it away. Pure; any thread.

#include <QString>

#include <optional>
#include <string>

namespace corvane {

struct MainWindowTitle {
    std::string version;                         // the running program's version, "?" when it has none
    std::optional<std::string> availableVersion; // the update last found, none when there is none
    QString progress;                            // the transfers' progress, empty when there is none

    QString text() const;
};

} // namespace corvane
