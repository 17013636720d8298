/*
 * Turns an archive file of this computer into a folder the pane can list. The background helper
 * opens the archive, and the callback then switches the pane over: service, location and cursor,
 * followed by a reload. The pane is free to move on in the meantime, so its state is checked a
 * second time before anything in it is touched. Each way out reports through one promise, with a
 * text when the archive was refused or could not be read.
 */
#include "Corvane/Pane/PaneArchive.h"

#include "Corvane/Connections/ArchiveProvider.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTexts.h"

#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/PathText.h"

#include <QPromise>

namespace corvane {
namespace {

std::string serverRefusal()
{
    return PaneTexts::translated("An archive on a server has to be copied across before it can be opened.");
}

} // namespace

bool isBrowsableArchive(std::string_view name)
{
    return lowercasedExtension(name) == "zip" || ArchiveEntryNames::isArchiveName(name);
}

QFuture<std::optional<std::string>> openArchive(PaneModel &pane, const std::string &archivePath)
{
    // Shared because the callbacks below are copied and outlive this call. If they are dropped
    // without running, the last copy destroys the promise unfinished, which cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<std::string>>>();
    promise->start();
    QFuture<std::optional<std::string>> future = promise->future();
    auto finish = [promise](std::optional<std::string> failure) {
        promise->addResult(std::move(failure));
        promise->finish();
    };
    if (pane.isRemote()) {
        finish(serverRefusal());
        return future;
    }
    runInBackground(
        &pane, [archivePath](std::stop_token stop) { return openArchiveService(archivePath, stop); },
        [&pane, archivePath, finish](const Outcome<std::shared_ptr<FileService>> &outcome) {
            if (!outcome.succeeded())
                return finish(outcome.error().message());
            // The pane may have gone to a server, or into another archive, while this one was read: an
            // archive opens only from a folder of this computer.
            if (pane.isRemote())
                return finish(serverRefusal());
            if (pane.beforeArchive())
                return finish(std::nullopt);
            pane.flat().clear();
            // Has to come before setService and setLocation, which replace the two values kept
            // here.
            pane.setBeforeArchive(PaneModel::ArchivePlace{pane.service(), pane.location()});
            pane.setService(outcome.value());
            pane.setLocation(archivePath + "!/");
            pane.selection().setCursor(ListingCursor(std::nullopt, {}));
            pane.navigation().reload(false).then(&pane, [finish] { finish(std::nullopt); });
        });
    return future;
}

} // namespace corvane
