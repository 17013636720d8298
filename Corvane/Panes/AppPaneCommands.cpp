/*
 * Carries out commands on the focused pane, often with the other pane as the destination. A
 * command first checks that the panes suit it and otherwise posts a message or does nothing; then
 * it navigates, measures, makes links or starts a command line. Making links and reading a typed
 * line happen in the background on copied strings, and the results come back to code that checks
 * its weak pane pointers again, since a tab may have closed meanwhile. The futures let a caller
 * wait for the navigation or reload that a command sets off. registerPaneCommands binds most of
 * these functions to the registry.
 */
#include "Corvane/Panes/AppPaneCommands.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "LocalFS/HomeFolder.h"
#include "LocalFS/SymbolicLink.h"
#include "TransferCore/CommandLine/CommandLineInput.h"
#include "TransferCore/CommandLine/ShellQuoting.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <filesystem>

namespace corvane {

namespace {

// Limits the failures spelled out in the message, not those counted: of 5 failures it says 5 and
// describes the first 3.
constexpr std::size_t listedLinkFailures = 3;

// A text of these commands, translated.
QString translated(const char *source)
{
    // These are free functions without a tr() of their own, so the translation context is named
    // here.
    return QCoreApplication::translate("AppPaneCommands", source);
}

// For branches that start nothing, so that a caller can wait on every outcome in the same way.
QFuture<void> finished()
{
    return QtFuture::makeReadyFuture();
}

// Runs `step` (which gives a future) on the next turn of the event loop while `receiver` lives; the future
// finishes once the step's has (at once when `receiver` has gone).
template <typename Step> QFuture<void> onNextTurn(QObject *receiver, Step step)
{
    auto done = startedPromise();
    QMetaObject::invokeMethod(
        receiver,
        [done, step = std::move(step)] {
            // Waits with the application object as context, not the receiver, so that the
            // receiver's end while the step is still running does not leave the outer future open.
            whenFinished(step(), QCoreApplication::instance(), [done] { done->finish(); });
        },
        Qt::QueuedConnection);
    return done->future();
}

// A pane whose folder can take files of this computer: not a server, not inside an archive, no flat listing.
bool isPlainLocalFolder(const PaneModel &pane)
{
    return isOnLocalDisk(pane) && !pane.flat().title();
}

// Where a pane's folders are, for a person: "this computer" or the server's name in quotes.
QString placeName(const PaneModel &pane)
{
    if (!pane.isRemote())
        return translated("this computer");
    // The pane's remote title comes first, then the name of its saved server. With neither, the
    // words "a server" are used without quotes.
    const std::string name =
        pane.remoteTitle().value_or(pane.profile() ? pane.profile()->name : std::string());
    return name.empty() ? translated("a server") : QStringLiteral("“%1”").arg(QString::fromStdString(name));
}

} // namespace

// No value means that the other pane can show the focused pane's folders; otherwise the text is
// ready for display. showFolderInOtherPane posts it, equalizePanes only tests for it.
std::optional<QString> otherPaneRefusal(const PaneSides &sides)
{
    const PaneModel &focused = sides.focusedPane();
    const PaneModel &other = sides.otherPane();
    // The same side: this computer in both, or the same server reached through the same saved server.
    if (focused.place().at({}) == other.place().at({}))
        return std::nullopt;
    const QString shown = other.isRemote() ? translated("the server %1").arg(placeName(other))
                                           : translated("a folder of this computer");
    // With the focused pane on this computer and the other on “Backup”, this asks for a folder of
    // this computer in the other pane. Both values go into a single arg call, because chained
    // calls would take a %2 inside a server's name for a place to fill.
    return translated("The other pane shows %1, and this folder is on %2. Open a folder of %2 in the other "
                      "pane first.")
        .arg(shown, placeName(focused));
}

QFuture<void> showFolderInOtherPane(const PaneCommandModels &models)
{
    if (const std::optional<QString> refusal = otherPaneRefusal(models.sides)) {
        models.messages.setMessage(AppMessage::notice, *refusal);
        return finished();
    }
    const PaneModel &focused = models.sides.focusedPane();
    // The folder and the receiving pane are settled now, so a change of focus or cursor before the
    // next turn does not redirect the command. The pane is held weakly, as its tab may close by
    // then.
    return onNextTurn(&models.owner, [other = QPointer<PaneModel>(&models.sides.otherPane()),
                                      folder = focused.selection().targetFolderOrLocation()] {
        return other ? other->navigation().navigate(folder) : finished();
    });
}

void viewItem(const PaneCommandModels &models)
{
    PaneModel &pane = models.sides.focusedPane();
    const std::optional<RemoteEntry> entry = pane.selection().cursorEntry();
    if (!entry)
        return;
    // Viewing a file means the internal viewer; viewing a folder means measuring its size, which
    // follows below.
    if (entry->kind != RemoteEntry::Kind::directory) {
        models.tools.viewInternal();
        return;
    }
    // Without a full path for the entry there is nothing to measure, so its name is reported
    // instead.
    if (const std::optional<std::string> path = pane.fullPath(*entry))
        pane.sizes().startMeasuring({{entry->name, *path}}, [](const std::string &) { return true; });
    else
        models.transfers.noteUnnamedEntries({entry->name});
}

QFuture<void> openInNewTab(const PaneCommandModels &models)
{
    PaneModel &pane = models.sides.focusedPane();
    if (pane.beforeArchive()) {
        models.messages.setMessage(
            AppMessage::notice,
            translated("A folder inside an archive opens only in the tab that shows the "
                       "archive. Extract the archive to open its folders in other tabs."));
        return finished();
    }
    // The pane's own folder is the fallback: in /home/a, a cursor on the folder docs gives
    // /home/a/docs, while a cursor on a file, or none, gives /home/a. A name that childPath does
    // not accept also leaves the pane's folder.
    std::string folder = pane.location();
    if (const std::optional<RemoteEntry> entry = pane.selection().cursorEntry();
        entry && entry->kind == RemoteEntry::Kind::directory) {
        if (std::optional<std::string> inside = PathSafety::childPath(folder, entry->name))
            folder = std::move(*inside);
    }
    // The new tab takes the current tab's file service (a server's folder opens on that server), so it opens
    // only while the pane the folder came from is still the focused one.
    return onNextTurn(&models.owner, [models, folder, source = QPointer<PaneModel>(&pane)] {
        if (!source || &models.sides.focusedPane() != source)
            return finished();
        return models.panePlaces.openFolderInNewTab(folder);
    });
}

QFuture<void> createSymbolicLink(const PaneCommandModels &models)
{
    PaneModel &focused = models.sides.focusedPane();
    if (!isOnLocalDisk(focused)) {
        models.messages.setMessage(
            AppMessage::operationFailure,
            translated("A symbolic link made here can only point at a file on this computer."));
        return finished();
    }
    PaneModel &other = models.sides.otherPane();
    // Links go to the other pane's folder if it can take them, otherwise next to their originals:
    // from /a with a server in the other pane, they are made in /a.
    const std::string folder = isPlainLocalFolder(other) ? other.location() : focused.location();
    struct Source {
        std::string name; // as listed, for the failures
        std::string path;
    };
    // Names and paths are copied out before the background step, which then works without touching
    // a pane.
    std::vector<Source> sources;
    for (const RemoteEntry &entry : focused.selection().targets()) {
        if (std::optional<std::string> path = focused.fullPath(entry))
            sources.push_back({entry.name, std::move(*path)});
    }
    // Finished on both ways out of the completion below: at once when a pane has gone, otherwise
    // after the reload.
    auto done = startedPromise();
    runInBackground(
        &models.owner,
        [sources = std::move(sources), folder](std::stop_token) {
            // Errors are caught per item, so one link that cannot be made does not stop those
            // after it.
            std::vector<std::string> failures;
            for (const Source &source : sources) {
                try {
                    // The item's own name: an entry of a flat listing is listed with the folders above it.
                    SymbolicLink::make(source.path, folder,
                                       std::string(PathText::lastComponent(source.path)));
                } catch (const TransferError &error) {
                    failures.push_back(source.name + ": " + error.message());
                }
            }
            return failures;
        },
        [models, focused = QPointer<PaneModel>(&focused), other = QPointer<PaneModel>(&other),
         done](const Outcome<std::vector<std::string>> &outcome) {
            // When the background step failed as a whole, its error becomes the only entry, and
            // the message below speaks of one link.
            const std::vector<std::string> failures =
                outcome.succeeded() ? outcome.value() : std::vector<std::string>{outcome.error().message()};
            if (!failures.empty()) {
                QStringList listed;
                for (std::size_t index = 0; index < std::min(failures.size(), listedLinkFailures); ++index)
                    listed.push_back(QString::fromStdString(failures[index]));
                // The counted text takes the full number as %1, and arg then fills %2 with the
                // listed failures joined by semicolons.
                models.messages.setMessage(AppMessage::operationFailure,
                                           CountWords::counted("AppPaneCommands",
                                                               static_cast<std::int64_t>(failures.size()),
                                                               "Could not create %1 symbolic link: %2",
                                                               "Could not create %1 symbolic links: %2")
                                               .arg(listed.join(QStringLiteral("; "))));
            }
            // Only the reload needs both panes, which is why the failures were posted before this
            // check.
            if (!focused || !other)
                return done->finish();
            // The pointers are tested again inside the step, because a pane can go between this
            // turn and the next.
            whenFinished(onNextTurn(&models.owner,
                                    [models, focused, other] {
                                        return focused && other
                                                   ? models.paneRefresh.reloadPanes(*focused, *other)
                                                   : finished();
                                    }),
                         &models.owner, [done] { done->finish(); });
        });
    return done->future();
}

void showCommandLine(const PaneCommandModels &models)
{
    if (!commandLineIsAvailable(models.sides)) {
        models.messages.setMessage(
            AppMessage::notice,
            translated("The command line runs in a folder on this computer. This pane is not one."));
        return;
    }
    // Switched on first, so that there is a field to receive the focus asked for below.
    models.preferences.browsing().setShowsCommandLine(true);
    CommandLineModel &line = models.commandLine;
    if (!line.wantsFocusOnAppear())
        line.setWantsFocusOnAppear(true);
    line.requestFocus();
}

void insertIntoCommandLine(const PaneCommandModels &models, CommandLineInsertion kind)
{
    // Refuses without a message, unlike showCommandLine.
    if (!commandLineIsAvailable(models.sides))
        return;
    const PaneModel &pane = models.sides.focusedPane();
    std::string word;
    if (kind == CommandLineInsertion::folder) {
        word = pane.location();
    } else {
        const std::optional<RemoteEntry> entry = pane.selection().cursorEntry();
        if (!entry)
            return;
        // A file named -rf becomes ./-rf. The other two kinds start from the pane's location, so
        // they need no such prefix.
        if (kind == CommandLineInsertion::name) {
            // So that the shell does not take the name for an option.
            word = entry->name.starts_with('-') ? "./" + entry->name : entry->name;
        } else {
            std::optional<std::string> path = PathSafety::childPath(pane.location(), entry->name);
            if (!path)
                return;
            word = std::move(*path);
        }
    }
    // Reached only with a word to insert: a command that finds no entry or no path leaves a hidden
    // command line hidden.
    models.preferences.browsing().setShowsCommandLine(true);
    // Quoted last and as a whole, so that any ./ prefix is part of the quoted word.
    models.commandLine.insertText(QString::fromStdString(ShellQuoting::quote(word)));
}

bool folderExists(const std::string &path)
{
    // With an error code, a path that is missing or cannot be examined gives false instead of an
    // exception. A link to a folder counts as a folder.
    std::error_code failure;
    return std::filesystem::is_directory(path, failure);
}

QFuture<void> runCommandLine(const PaneCommandModels &models)
{
    // While a line is running, another request is dropped and the typed text stays in the field.
    if (!commandLineIsAvailable(models.sides) || models.commandLine.isRunning())
        return finished();
    // Text and folder are taken before the background step: the line runs in the folder it was
    // entered in, even if the pane moves on while it is being read.
    const QString text = models.commandLine.text();
    PaneModel &pane = models.sides.focusedPane();
    const std::string location = pane.location();
    auto done = startedPromise();
    // Whether a path is a folder is a look at the disk, so the line is read on the background helper.
    runInBackground(
        &models.owner,
        [line = text.toStdString(), location](std::stop_token) {
            return CommandLineInput::parse(line, location, currentHomeFolder(), folderExists);
        },
        [models, text, location, pane = QPointer<PaneModel>(&pane),
         done](const Outcome<CommandLineAction> &outcome) {
            // An error is reported even when the pane has gone. A line that was read successfully
            // is dropped without a word in that case.
            if (!outcome.succeeded() || !pane) {
                if (!outcome.succeeded())
                    models.messages.setMessage(AppMessage::operationFailure,
                                               QString::fromStdString(outcome.error().message()));
                return done->finish();
            }
            const CommandLineAction &action = outcome.value();
            // Handled before the field is cleared, so a refused line stays there to be corrected.
            if (const auto *refused = std::get_if<commandline::Refused>(&action)) {
                models.messages.setMessage(AppMessage::notice, QString::fromStdString(refused->message));
                return done->finish();
            }
            if (std::holds_alternative<commandline::Nothing>(action))
                return done->finish();
            // The line is taken: it leaves the field, unless more has been typed meanwhile.
            CommandLineModel &line = models.commandLine;
            if (line.text() == text)
                line.setText({});
            // A change of folder moves the pane itself and starts no program; the future then
            // waits for the navigation.
            if (const auto *change = std::get_if<commandline::ChangeDirectory>(&action)) {
                whenFinished(pane->navigation().navigate(change->path), &models.owner,
                             [done] { done->finish(); });
                return;
            }
            // Run is the one alternative still expected here. Another kind of action added to the
            // variant needs its own branch above, or std::get throws.
            line.run(QString::fromStdString(std::get<commandline::Run>(action).line),
                     QString::fromStdString(location),
                     [owner = QPointer<QObject>(&models.owner), &refresh = models.paneRefresh] {
                         // The refresh controller is held by plain reference, so it is used only
                         // after the owner is seen to be alive, both here and again on the next
                         // turn.
                         if (owner)
                             onNextTurn(owner, [owner, &refresh] {
                                 return owner ? refresh.reloadBothCurrentTabs() : finished();
                             });
                     });
            // The future covers reading and starting the line; it does not wait for the reload
            // that follows the run.
            done->finish();
        });
    return done->future();
}

void hideCommandLine(Preferences &preferences, CommandLineModel &commandLine)
{
    // The typed text is left alone, so hiding the line does not discard it.
    preferences.browsing().setShowsCommandLine(false);
    commandLine.requestReturnFocus();
}

QFuture<void> equalizePanes(PaneSides &sides)
{
    // Differs from showFolderInOtherPane in three ways: a refusal is silent, the navigation starts
    // at once rather than on the next turn, and the folder is the focused pane's own location,
    // whatever is selected in it.
    if (otherPaneRefusal(sides))
        return QtFuture::makeReadyFuture();
    return sides.otherPane().navigation().navigate(sides.focusedPane().location());
}

// The handlers keep copies of `models`, so the argument itself may go after this call. Its members
// are references, however, and the objects behind them must live as long as the handlers can be
// called.
void registerPaneCommands(CommandRegistry &registry, const PaneCommandModels &models)
{
    constexpr const char *owner = "pane commands";
    registry.add(AppCommand::view, owner, [models] { viewItem(models); });
    registry.add(AppCommand::showInLeftPane, owner, [models] {
        // The other pane is the left one only while the right one has the focus. With the left
        // pane focused, the command does nothing.
        if (!models.sides.focusedPaneIsLeft())
            showFolderInOtherPane(models);
    });
    registry.add(AppCommand::showInRightPane, owner, [models] {
        if (models.sides.focusedPaneIsLeft())
            showFolderInOtherPane(models);
    });
    registry.add(AppCommand::openInNewTab, owner, [models] { openInNewTab(models); });
    registry.add(AppCommand::createSymbolicLink, owner, [models] { createSymbolicLink(models); });
    registry.add(AppCommand::commandLine, owner, [models] { showCommandLine(models); });
    // On while the command line shows and works in the focused pane's folder.
    registry.setOnWhen(AppCommand::commandLine, [models] {
        return models.preferences.browsing().showsCommandLine() && commandLineIsAvailable(models.sides);
    });
    // This helper borrows `models` and is used only within this function; the handler it registers
    // takes a copy, as the others do.
    const auto insert = [&registry, &models](AppCommand command, CommandLineInsertion kind) {
        registry.add(command, owner, [models, kind] { insertIntoCommandLine(models, kind); });
    };
    insert(AppCommand::insertName, CommandLineInsertion::name);
    insert(AppCommand::insertPath, CommandLineInsertion::path);
    insert(AppCommand::insertFolder, CommandLineInsertion::folder);
}

} // namespace corvane
