#pragma once

// What's New: the release notes shipped with the program (the resource ":/WhatsNew.json"), the releases the
// sheet shows now, and the version the user last started.
//
// At construction the model loads the notes, decides what to show and stores the running version under
// "whatsNew.lastSeenVersion" at once, whatever it decided: so an update's notes show at most once on their
// own, even when the program quits before the sheet is closed. A missing or unreadable resource gives no
// notes: nothing is shown, at start or on request, and nothing is said.
//
// "Has run before" means that the settings file was there when the store read it. The display language is
// Polish when the first of the desktop's preferred languages is Polish, else English, chosen once.
//
// The notes come from a compiled-in resource, so reading them touches no disk. GUI thread only.

#include "TransferCore/ReleaseNotes/ReleaseNotes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CommandRegistry;

class UserDefaults;

class WhatsNewModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view lastSeenVersionKey = "whatsNew.lastSeenVersion";
    // The release notes built into the program.
    static const QString resourcePath;
    // How many releases the menu request shows at most.
    static constexpr std::size_t recentReleaseCount = 3;

    struct Setup {
        QString notesPath = resourcePath;
        std::string currentVersion;     // UpdaterModel::currentVersion() in the application
        QStringList preferredLanguages; // QLocale().uiLanguages() in the application
    };

    // Reads the notes and "whatsNew.lastSeenVersion", fills releases and stores the running version.
    WhatsNewModel(UserDefaults &settings, Setup setup, QObject *parent = nullptr);
    // The application's: the program's version and the desktop's languages.
    explicit WhatsNewModel(UserDefaults &settings, QObject *parent = nullptr);

    // "pl" when the first language is "pl" or a Polish variant ("pl-PL"), else "en". Pure.
    static std::string languageFor(const QStringList &preferredLanguages);

    // The releases to show now, newest first; empty when nothing is to be shown.
    const std::vector<ReleaseNotes::Release> &releases() const { return releases_; }
    // Replaces the releases, telling releasesChanged only when they differ. Empty ends the display.
    void setReleases(std::vector<ReleaseNotes::Release> releases);

    // The newest releases up to the running version, at most recentReleaseCount of them, each with its notes
    // for users.
    void showRecentReleases();
    // Registers "What's New in Corvane" (showRecentReleases), owned as "what's new".
    void registerCommands(CommandRegistry &registry);

    // The whole document as loaded; without releases when the resource was missing or unreadable.
    const ReleaseNotes &notes() const { return notes_; }
    const std::string &language() const { return language_; }
    const std::string &currentVersion() const { return currentVersion_; }

signals:
    void releasesChanged();

private:
    std::vector<ReleaseNotes::Release> releases_;
    ReleaseNotes notes_;
    std::string currentVersion_;
    std::string language_;
};

} // namespace corvane
