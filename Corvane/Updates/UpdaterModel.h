#pragma once

// The application's model of the updater: whether betas are offered, the version of the update last found,
// whether a check can start now, and the relaunch that installs an update held back while transfers run.
// It answers the engine's questions (UpdateEngineDelegate) and drives it; the rest of the application
// starts checks through engine(). GUI thread only.
//
// The hold before the relaunch is a question, not a nested event loop: holdRelaunch parks a
// RelaunchQuestion (relaunchQuestion() is then set and relaunchQuestionChanged is signalled), the alert
// answers it with answerRelaunchQuestion.

#include "Corvane/Updates/UpdateEngine.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class CommandRegistry;

// The alert before a relaunch while transfers run.
struct RelaunchQuestion {
    int activeTransfers = 0;
};

enum class RelaunchAnswer {
    installWhenTransfersFinish, // "Install When Transfers Finish", the default button
    installNow,                 // "Install Now"
};

class UpdaterModel : public QObject, public UpdateEngineDelegate {
    Q_OBJECT

public:
    // Reads "updates.receivesBetas", makes the engine and, while it checks automatically, starts a silent
    // check at once.
    UpdaterModel(UserDefaults &settings, UpdateEngineSetup setup, QObject *parent = nullptr);
    ~UpdaterModel() override;

    // The program's version ("0.1.0"), "?" when the build has none.
    static const std::string &currentVersion();
    // The program's build number, which orders updates; 0 when the build has none.
    static std::int64_t currentBuild();

    // The number of transfers still under way; 0 until the application hands over its count.
    void setActiveTransfers(std::function<int()> count) { activeTransfers_ = std::move(count); }

    bool receivesBetas() const { return receivesBetas_; }
    // Stores the choice, clears availableVersion and, while checks are automatic, checks again silently.
    void setReceivesBetas(bool on);

    bool checksAutomatically() const { return engine_->checksAutomatically(); }
    void setChecksAutomatically(bool on) { engine_->setChecksAutomatically(on); }

    bool canCheck() const { return canCheck_; }
    bool waitsForTransfers() const { return waitsForTransfers_; }
    const std::optional<std::string> &availableVersion() const { return availableVersion_; }

    UpdateEngine &engine() { return *engine_; }

    // Registers "Check for Updates…", enabled while canCheck, owned as "updater".
    void registerCommands(CommandRegistry &registry);

    const std::optional<RelaunchQuestion> &relaunchQuestion() const { return relaunchQuestion_; }
    void answerRelaunchQuestion(RelaunchAnswer answer);

    // UpdateEngineDelegate
    std::set<std::string> offeredChannels() const override;
    void updateFound(const UpdateItem &update) override;
    void noUpdateFound() override;
    void userChoseForUpdate(UpdateChoice choice) override;
    bool holdRelaunch(std::function<void()> resume) override;

    // How often a held relaunch looks at the transfer count again.
    static constexpr int transferLookMilliseconds = 2000;

signals:
    void canCheckChanged();
    void waitsForTransfersChanged();
    void availableVersionChanged();
    void relaunchQuestionChanged();

private:
    void setCanCheck(bool value);
    void setWaitsForTransfers(bool value);
    void setAvailableVersion(std::optional<std::string> value);
    void lookAtTransfers();

    UserDefaults &settings_;
    std::function<int()> activeTransfers_ = [] { return 0; };
    bool receivesBetas_ = false;
    bool canCheck_ = false;
    bool waitsForTransfers_ = false;
    std::optional<std::string> availableVersion_;
    std::optional<RelaunchQuestion> relaunchQuestion_;
    std::function<void()> resume_;
    QTimer transferLook_;
    std::unique_ptr<UpdateEngine> engine_;
};

} // namespace corvane
