/*
 * Keeps the updater's state for the rest of the application and stands between the update engine
 * and the running transfers. The engine calls in with what it found and asks holdRelaunch before
 * it restarts the program. If transfers run, the model keeps the engine's continuation in resume_
 * and raises a question; the answer either runs it at once or leaves it to lookAtTransfers, which
 * polls until the transfer count reaches zero.
 */
#include "Corvane/Updates/UpdaterModel.h"

#include "Corvane/Commands/CommandRegistry.h"

#include "Platform/UserDefaults.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION ""
#endif
#ifndef CORVANE_BUILD_NUMBER
#define CORVANE_BUILD_NUMBER 0
#endif

namespace corvane {

namespace {

constexpr std::string_view receivesBetasKey = "updates.receivesBetas";

} // namespace

UpdaterModel::UpdaterModel(UserDefaults &settings, UpdateEngineSetup setup, QObject *parent)
    : QObject(parent), settings_(settings)
{
    // Read before the engine is made, because the engine gets this model as its delegate and
    // offeredChannels answers from this field.
    receivesBetas_ = settings_.boolValue(receivesBetasKey);
    transferLook_.setInterval(transferLookMilliseconds);
    connect(&transferLook_, &QTimer::timeout, this, &UpdaterModel::lookAtTransfers);
    engine_ = std::make_unique<UpdateEngine>(settings_, *this, std::move(setup));
    if (engine_->checksAutomatically())
        engine_->startBackgroundCheck();
    // Copied once by hand, since the connection below only brings later changes.
    setCanCheck(engine_->canCheck());
    connect(engine_.get(), &UpdateEngine::canCheckChanged, this, &UpdaterModel::setCanCheck);
}

UpdaterModel::~UpdaterModel()
{
    // The engine reports to this model; it goes first.
    engine_.reset();
}

const std::string &UpdaterModel::currentVersion()
{
    static const std::string version = std::string(CORVANE_VERSION).empty() ? "?" : CORVANE_VERSION;
    return version;
}

std::int64_t UpdaterModel::currentBuild()
{
    return CORVANE_BUILD_NUMBER;
}

void UpdaterModel::setReceivesBetas(bool on)
{
    // Set before the new check starts, so that offeredChannels already answers with the new
    // choice. The version found earlier is cleared because it may come from a channel no longer
    // offered.
    receivesBetas_ = on;
    settings_.setBool(receivesBetasKey, on);
    setAvailableVersion(std::nullopt);
    if (engine_->checksAutomatically())
        engine_->startBackgroundCheck();
}

std::set<std::string> UpdaterModel::offeredChannels() const
{
    if (receivesBetas_)
        return {std::string(betaUpdateChannel)};
    return {};
}

void UpdaterModel::updateFound(const UpdateItem &update)
{
    setAvailableVersion(update.version);
}

void UpdaterModel::noUpdateFound()
{
    setAvailableVersion(std::nullopt);
}

void UpdaterModel::userChoseForUpdate(UpdateChoice choice)
{
    // Only skipping withdraws the version; after a dismissal it stays available.
    if (choice == UpdateChoice::skip)
        setAvailableVersion(std::nullopt);
}

// False means nothing is held and resume was not kept, so the caller goes on by itself. True means
// this model now has to run resume later. It is stored before the signal, as a slot may answer the
// question straight away.
bool UpdaterModel::holdRelaunch(std::function<void()> resume)
{
    const int count = activeTransfers_();
    if (count < 1)
        return false;
    resume_ = std::move(resume);
    relaunchQuestion_ = RelaunchQuestion{count};
    emit relaunchQuestionChanged();
    return true;
}

void UpdaterModel::answerRelaunchQuestion(RelaunchAnswer answer)
{
    if (!relaunchQuestion_)
        return;
    // Cleared before the signal, so the alert sees no question and closes, and a second answer
    // returns at the top.
    relaunchQuestion_.reset();
    emit relaunchQuestionChanged();
    if (answer == RelaunchAnswer::installNow) {
        // resume_ is emptied before the call, so the continuation cannot run twice even if it
        // leads back here.
        auto resume = std::exchange(resume_, nullptr);
        if (resume)
            resume();
        return;
    }
    setWaitsForTransfers(true);
    // The first look is at once: transfers that ended while the alert was open do not cost a wait.
    lookAtTransfers();
}

void UpdaterModel::lookAtTransfers()
{
    // With transfers still running, the first look starts the timer and later ones leave it going.
    // If the count is 2 at first and 0 by the second tick, the relaunch resumes after about 4
    // seconds.
    if (activeTransfers_() > 0) {
        if (!transferLook_.isActive())
            transferLook_.start();
        return;
    }
    transferLook_.stop();
    setWaitsForTransfers(false);
    auto resume = std::exchange(resume_, nullptr);
    if (resume)
        resume();
}

// Signals only a real change, and only after storing it, so a slot that calls canCheck() reads the
// new value. The two setters below keep the same rule.
void UpdaterModel::setCanCheck(bool value)
{
    if (value == canCheck_)
        return;
    canCheck_ = value;
    emit canCheckChanged();
}

void UpdaterModel::setWaitsForTransfers(bool value)
{
    if (value == waitsForTransfers_)
        return;
    waitsForTransfers_ = value;
    emit waitsForTransfersChanged();
}

void UpdaterModel::setAvailableVersion(std::optional<std::string> value)
{
    if (value == availableVersion_)
        return;
    availableVersion_ = std::move(value);
    emit availableVersionChanged();
}

void UpdaterModel::registerCommands(CommandRegistry &registry)
{
    // Both functions capture this model, so they must not be called once it is gone.
    registry.add(
        MenuCommand::checkForUpdates, "updater", [this] { engine().checkForUpdates(); },
        [this] { return canCheck(); });
}

} // namespace corvane
