#pragma once

// The desktop's applications for a file, as GIO knows them from the installed .desktop entries: the list an
// "Open With" menu offers, and the launch of one of them on one file or several.
//
// The list is GIO's for the file's MIME type (recommended applications first, then the fallback ones), each
// titled by its display name. A launch hands the file to the application as one argument of its command
// (GIO fills the entry's %f or %u field), never through a shell, so no character of the path is read as
// syntax. Whether a file may be handed on at all (runnable names, execute bits) is the caller's decision.
//
// Both calls read the desktop entries (and a launch starts a process): call them off the GUI thread. An
// Application may be handed between threads.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace corvane::OpenWith {

class Application {
public:
    const QString &id() const { return id_; }     // the desktop-file id, as "org.gnome.gedit.desktop"
    const QString &name() const { return name_; } // the display name

    // Starts the application on `path`; false, with GIO's words in `error` when given, when it could not.
    bool launch(const QString &path, QString *error = nullptr) const;
    // Starts it on `paths`, in that order: one process for all when its command takes several files (%F,
    // %U), else one process per file, as GIO does.
    bool launch(const QStringList &paths, QString *error = nullptr) const;

private:
    friend std::vector<Application> applicationsFor(const QString &);
    QString id_;
    QString name_;
    std::shared_ptr<void> info_; // the GAppInfo, released with the last copy
};

// The applications that open files of `mimeType`, in GIO's order; empty when there are none.
std::vector<Application> applicationsFor(const QString &mimeType);

} // namespace corvane::OpenWith
