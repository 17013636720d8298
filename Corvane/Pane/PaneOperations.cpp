// A pane's file operations on what it shows: make a folder or an empty file, copy an entry beside itself,
// rename, set permissions, delete, move to the Trash, move into another folder of the same back-end. Each
// decides on the GUI thread what it can without the disk, runs its file-service calls on the background
// helper in one task (one after another, through the service it took at its start), and ends on the GUI
// thread with a listing that keeps the shown entries.

#include "Corvane/Pane/PaneOperations.h"

#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTexts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "LocalFS/LocalTreeCopy.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/Listing/CountText.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/NameAvailability.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Rename/RenameRun.h"
#include "TransferCore/UnicodeText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using PaneTexts::translated;
using Text = PaneOperations::OperationText;

QFuture<Text> answerAtOnce(Text text)
{
    return QtFuture::makeReadyFuture(std::move(text));
}

// The failure text of a back-end call about `subject`: a TransferError's words for a person (the library's
// text goes to the log), any other error's own description.
std::string failureText(const std::exception &error, std::string_view subject)
{
    if (const auto *failure = dynamic_cast<const TransferError *>(&error)) {
        logFailure(subject, *failure);
        return failureWords(*failure);
    }
    return std::string(error.what());
}

// Whether the last component of `path` and `name` differ only in letter case (or not at all), so that a
// back-end that ignores case would find the entry itself under the new name.
bool sameNameButForCase(const std::string &path, const std::string &name)
{
    return PathSafety::foldedKey(PathText::lastComponent(path)) == PathSafety::foldedKey(name);
}

// The listed name with its last component replaced: "docs/a.txt" renamed to "b.txt" is "docs/b.txt".
std::string renamedListedName(const std::string &listed, const std::string &newName)
{
    const std::size_t slash = listed.rfind('/');
    return slash == std::string::npos ? newName : listed.substr(0, slash + 1) + newName;
}

} // namespace

PaneOperations::PaneOperations(PaneWhereabouts where, PaneNavigation &navigation, PaneSelection &selection,
                               QObject *parent)
    : QObject(parent), where_(std::move(where)), navigation_(navigation), selection_(selection)
{}

void PaneOperations::setLastRenameBatch(RenamePairs renames)
{
    lastRenameBatch_ = std::move(renames);
    emit lastRenameBatchChanged();
}

bool PaneOperations::onThisComputer() const
{
    return !where_.onServer() && !where_.showsArchive();
}

// -- The shared course of an operation --

QFuture<Text> PaneOperations::runOperation(std::function<OperationEnd(std::stop_token)> work)
{
    auto promise = startedPromise<Text>();
    runInBackground(this, std::move(work), [this, promise](const Outcome<OperationEnd> &outcome) {
        // The work catches what its calls throw; anything else that escapes is still shown, after a listing.
        endOperation(promise,
                     outcome.succeeded() ? outcome.value() : OperationEnd::done(outcome.error().message()));
    });
    return promise->future();
}

void PaneOperations::endOperation(const std::shared_ptr<QPromise<Text>> &promise, OperationEnd end)
{
    if (!end.reloads) {
        promise->addResult(end.text);
        promise->finish();
        return;
    }
    whenFinished(navigation_.reload(true), this, [this, promise, end = std::move(end)] {
        if (end.focus)
            selection_.focusEntry(*end.focus);
        promise->addResult(end.text);
        promise->finish();
    });
}

// -- Making --

QFuture<Text> PaneOperations::makeFolder(const std::string &name)
{
    const auto path = PathSafety::childPath(where_.location(), name);
    if (!path)
        return answerAtOnce(translated("That name cannot be used for a folder."));
    return runOperation(
        [service = where_.service(), path = *path, name](std::stop_token stop) -> OperationEnd {
            try {
                service->makeDirectory(path, stop);
            } catch (const std::exception &error) {
                return OperationEnd::refusal(PaneTexts::failureLine(name, failureText(error, path)));
            }
            return OperationEnd::done();
        });
}

