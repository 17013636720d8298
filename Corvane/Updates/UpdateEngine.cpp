/*
 * Takes an update from check to relaunch. A check builds its request from the settings, the setup
 * and the delegate, runs in the background and ends in finish, which informs the delegate and, for
 * a shown check, the dialog. An install answer to a found dialog leads to install and then
 * swapAndRelaunch, at once or when the delegate resumes it. checking_ keeps a second check from
 * starting, and dialog changes go through setDialog, which signals only real changes.
 */
#include "Corvane/Updates/UpdateEngine.h"

#include "Corvane/Updates/UpdateDownload.h"
#include "Corvane/Updates/UpdateInstall.h"
#include "Platform/UserDefaults.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::string_view feedURLKey = "updates.feedURL";
constexpr std::string_view checksAutomaticallyKey = "updates.checksAutomatically";
constexpr std::string_view skippedBuildKey = "updates.skippedBuild";

} // namespace

UpdateEngine::UpdateEngine(UserDefaults &settings, UpdateEngineDelegate &delegate, UpdateEngineSetup setup,
                           QObject *parent)
    : QObject(parent), settings_(settings), delegate_(delegate), setup_(std::move(setup))
{
    automaticTimer_.setInterval(automaticCheckMilliseconds);
    connect(&automaticTimer_, &QTimer::timeout, this, [this] {
        // The setting is read at each tick, so switching it takes effect without touching the
        // timer.
        if (checksAutomatically())
            startBackgroundCheck();
    });
    automaticTimer_.start();
    updateCanCheck();
}

bool UpdateEngine::checksAutomatically() const
{
    const auto stored = settings_.object(checksAutomaticallyKey);
    // A stored value that is not a Boolean counts as on, like a missing one.
    return !stored || !stored->is_boolean() || stored->get<bool>();
}

void UpdateEngine::setChecksAutomatically(bool on)
{
    settings_.setBool(checksAutomaticallyKey, on);
}

std::string UpdateEngine::feedURL() const
{
    return settings_.text(feedURLKey).value_or(std::string());
}

void UpdateEngine::updateCanCheck()
{
    const bool can = !checking_ && !feedURL().empty() && setup_.key.has_value();
    if (can == canCheck_)
        return;
    canCheck_ = can;
    emit canCheckChanged(can);
}

void UpdateEngine::startBackgroundCheck()
{
    start(Mode::silent);
}

void UpdateEngine::checkForUpdates()
{
    start(Mode::shown);
}

void UpdateEngine::start(Mode mode)
{
    // The feed address may have changed in the settings since canCheck_ was last computed, so it
    // is refreshed before it decides.
    updateCanCheck();
    if (!canCheck_)
        return;
    UpdateCheckRequest request;
    request.feedURL = feedURL();
    request.key = setup_.key;
    request.fetch = setup_.fetch;
    request.rules.currentBuild = setup_.currentBuild;
    request.rules.receivesBetas = delegate_.offeredChannels().contains(std::string(betaUpdateChannel));
    if (settings_.object(skippedBuildKey))
        request.rules.skippedBuild = settings_.integerValue(skippedBuildKey);
    // Set before updateCanCheck, which reads it and so turns canCheck_ off while the check runs.
    checking_ = true;
    updateCanCheck();
    showsResult_ = mode == Mode::shown;
    if (showsResult_)
        setDialog({UpdateDialogState::Kind::checking, std::nullopt, {}});
    // The request is captured by value, so the background work uses no member of the engine; the
    // second function gets the result and may touch them.
    running_ = runInBackground(
        this, [request](std::stop_token stop) { return checkForUpdate(request, stop); },
        [this, mode](const Outcome<UpdateCheckOutcome> &outcome) {
            checking_ = false;
            updateCanCheck();
            // answer may have cleared showsResult_ while the check ran. A shown check then
            // finishes as a silent one: the delegate still hears of a found update, but no dialog
            // opens.
            finish(mode == Mode::shown && showsResult_ ? Mode::shown : Mode::silent,
                   outcome.succeeded() ? outcome.value()
                                       : UpdateCheckOutcome{UpdateCheckOutcome::Kind::failed, std::nullopt,
                                                            outcome.error().message()});
        });
}

