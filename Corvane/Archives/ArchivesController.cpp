/*
 * Turns the focused pane's selection into archive work: each command checks the selection first,
 * hands the slow reading and writing to a background task, then reports through the messages and
 * finishes the future it returned. Packing and unpacking share one path, makeAndDeliver followed
 * by deliverMadeFiles, which queues the result for a server pane or moves it into a local folder.
 * Testing and joining run a task of their own and use no working folder. The destination is copied
 * before the task starts, so a pane that moves or closes meanwhile is compared with that copy.
 * Every way out has to finish the promise, or whoever waits on the future waits forever.
 */
#include "Corvane/Archives/ArchivesController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Shared/UnfinishedFailure.h"
#include "Corvane/Threads/FutureSteps.h"
#include "LocalFS/ArchiveJobs.h"
#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/Execution/ConflictResolver.h"
#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/FileTools/SplitJoin.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/UnicodeText.h"

#include <QLocale>

#include <algorithm>

namespace corvane {
namespace {

QFuture<void> finished()
{
    return QtFuture::makeReadyFuture();
}

QString text(const std::string &text)
{
    return QString::fromStdString(text);
}

// The archive name for `targets` of a pane at `location`, made free among the names `destination` lists. An
// entry of a flat listing is named by its path below the listing's folder: only its last component counts.
std::string archiveName(const std::vector<RemoteEntry> &targets, const std::string &location,
                        const PaneModel &destination)
{
    // One target lends its own name: "notes/report.txt" in a flat listing gives "report.zip".
    // Several targets take the folder's name, so in "/home/docs" they give "docs.zip".
    std::string name = targets.size() == 1
                           ? FileNameParts::split(lastPathComponent(targets.front().name)).stem + ".zip"
                           : lastPathComponent(location) + ".zip";
    // A pane without a listing counts as having no names, so the wanted name is kept. The later
    // delivery still replaces nothing.
    const std::vector<std::string> listed =
        destination.entries().listedNames().value_or(std::vector<std::string>{});
    const std::string lowered = lowercased(name);
    // Case is ignored, so "Report.zip" in the listing already makes "report.zip" taken.
    if (std::ranges::any_of(listed, [&](const std::string &taken) { return lowercased(taken) == lowered; }))
        name = ConflictResolver::freeName(name, listed);
    return name;
}

// Whether the extension of a part's name reads as a whole number: an optional sign, then decimal digits.
bool isPartNumber(std::string_view extension)
{
    // At most one sign is removed: "001" and "+1" pass, while "+-1" and "1a" do not.
    if (extension.starts_with('+') || extension.starts_with('-'))
        extension.remove_prefix(1);
    // The check for empty is needed because all_of holds for an empty text, which would let a name
    // without an extension, or a lone sign, pass as a number.
    return !extension.empty() && std::ranges::all_of(extension, [](char c) { return c >= '0' && c <= '9'; });
}

// `names` in order, as a person finds them in a listing sorted by name.
QStringList shownNames(std::vector<std::string> names)
{
    std::ranges::sort(names);
    QStringList shown;
    for (const std::string &name : names)
        shown << text(name);
    return shown;
}

// What a delivery into `folder` did, when not all went in: a notice when the rest was left alone for a name
// already there; with a move that failed, a failure alert, headed as unfinished once something went in.
void tellDelivery(AppMessages &messages, const ArchiveJobs::Delivery &delivery, const QString &folder)
{
    constexpr const char *context = "ArchivesController";
    // A delivery in which everything went in says nothing.
    if (delivery.taken.empty() && delivery.failures.empty())
        return;
    QStringList parts;
    // The count goes in first as %1. The folder and the names are then filled in together, so a
    // percent sign and digit inside a folder's name is not taken for a place marker.
    if (!delivery.delivered.empty())
        parts << CountWords::counted(context, static_cast<std::int64_t>(delivery.delivered.size()),
                                     "%1 item was put in %2: %3.", "%1 items were put in %2: %3.")
                     .arg(folder, CountWords::firstNames(shownNames(delivery.delivered)));
    if (!delivery.taken.empty())
        parts << CountWords::counted(
                     context, static_cast<std::int64_t>(delivery.taken.size()),
                     "%1 item was left alone because something of that name is already there: %2.",
                     "%1 items were left alone because something of that name is already there: %2.")
                     .arg(CountWords::firstNames(shownNames(delivery.taken)));
    // Only the first failure is quoted, to keep the message short when many items fail.
    if (!delivery.failures.empty())
        parts << text(delivery.failures.front());
    const QString said = parts.join(QLatin1Char(' '));
    // Two items delivered and one name taken make a notice of two sentences. If a failure is
    // added, the same text is reported as unfinished work. With nothing delivered it becomes a
    // plain failure alert, even when taken names were the only reason.
    if (delivery.failures.empty() && !delivery.delivered.empty())
        messages.setMessage(AppMessage::notice, said);
    else if (!delivery.delivered.empty())
        UnfinishedFailure::report(messages, said);
    else
        messages.setMessage(AppMessage::operationFailure, said);
}

} // namespace

ArchivesController::ArchivesController(PaneSides &sides, AppMessages &messages,
                                       TransfersController &transfers, QObject *parent)
    : QObject(parent), sides_(sides), messages_(messages), transfers_(transfers)
{}

ArchivesController::~ArchivesController() = default;

// The place and the service are copied beside the guarded pointer, so they stay usable after the
// pane has moved or closed.
ArchivesController::MadeFilesDestination ArchivesController::destinationOf(PaneModel &pane)
{
    return {&pane, pane.place(), pane.service()};
}

// Work runs on the background helper and must return the working folder with the items made in it.
// What it captures has to be its own copy, since the panes may change while it runs.
template <typename Work> QFuture<void> ArchivesController::makeAndDeliver(Work work, MadeFilesDestination to)
{
    auto done = startedPromise();
    runInBackground(this, std::move(work), [this, to, done](const Outcome<ArchiveJobs::Made> &outcome) {
        // Failed work has nothing to deliver, so the error is shown and the future finishes here.
        if (!outcome.succeeded()) {
            messages_.setMessage(AppMessage::operationFailure, text(outcome.error().message()));
            return done->finish();
        }
        // The outer future is tied to the delivery's, so a caller waiting on pack or unpack also
        // waits for the delivery step.
        whenFinished(deliverMadeFiles(outcome.value().folder, outcome.value().items, to), this,
                     [done] { done->finish(); });
    });
    return done->future();
}

QFuture<void> ArchivesController::pack(bool toOtherPane)
{
    PaneModel &source = sides_.focusedPane();
    PaneModel &destination = toOtherPane ? sides_.otherPane() : source;
    // Only the source has to be on this computer. The destination may be a server, in which case
    // deliverMadeFiles queues an upload.
    if (source.isRemote()) {
        messages_.setMessage(
            AppMessage::operationFailure,
            tr("Packing reads the files, so they have to be on this computer. Copy them across first."));
        return finished();
    }
    const std::vector<RemoteEntry> targets = source.selection().targets();
    const std::vector<std::string> paths = source.selection().targetPaths();
    // The entries and paths are paired by index below, so lists of different lengths would match
    // an entry with another's path or read past the end.
    if (targets.empty() || targets.size() != paths.size())
        return finished();
    std::vector<ArchiveJobs::PackSource> sources;
    for (std::size_t index = 0; index < targets.size(); ++index)
        sources.push_back({paths[index], targets[index]});
    // The name is chosen now, from the listing the pane currently shows. A file that takes the
    // name while packing runs is dealt with at delivery, where the archive is left out and
    // reported.
    const std::string name = archiveName(targets, source.location(), destination);

    return makeAndDeliver([sources = std::move(sources),
                           name](std::stop_token stop) { return ArchiveJobs::pack(sources, name, stop); },
                          destinationOf(destination));
}

QFuture<void> ArchivesController::unpack(bool toOtherPane)
{
    PaneModel &source = sides_.focusedPane();
    PaneModel &destination = toOtherPane ? sides_.otherPane() : source;
    if (source.isRemote()) {
        messages_.setMessage(
            AppMessage::operationFailure,
            tr("Unpacking reads the archive, so it has to be on this computer. Copy it across first."));
        return finished();
    }
    const std::vector<RemoteEntry> targets = source.selection().targets();
    const std::vector<std::string> paths = source.selection().targetPaths();
    // Several targets, a folder or no target at all end the command quietly. The first entry is
    // read only after the list is known not to be empty.
    if (!source.selection().hasSingleTarget() || targets.empty() ||
        targets.front().kind != RemoteEntry::Kind::file || paths.empty())
        return finished();
    const std::string archive = paths.front();
    // The kind is settled before any background work, so a file that is no supported archive is
    // refused without making a working folder.
    const std::optional<ArchiveJobs::ArchiveKind> kind = ArchiveJobs::kindOf(archive, targets.front().name);
    if (!kind) {
        messages_.setMessage(AppMessage::operationFailure,
                             tr("Corvane unpacks ZIP, tar, 7z and rar archives. %1 is none of those.")
                                 .arg(text(targets.front().name)));
        return finished();
    }

    return makeAndDeliver(
        [archive, kind = *kind](std::stop_token stop) { return ArchiveJobs::unpack(archive, kind, stop); },
        destinationOf(destination));
}

// Only reads, so it needs neither a destination nor a working folder, and no pane is listed again
// afterwards.
QFuture<void> ArchivesController::testArchive()
{
    const PaneModel &pane = sides_.focusedPane();
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    const std::vector<std::string> paths = pane.selection().targetPaths();
    // An entry inside an archive opened as a folder has no file of its own on the disk to read.
    if (!isOnLocalDisk(pane) || !pane.selection().hasSingleTarget() || targets.empty() ||
        targets.front().kind != RemoteEntry::Kind::file || paths.empty()) {
        messages_.setMessage(AppMessage::notice,
                             tr("Put the cursor on an archive on this computer to test it."));
        return finished();
    }
    const QString name = text(targets.front().name);
    const std::optional<ArchiveJobs::ArchiveKind> kind =
        ArchiveJobs::kindOf(paths.front(), targets.front().name);
    if (!kind) {
        messages_.setMessage(AppMessage::operationFailure,
                             tr("%1 is not a ZIP, tar, 7z or rar archive.").arg(name));
        return finished();
    }
    auto done = startedPromise();
    runInBackground(
        this,
        [archive = paths.front(), kind = *kind](std::stop_token stop) {
            return ArchiveJobs::test(archive, kind, stop);
        },
        [this, name, done](const Outcome<std::int64_t> &outcome) {
            // The count fills %1 and the name then fills %2, which is why the text can open with
            // the name: three entries in "a.zip" read as "a.zip: 3 items, all read, nothing wrong
            // found."
            if (outcome.succeeded())
                messages_.setMessage(AppMessage::notice,
                                     CountWords::counted("ArchivesController", outcome.value(),
                                                         "%2: %1 item, all read, nothing wrong found.",
                                                         "%2: %1 items, all read, nothing wrong found.")
                                         .arg(name));
            else
                messages_.setMessage(AppMessage::operationFailure,
                                     tr("%1 did not pass: %2").arg(name, text(outcome.error().message())));
            done->finish();
        });
    return done->future();
}

// The order of the checks matters: an empty result is cleared away first, then a moved pane is
// refused, and only then is the choice made between upload and local move. Checking for a server
// first could send files to one the user never chose.
QFuture<void> ArchivesController::deliverMadeFiles(std::string folder, std::vector<std::string> files,
                                                   MadeFilesDestination destination)
{
    auto done = startedPromise();
    // Work that made nothing leaves only its working folder, which is removed in the background.
    // The future finishes whether or not the removal succeeded, and no message is shown.
    if (files.empty()) {
        runInBackground(
            this, [folder](std::stop_token) { ArchiveJobs::removeWorkingFolder(folder); },
            [done](const Outcome<void> &) { done->finish(); });
        return done->future();
    }
    // The plain pointer serves only the checks in this call. The callback further down takes the
    // guarded one, as the pane may close in between.
    PaneModel *pane = destination.pane.data();
    // A closed pane can still take its files on this computer, where its folder is all that counts.
    const bool moved =
        pane ? pane->place().key() != destination.place.key() : destination.place.profileID.has_value();
    // A closed pane that showed a server counts as moved too. The working folder is kept on
    // purpose, since it holds the only copy of what was made, and the message tells the user where
    // it is.
    if (moved) {
        messages_.setMessage(
            AppMessage::operationFailure,
            tr("The pane moved to another server while this was being made, so nothing was sent. It is "
               "in %1.")
                .arg(text(folder)));
        done->finish();
        return done->future();
    }
    if (pane && pane->isRemote()) {
        // The null source stands for this computer. The folder is the one from the time of the
        // command, even if the pane has since opened another on the same server. The working
        // folder must stay, because the queue reads the files from it later.
        whenFinished(transfers_.queueTransfer(std::move(files), nullptr, *pane, destination.place.path(),
                                              TransferOperation::copy, std::nullopt),
                     this, [done] { done->finish(); });
        return done->future();
    }
    // The service captured here is the one held since the command, so the move works without the
    // pane. The task owns copies of everything it uses.
    runInBackground(
        this,
        [folder, files = std::move(files), location = destination.place.path(),
         service = destination.service](std::stop_token stop) {
            return ArchiveJobs::deliver(folder, files, location, *service, stop);
        },
        [this, pane = destination.pane, into = text(destination.place.path()),
         done](const Outcome<ArchiveJobs::Delivery> &outcome) {
            // The pane is listed again after a failure as well, because some items may have gone
            // in before it. A closed pane gets a finished future, so the steps below run either
            // way.
            QFuture<void> listed = pane ? pane->navigation().reload(true) : finished();
            whenFinished(listed, this, [this, outcome, into, done] {
                if (!outcome.succeeded()) {
                    messages_.setMessage(AppMessage::operationFailure, text(outcome.error().message()));
                    return done->finish();
                }
                // The result is told only after the listing was refreshed, so the names in the
                // message can be found in the pane.
                tellDelivery(messages_, outcome.value(), into);
                done->finish();
            });
        });
    return done->future();
}

QFuture<void> ArchivesController::joinParts()
{
    PaneModel &source = sides_.focusedPane();
    const std::vector<RemoteEntry> targets = source.selection().targets();
    const std::vector<std::string> paths = source.selection().targetPaths();
    // "film.mkv.001" splits into the stem "film.mkv", which becomes the output name, and the
    // extension "001", which marks it as a part. Without a target the parts stay empty and the
    // check below refuses.
    const FileNameParts parts =
        targets.empty() ? FileNameParts{} : FileNameParts::split(targets.front().name);
    if (targets.empty() || paths.empty() || !isPartNumber(parts.extension)) {
        messages_.setMessage(
            AppMessage::operationFailure,
            tr("Put the cursor on the first part — the one ending .001 — and join from there."));
        return finished();
    }
    const std::string outputName = parts.stem;
    // Only the destination has to be on this computer. The parts are read through the source
    // pane's own service.
    PaneModel &destination = sides_.otherPane();
    if (destination.isRemote()) {
        messages_.setMessage(
            AppMessage::operationFailure,
            tr("Joining writes the whole file, so the destination has to be on this computer."));
        return finished();
    }
    // The stem comes from a file name that was merely listed, so it is checked before a path is
    // built from it. A name the check objects to ends the command without a message.
    if (PathSafety::checkName(outputName))
        return finished();
    const std::string outputPath = PathText::join(destination.location(), outputName);

    auto done = startedPromise();
    // The task answers in three ways: an exception is a refusal or a cancelled run, a returned
    // text is a join that broke off, and an empty result is success. The callback relies on this
    // to choose between the alert, the unfinished report and the notice.
    runInBackground(
        this,
        [part = paths.front(), outputPath, outputName, from = source.service(),
         to = destination.service()](std::stop_token stop) {
            // The join never replaces a file; asking first spares reading every part only to be refused.
            if (ArchiveJobs::somethingAt(*to, outputPath))
                throw ArchiveJobs::Failure(outputName + " already exists.");
            // Once the parts are found the join writes: a failure from then on is of work that ran.
            try {
                SplitJoin{}.join(part, outputPath, *from, to.get(), {}, stop);
            } catch (const SplitJoin::Failure &failure) {
                // Missing parts are found before anything is written, so this failure is passed on
                // as a plain refusal and not reported as unfinished work.
                if (failure.kind() == SplitJoin::Failure::Kind::missingPart ||
                    failure.kind() == SplitJoin::Failure::Kind::noParts)
                    throw;
                return std::optional<std::string>(failure.what());
            } catch (const TransferError &error) {
                // A cancelled join is thrown on as well, which keeps it from being reported as
                // unfinished.
                if (error.category() == TransferErrorCategory::cancelled)
                    throw;
                return std::optional<std::string>(error.message());
            }
            return std::optional<std::string>();
        },
        [this, pane = QPointer<PaneModel>(&destination), outputName,
         done](const Outcome<std::optional<std::string>> &outcome) {
            if (!outcome.succeeded()) {
                messages_.setMessage(AppMessage::operationFailure, text(outcome.error().message()));
                return done->finish();
            }
            // A text here means the task itself ended normally but the join did not, so this check
            // has to come before the success path.
            if (const std::optional<std::string> &unfinished = outcome.value()) {
                UnfinishedFailure::report(messages_, text(*unfinished));
                return done->finish();
            }
            // Only a successful join refreshes the pane, and the notice waits for the new listing
            // so that the joined file is there when it appears.
            QFuture<void> listed = pane ? pane->navigation().reload(true) : finished();
            whenFinished(listed, this, [this, outputName, done] {
                messages_.setMessage(AppMessage::notice, tr("%1 put back together.").arg(text(outputName)));
                done->finish();
            });
        });
    return done->future();
}

// The commands drop the returned futures, since each one reports through the messages. They hold a
// plain pointer to this controller, so none may run once it is gone.
void ArchivesController::registerCommands(CommandRegistry &registry)
{
    constexpr const char *owner = "archives";
    registry.add(AppCommand::testArchive, owner, [this] { testArchive(); });
    registry.add(AppCommand::pack, owner, [this] { pack(false); });
    registry.add(AppCommand::packToOtherPane, owner, [this] { pack(true); });
    registry.add(AppCommand::unpack, owner, [this] { unpack(false); });
    registry.add(AppCommand::unpackToOtherPane, owner, [this] { unpack(true); });
    registry.add(MenuCommand::joinParts, owner, [this] { joinParts(); });
}

} // namespace corvane