QFuture<Text> PaneOperations::makeFile(const std::string &name)
{
    if (!onThisComputer())
        return answerAtOnce(translated("A new file can only be made in a folder on this computer."));
    const auto path = PathSafety::childPath(where_.location(), name);
    if (!path)
        return answerAtOnce(translated("That name cannot be used for a file."));
    return runOperation([path = *path, name](std::stop_token) -> OperationEnd {
        // Made exclusively, so the test for something already there (a dangling link included) and the
        // creation are one step.
        const int descriptor = retryInterrupted(
            [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (descriptor < 0) {
            if (errno == EEXIST)
                return OperationEnd::refusal(translated("%1 already exists.", {name}));
            return OperationEnd::refusal(translated("The file could not be created."));
        }
        ::close(descriptor);
        return OperationEnd::done(std::nullopt, name);
    });
}

QFuture<Text> PaneOperations::copyBeside(const std::string &name, const std::string &newName,
                                         std::optional<std::string> folder)
{
    if (!onThisComputer())
        return answerAtOnce(
            translated("A copy beside the original can only be made in a folder on this computer. "
                       "Copy to the other pane instead."));
    const std::string in = folder.value_or(where_.location());
    const auto source = PathSafety::childPath(in, name);
    const auto target = PathSafety::childPath(in, newName);
    if (!source || !target)
        return answerAtOnce(translated("That name cannot be used."));
    return runOperation(
        [source = *source, target = *target, name, newName](std::stop_token stop) -> OperationEnd {
            struct stat attributes {};
            if (::lstat(target.c_str(), &attributes) == 0)
                return OperationEnd::refusal(translated("%1 already exists.", {newName}));
            try {
                LocalTreeCopy::copy(source, target, source, stop);
            } catch (const std::exception &error) {
                // Part of a tree may have been copied: the listing shows what is there.
                return OperationEnd::done(PaneTexts::failureLine(name, failureText(error, source)));
            }
            return OperationEnd::done(std::nullopt, newName);
        });
}

// -- Changing one entry --

QFuture<Text> PaneOperations::rename(const RemoteEntry &entry, const std::string &newName)
{
    const auto path = where_.fullPath(entry);
    const auto target = path ? PathSafety::childPath(PathText::folderOf(*path), newName) : std::nullopt;
    if (!target)
        return answerAtOnce(translated("That name cannot be used."));
    return runOperation(
        [service = where_.service(), path = *path, target = *target, newName,
         focus = renamedListedName(entry.name, newName)](std::stop_token stop) -> OperationEnd {
            // A back-end may replace what is at the target (FTP does), so the name is checked first
            // everywhere; a change of letter case alone would find the entry itself where case is ignored.
            if (!sameNameButForCase(path, newName)) {
                const auto answer = NameAvailability::check(*service, target, stop);
                if (answer.kind == NameAvailability::Answer::Kind::taken)
                    return OperationEnd::refusal(translated("%1 already exists.", {newName}));
                if (answer.kind == NameAvailability::Answer::Kind::unknown)
                    return OperationEnd::refusal(answer.failure);
            }
            try {
                service->rename(path, target, stop);
            } catch (const std::exception &error) {
                return OperationEnd::refusal(
                    PaneTexts::failureLine(PathText::lastComponent(path), failureText(error, path)));
            }
            return OperationEnd::done(std::nullopt, focus);
        });
}

QFuture<Text> PaneOperations::setPermissions(std::uint16_t mode, const RemoteEntry &entry)
{
    const auto path = where_.fullPath(entry);
    if (!path)
        return answerAtOnce(translated("That name cannot be used."));
    return runOperation(
        [service = where_.service(), path = *path, mode](std::stop_token stop) -> OperationEnd {
            try {
                service->setPermissions(mode, path, stop);
            } catch (const std::exception &error) {
                return OperationEnd::refusal(
                    PaneTexts::failureLine(PathText::lastComponent(path), failureText(error, path)));
            }
            return OperationEnd::done();
        });
}

// -- Deleting --

QFuture<Text> PaneOperations::deletePermanently(const std::vector<RemoteEntry> &entries)
{
    return removeEach(entries, false);
}

QFuture<Text> PaneOperations::moveToTrash(const std::vector<RemoteEntry> &entries)
{
    return removeEach(entries, true);
}

QFuture<Text> PaneOperations::removeEach(const std::vector<RemoteEntry> &entries, bool toTrash)
{
    struct Item {
        std::string name;
        std::optional<std::string> path;
    };
    std::vector<Item> items;
    for (const RemoteEntry &entry : entries)
        items.push_back({entry.name, where_.fullPath(entry)});
    // A volume of this computer without a Trash keeps its items: the user confirmed a move to the Trash,
    // not a deletion. Servers and archives have no Trash at all, and their confirmation says so.
    return runOperation([service = where_.service(), items = std::move(items), toTrash,
                         onThisComputer = onThisComputer()](std::stop_token) -> OperationEnd {
        const auto deleted = [&](const std::string &path) -> std::optional<std::string> {
            try {
                service->remove(path, {});
            } catch (const std::exception &error) {
                return failureText(error, path);
            }
            return std::nullopt;
        };
        std::vector<std::string> lines;
        for (const Item &item : items) {
            if (!item.path) {
                lines.push_back(item.name);
                continue;
            }
            if (!toTrash) {
                if (const auto failure = deleted(*item.path))
                    lines.push_back(PaneTexts::failureLine(item.name, *failure));
                continue;
            }
            try {
                service->moveToTrash(*item.path, {});
            } catch (const TransferError &error) {
                if (error.category() == TransferErrorCategory::unsupportedOperation && !onThisComputer) {
                    if (const auto failure = deleted(*item.path))
                        lines.push_back(PaneTexts::failureLine(item.name, *failure));
                    continue;
                }
                lines.push_back(
                    translated("%1: %2. It was not deleted; \"Delete Without the Trash\" removes it "
                               "for good.",
                               {item.name, error.message()}));
            } catch (const std::exception &error) {
                lines.push_back(translated("%1: %2. It was not deleted.", {item.name, error.what()}));
            }
        }
        if (lines.empty())
            return OperationEnd::done();
        return OperationEnd::done(
            PaneTexts::summary("Could not delete %1 item: %2", "Could not delete %1 items: %2", lines));
    });
}

// -- Moving within the back-end --

QFuture<Text> PaneOperations::moveIntoFolder(const std::vector<std::string> &sources,
                                             const std::string &folder)
{
    return runOperation([service = where_.service(), sources, folder](std::stop_token stop) -> OperationEnd {
        // Every name is checked before anything moves.
        std::vector<std::string> targets;
        std::vector<std::string> taken;
        for (const std::string &source : sources) {
            const std::string name = lastPathComponent(source);
            const auto target = PathSafety::childPath(folder, name);
            if (!target)
                return OperationEnd::refusal(translated("%1 cannot be used as a name here.", {name}));
            if (canonicallyEqual(*target, PathText::withoutTrailingSlashes(source)))
                return OperationEnd::refusal(
                    translated("The source and the destination are the same folder."));
            const auto answer = NameAvailability::check(*service, *target, stop);
            if (answer.kind == NameAvailability::Answer::Kind::unknown)
                return OperationEnd::refusal(
                    translated("%1: %2. Nothing was moved.", {name, answer.failure}));
            if (answer.kind == NameAvailability::Answer::Kind::taken)
                taken.push_back(name);
            targets.push_back(*target);
        }
        if (!taken.empty()) {
            std::string names;
            for (const std::string &name : taken)
                names += (names.empty() ? "" : ", ") + name;
            return OperationEnd::refusal(
                translated(pluralForm(static_cast<std::int64_t>(taken.size()),
                                      "%1 item of that name is already in %2: %3. Nothing was moved.",
                                      "%1 items of those names are already in %2: %3. Nothing was moved.")
                               .data(),
                           {std::to_string(taken.size()), folder, names}));
        }
        std::vector<std::string> lines;
        for (std::size_t index = 0; index < sources.size(); ++index) {
            try {
                service->rename(sources[index], targets[index], {});
            } catch (const std::exception &error) {
                lines.push_back(PaneTexts::failureLine(lastPathComponent(sources[index]), error.what()));
            }
        }
        if (lines.empty())
            return OperationEnd::done();
        return OperationEnd::done(
            PaneTexts::summary("Could not move %1 item: %2", "Could not move %1 items: %2", lines));
    });
}

// -- Queries --

Capabilities PaneOperations::fetchCapabilities() const
{
    return where_.service()->capabilities();
}

QFuture<bool> PaneOperations::itemExists(const std::string &path)
{
    auto promise = startedPromise<bool>();
    runInBackground(
        this, [service = where_.service(), path](std::stop_token stop) { return service->stat(path, stop); },
        [promise](const Outcome<RemoteEntry> &outcome) {
            promise->addResult(outcome.succeeded());
            promise->finish();
        });
    return promise->future();
}

// -- Batch renames: the planned renames run in one background task (RenameRun) against the folder and
// service the pane showed when the batch started; back on the GUI thread the completed renames become the
// last rename batch, unless the pane has moved on meanwhile. --

namespace {

// How many failed names the message shows.
constexpr std::size_t namesShown = 3;

PaneOperations::OperationText failureMessage(const std::vector<std::string> &failures)
{
    if (failures.empty())
        return std::nullopt;
    std::string names;
    for (std::size_t index = 0; index < failures.size() && index < namesShown; ++index)
        names += (index == 0 ? "" : ", ") + failures[index];
    return PaneTexts::translated(pluralForm(static_cast<std::int64_t>(failures.size()),
                                            "%1 file could not be renamed: %2",
                                            "%1 files could not be renamed: %2")
                                     .data(),
                                 {std::to_string(failures.size()), names});
}

} // namespace

QFuture<PaneOperations::OperationText>
PaneOperations::renameBatch(const std::vector<RenamePlan::Entry> &entries)
{
    std::vector<RenamePlan::Entry> kept = RenameRun::keptEntries(entries);
    if (kept.empty())
        return QtFuture::makeReadyFuture(OperationText());
    auto promise = startedPromise<OperationText>();
    runInBackground(
        this,
        [service = where_.service(), folder = where_.location(), kept = std::move(kept)](std::stop_token) {
            return RenameRun::carryOut(*service, folder, kept);
        },
        [this, promise, folder = where_.location()](const Outcome<RenameRun::Result> &outcome) {
            if (!outcome.succeeded()) {
                endOperation(promise, OperationEnd::done(outcome.error().message()));
                return;
            }
            const RenameRun::Result &result = outcome.value();
            // Undo names files of the folder shown; after a move elsewhere there is nothing to undo.
            setLastRenameBatch(canonicallyEqual(where_.location(), folder) ? result.completed
                                                                           : decltype(result.completed){});
            endOperation(promise, OperationEnd::done(failureMessage(result.failures)));
        });
    return promise->future();
}

QFuture<PaneOperations::OperationText> PaneOperations::undoLastRename()
{
    if (lastRenameBatch_.empty())
        return QtFuture::makeReadyFuture(OperationText());
    // Emptied before any file is touched, so an undo started meanwhile finds nothing to do.
    const auto pairs = std::move(lastRenameBatch_);
    setLastRenameBatch({});
    std::vector<RenamePlan::Entry> entries;
    for (const auto &[from, to] : pairs)
        entries.push_back({from, to, std::nullopt});
    auto promise = startedPromise<OperationText>();
    QFuture<OperationText>(renameBatch(entries)).then(this, [this, promise](const OperationText &text) {
        // The undo itself cannot be undone.
        setLastRenameBatch({});
        promise->addResult(text);
        promise->finish();
    });
    return promise->future();
}

} // namespace corvane
