// The application model's transfer to a saved server: files of this computer staged for the user to confirm,
// once the server is open in the right side (Corvane/App/ServersController.h opens and disconnects servers).

#include "Corvane/App/AppModel.h"
#include "Corvane/App/ServersController.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Settings/Preferences.h"

#include "Corvane/App/Background.h"
#include "Corvane/App/FutureSteps.h"
#include "Corvane/App/IntentError.h"
#include "Corvane/App/LocalFiles.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <sys/stat.h>

namespace corvane {

// Accepts the list as a whole: one relative path, missing entry, socket or device refuses all of
// it. stat follows symbolic links, so a link counts as what it points to and a dangling one fails.
// Each stat may block on the disk, hence the call from a background task.
bool allFilesOnThisComputer(const std::vector<std::string> &paths)
{
    // Without this an empty list would pass the loop unchecked and count as valid.
    if (paths.empty())
        return false;
    for (const std::string &path : paths) {
        struct stat status {};
        if (!path.starts_with('/') || ::stat(path.c_str(), &status) != 0 ||
            !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
            return false;
    }
    return true;
}

// The future yields an error when a check refuses the request, or an empty optional once the
// transfer is staged; that is before the user confirms, so it does not mean that anything was
// copied.
QFuture<std::optional<IntentError>> AppModel::sendFilesToServer(std::vector<std::string> paths,
                                                                const ConnectionProfile &profile)
{
    auto done = startedPromise<std::optional<IntentError>>();
    const auto fail = [done](IntentError error) {
        done->addResult(std::optional<IntentError>(std::move(error)));
        done->finish();
    };
    runInBackground(
        this, [paths](std::stop_token) { return allFilesOnThisComputer(paths); },
        [this, paths, profile, done, fail](Outcome<bool> local) {
            if (!local.succeeded() || !local.value())
                return fail({IntentError::Kind::notLocalFiles, {}});
            // Taken before the server opens, so a later tab switch does not change the source; the
            // QPointer turns null if the pane is destroyed meanwhile.
            QPointer<PaneModel> source = &sides_->left().currentTab();
            if (source->profile())
                return fail({IntentError::Kind::leftPaneIsRemote, {}});
            // Refuses before the right side is touched; checked again below, as another transfer
            // may be staged while the server opens.
            if (pendingTransfer_)
                return fail({IntentError::Kind::sheetOpen, {}});
            whenFinished(servers_->openProfile(profile), this, [this, paths, profile, source, done, fail] {
                // The finished open brings no outcome here, so success is read from the right
                // side's current tab: a failed open or another tab in front gives notConnected.
                PaneModel &destination = sides_->right().currentTab();
                if (!destination.profile() || destination.profile()->id() != profile.id())
                    return fail(IntentError::notConnected(profile.name));
                if (pendingTransfer_)
                    return fail({IntentError::Kind::sheetOpen, {}});
                sides_->setFocusedPaneIsLeft(true);
                // Same order as the paths: /home/a/x.txt at index 0 gives x.txt at index 0.
                std::vector<std::string> names;
                for (const std::string &path : paths)
                    names.push_back(lastPathComponent(path));
                PendingTransfer staged =
                    PendingTransfer::staged(paths, std::move(names), TransferOperation::copy, source.data(),
                                            destination, preferences_->defaultConflictPolicy());
                // The paths come from the caller, not from the left pane's listing.
                staged.sourcesElsewhere = true;
                setPendingTransfer(std::move(staged));
                done->addResult(std::optional<IntentError>());
                done->finish();
            });
        });
    return done->future();
}

void AppModel::setPendingTransfer(std::optional<PendingTransfer> transfer)
{
    // An equal value emits nothing; otherwise it is stored first, so that slots read the new one.
    if (transfer == pendingTransfer_)
        return;
    pendingTransfer_ = std::move(transfer);
    emit changed(Field::pendingTransfer);
}

} // namespace corvane