void UpdateEngine::finish(Mode mode, const UpdateCheckOutcome &outcome)
{
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::found:
        delegate_.updateFound(*outcome.update);
        if (mode == Mode::shown)
            setDialog({programFolderIsWritable() ? UpdateDialogState::Kind::found
                                                 : UpdateDialogState::Kind::systemInstall,
                       outcome.update,
                       {}});
        return;
    case UpdateCheckOutcome::Kind::none:
        delegate_.noUpdateFound();
        if (mode == Mode::shown)
            setDialog({UpdateDialogState::Kind::upToDate, std::nullopt, {}});
        return;
    case UpdateCheckOutcome::Kind::failed:
        // A silent check that fails says nothing; the next one tries again.
        if (mode == Mode::shown)
            setDialog({UpdateDialogState::Kind::failed, std::nullopt, outcome.failure});
        return;
    }
}

void UpdateEngine::answer(UpdateChoice choice)
{
    const bool offered = dialog_.kind == UpdateDialogState::Kind::found ||
                         dialog_.kind == UpdateDialogState::Kind::systemInstall;
    // The update and the dialog's kind are copied here because setDialog({}) below resets dialog_,
    // which holds them.
    const auto update = dialog_.update;
    const auto dialogOffered = dialog_.kind;
    // A check whose dialog was closed while it ran ends silently.
    showsResult_ = false;
    setDialog({});
    if (!offered || !update)
        return;
    // chooseUpdate passes over the skipped build and lower ones: after skipping 12, build 13 is
    // offered again.
    if (choice == UpdateChoice::skip)
        settings_.setInteger(skippedBuildKey, update->build);
    delegate_.userChoseForUpdate(choice);
    // For a systemInstall dialog the delegate learns of the choice, but nothing is downloaded, as
    // the program's folder cannot be replaced.
    if (choice == UpdateChoice::install && dialogOffered == UpdateDialogState::Kind::found)
        install(*update);
}

void UpdateEngine::install(const UpdateItem &update)
{
    setDialog({UpdateDialogState::Kind::installing, update, {}});
    // A copy for the background work, which must not read setup_ from another thread.
    const UpdateEngineSetup setup = setup_;
    running_ = runInBackground(
        this,
        [update, setup](std::stop_token stop) {
            const auto archive = downloadUpdate(update, setup.downloadFolder, setup.fetch, stop);
            auto staged = stageUpdate(archive, setup.programFolder, setup.programName, stop);
            std::error_code ignored;
            // The archive is not needed once unpacked, and failing to delete it does not fail the
            // install.
            std::filesystem::remove(archive, ignored);
            return staged;
        },
        [this](const Outcome<std::filesystem::path> &outcome) {
            if (!outcome.succeeded()) {
                setDialog({UpdateDialogState::Kind::failed, std::nullopt, outcome.error().message()});
                return;
            }
            setDialog({});
            const auto staged = outcome.value();
            // The delegate may keep the resume function longer than the engine lives; the guarded
            // pointer then makes a late call do nothing.
            QPointer<UpdateEngine> self(this);
            const bool held = delegate_.holdRelaunch([self, staged] {
                if (self)
                    self->swapAndRelaunch(staged);
            });
            if (!held)
                swapAndRelaunch(staged);
        });
}

void UpdateEngine::swapAndRelaunch(const std::filesystem::path &staged)
{
    try {
        swapProgramFolders(setup_.programFolder, staged);
    } catch (const UpdateFetchError &error) {
        setDialog({UpdateDialogState::Kind::failed, std::nullopt, error.what()});
        return;
    }
    // Settings are flushed before the relaunch because a successful one replaces the process, and
    // no code after it would run to save them.
    settings_.flush();
    const auto relaunch = setup_.relaunch ? setup_.relaunch : relaunchProgram;
    const std::string failure = relaunch(setup_.programFolder / setup_.programName, setup_.arguments);
    setDialog({UpdateDialogState::Kind::failed, std::nullopt, failure});
}

void UpdateEngine::setDialog(UpdateDialogState state)
{
    if (state == dialog_)
        return;
    dialog_ = std::move(state);
    emit dialogChanged();
}

bool UpdateEngine::programFolderIsWritable() const
{
    if (setup_.programFolder.empty())
        return false;
    // Both folders are checked, since putting another folder in this one's place changes entries
    // in the parent as well.
    const auto parent = setup_.programFolder.parent_path();
    return ::access(parent.c_str(), W_OK) == 0 && ::access(setup_.programFolder.c_str(), W_OK) == 0;
}

} // namespace corvane
