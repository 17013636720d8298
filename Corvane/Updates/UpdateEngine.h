#pragma once

// The update component the application drives: it checks our signed feed (UpdateCheck.h) on its own
// schedule and on request, tells its delegate what it found, and keeps the state of its own update dialog
// (found, up to date, failed) for the window that shows it. GUI thread only; the feed is fetched on the
// background helper and the result comes back as a value, dropped when a newer check replaced it.
//
// Settings it keeps itself: "updates.feedURL" (text; empty or missing means the engine never checks and
// canCheck stays false), "updates.checksAutomatically" (Bool, on unless stored off) and
// "updates.skippedBuild" (integer, the build the user chose to skip).

#include "Corvane/Threads/Background.h"
#include "Corvane/Updates/UpdateCheck.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class UserDefaults;

// What the user chose in the dialog about a found update.
enum class UpdateChoice {
    install,
    skip,    // "Skip This Version": the build is not offered again
    dismiss, // "Remind Me Later"
};

// The questions the engine asks and the reports it makes; all on the GUI thread.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    // The channels offered beside the default one ({"beta"} or none).
    virtual std::set<std::string> offeredChannels() const = 0;
    virtual void updateFound(const UpdateItem &update) = 0;
    virtual void noUpdateFound() = 0;
    virtual void userChoseForUpdate(UpdateChoice choice) = 0;
    // Asked just before the relaunch that installs an update: true postpones it until `resume` is called
    // (once, on the GUI thread); false lets it go on at once.
    virtual bool holdRelaunch(std::function<void()> resume) = 0;
};

// What the engine's own dialog shows.
struct UpdateDialogState {
    enum class Kind {
        hidden,
        checking,      // a user-initiated check is under way
        found,         // `update` is offered: install, skip or remind later
        upToDate,      // "Corvane is up to date."
        failed,        // `message` says why
        systemInstall, // `update` is offered, but the program's folder is not the user's to write
        installing,    // `update` is being downloaded, checked and unpacked
    };
    Kind kind = Kind::hidden;
    std::optional<UpdateItem> update;
    std::string message;

    bool operator==(const UpdateDialogState &) const = default;
};

struct UpdateEngineSetup {
    std::optional<UpdatePublicKey> key = builtInUpdateKey();
    std::int64_t currentBuild = 0;
    UpdateFetchOptions fetch;
    // The folder the program runs from; the dialog offers an install only when the user may write to the
    // folder that holds it.
    std::filesystem::path programFolder;
    // The program's file name inside it and the arguments it was started with (the first included).
    std::string programName = "corvane";
    std::vector<std::string> arguments;
    // Where downloads are kept ($XDG_CACHE_HOME/Corvane/updates).
    std::filesystem::path downloadFolder;
    // Replaces the process with the new program; returns only with why it failed. relaunchProgram unless a
    // test stands in.
    std::function<std::string(const std::filesystem::path &program,
                              const std::vector<std::string> &arguments)>
        relaunch;
};

class UpdateEngine : public QObject {
    Q_OBJECT

public:
    // The engine starts at once: with automatic checks on, the first silent check runs one day after
    // start unless startBackgroundCheck is called (the model calls it at start).
    UpdateEngine(UserDefaults &settings, UpdateEngineDelegate &delegate, UpdateEngineSetup setup,
                 QObject *parent = nullptr);

    bool checksAutomatically() const;
    void setChecksAutomatically(bool on);

    // A check that reports to the delegate only. Nothing when no check can start now.
    void startBackgroundCheck();
    // A check whose result the dialog shows. Nothing when no check can start now.
    void checkForUpdates();

    // The feed's address as the settings hold it; empty when none is set.
    std::string feedURL() const;

    // Whether a check can start now: a feed is set, a key is built in and no check is under way.
    bool canCheck() const { return canCheck_; }

    const UpdateDialogState &dialog() const { return dialog_; }
    // The user's answer in the dialog while it shows a found update (install, skip, remind later), or the
    // dialog closed (dismiss) in any other state.
    void answer(UpdateChoice choice);

    // The interval of the automatic checks.
    static constexpr int automaticCheckMilliseconds = 24 * 60 * 60 * 1000;

signals:
    void canCheckChanged(bool canCheck);
    void dialogChanged();

private:
    enum class Mode { silent, shown };
    void start(Mode mode);
    // Reports `outcome` to the delegate and, for a shown check, in the dialog.
    void finish(Mode mode, const UpdateCheckOutcome &outcome);
    void setDialog(UpdateDialogState state);
    void updateCanCheck();
    // Downloads, checks and unpacks `update`, then asks the delegate whether to hold the relaunch.
    void install(const UpdateItem &update);
    // Puts the staged folder in place and relaunches; shows why when either fails.
    void swapAndRelaunch(const std::filesystem::path &staged);
    bool programFolderIsWritable() const;

    UserDefaults &settings_;
    UpdateEngineDelegate &delegate_;
    UpdateEngineSetup setup_;
    QTimer automaticTimer_;
    BackgroundTask running_;
    bool checking_ = false;
    bool showsResult_ = false; // the running check's result goes to the dialog
    bool canCheck_ = false;
    UpdateDialogState dialog_;
};

} // namespace corvane
