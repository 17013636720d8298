#pragma once

// Pack, unpack, join and test: the Archive menu's commands that read archives and parts of this computer, and
// make new files from them into a pane.
//
// Each command checks what it is given on the GUI thread, takes its destination (pane, folder, server,
// service) there and then, and runs the work on the background helper with the controller as its receiver,
// so closing a tab or moving a pane never stops it. Packing and unpacking write into a private working folder
// (LocalFS/ArchiveJobs.h) and end in deliverMadeFiles, which notices when the destination pane was pointed at
// another server meanwhile and then sends nothing. Refusals and failures go to the failure alert (a join that
// failed once it had begun writing as an unfinished one, as is a delivery that failed after some went in);
// the notices are a join's success, a test's outcome and a delivery that left names already there alone
// (what went in and what was left alone, by name). Each returns at once; its future finishes on the GUI
// thread once the result was delivered, queued or given up (tests wait on it; the commands need not).
//
// GUI thread only. The models given must outlive the controller.

#include "TransferCore/FileService.h"
#include "TransferCore/Place.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class CommandRegistry;
class AppMessages;
class PaneModel;
class PaneSides;
class TransfersController;

class ArchivesController : public QObject {
    Q_OBJECT
public:
    ArchivesController(PaneSides &sides, AppMessages &messages, TransfersController &transfers,
                       QObject *parent = nullptr);
    ~ArchivesController() override;

    // Compress to ZIP: packs the focused pane's targets (files of this computer, folders walked) into one
    // archive named after the one target or the folder, under the next free name of the destination (the
    // other pane when `toOtherPane`, else the focused one), and delivers it.
    QFuture<void> pack(bool toOtherPane);
    // Extract: unpacks the one archive file under the focused pane's cursor (ZIP, the tar family, 7z, rar)
    // and delivers its top-level items.
    QFuture<void> unpack(bool toOtherPane);
    // Join Parts: puts the numbered part under the cursor and its fellows back together in the other pane's
    // folder of this computer. An output name that is taken is refused before any part is read, since the
    // join never replaces a file and would otherwise only find out after reading every part.
    QFuture<void> joinParts();
    // Test Archive: reads the one archive file of this computer under the focused pane's cursor (ZIP, the tar
    // family, 7z, rar) all the way through on the background helper (ArchiveJobs::test) and says in the
    // notice how many entries it read, or in the failure alert what was wrong. Anything but one archive file
    // of this computer gets the notice that asks for one, or the failure alert that names a file that is no
    // archive.
    QFuture<void> testArchive();

    // Registers Test Archive, Pack and Unpack (here or into the other pane) and Join Parts, owned as
    // "archives".
    void registerCommands(CommandRegistry &registry);

private:
    // Where pack or unpack puts what it made: the pane, its place (its folder and server) and its service,
    // all as they were when the command was given.
    struct MadeFilesDestination {
        QPointer<PaneModel> pane;
        Place place;
        std::shared_ptr<FileService> service;
    };
    static MadeFilesDestination destinationOf(PaneModel &pane);
    // Runs `work` (making files in a working folder) on the background helper and delivers what it made to
    // `to`; its failure goes to the alert. Finishes once delivered or given up.
    template <typename Work> QFuture<void> makeAndDeliver(Work work, MadeFilesDestination to);
    // Hands the made `files` (inside the working folder `folder`) to `destination`: queued as an upload for a
    // server pane (the folder stays for the queue to read from), moved in without replacing anything on this
    // computer (the folder removed afterwards with what was left), or kept where they are, with the alert
    // naming the folder, when the pane shows another server (or none) than at the command.
    QFuture<void> deliverMadeFiles(std::string folder, std::vector<std::string> files,
                                   MadeFilesDestination destination);

    PaneSides &sides_;
    AppMessages &messages_;
    TransfersController &transfers_;
};

} // namespace corvane
