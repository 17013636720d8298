// Flat listings: the walk, its batches of events and its end, and the finished lists of found items.

#include "Corvane/Pane/PaneFlatView.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/StoredValue.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Listing/CountText.h"

#include <QCoreApplication>

namespace corvane {
namespace {

// Every walk made by startWalk runs under these limits, whatever its root or filter. Reaching one
// is an ordinary end of the walk, with its own wording in endNote.
constexpr TreeWalk::Limits branchLimits{.maxDepth = 16, .maxEntries = 20'000};
// The shown listing is replaced each time this many more files were found.
constexpr std::size_t entriesPerUpdate = 200;
// How many events one batch carries at most, and how long the walk gathers them before handing them on.
constexpr std::size_t eventsPerBatch = 1000;
constexpr std::chrono::milliseconds batchGathering{50};

std::string translated(const char *key, const QStringList &values = {})
{
    // QString::arg replaces the lowest-numbered marker still in the text, so the values must be
    // listed in the order of %1, %2 and so on.
    QString text = QCoreApplication::translate("PaneModel", key);
    for (const QString &value : values)
        text = text.arg(value);
    return text.toStdString();
}

QString number(std::int64_t value)
{
    return QString::number(value);
}

// The relative path becomes the row's name, so that files of one name in different folders stay
// apart: a/x.txt and b/x.txt are two rows. The same string is the key in paths_, so a row can be
// turned back into its full path.
RemoteEntry flatEntry(const TreeWalk::Found &found)
{
    RemoteEntry entry = found.entry;
    entry.name = found.relativePath;
    return entry;
}

// Shared by endWalk and the cancelled case of endNote, so that a stopped walk reads the same
// whichever of them writes the note.
std::string stoppedNote(std::size_t count)
{
    return translated(pluralForm(static_cast<std::int64_t>(count),
                                 "Stopped after %1 item. This is part of the answer, not all of it.",
                                 "Stopped after %1 items. This is part of the answer, not all of it.")
                          .data(),
                      {number(static_cast<std::int64_t>(count))});
}

} // namespace

// One walk as the GUI thread sees it: what it found so far, and how it ends.
struct PaneFlatView::RunningWalk {
    // The value of walkGeneration_ when this walk started. Once the two differ the walk was
    // abandoned, and neither its events nor its end may touch the pane.
    std::int64_t generation = 0;
    BackgroundTask task;
    // The full list, which runs ahead of the shown one between two updates.
    std::vector<RemoteEntry> found;
    bool stopped = false; // the Stop control was used
    bool ended = false;   // its end has been applied (or dropped)
};

PaneFlatView::PaneFlatView(PaneWhereabouts where, Parts parts, QObject *parent)
    : QObject(parent), where_(std::move(where)), parts_(std::move(parts))
{}

PaneFlatView::~PaneFlatView() = default;

using StoredValue::store;

void PaneFlatView::setTitle(std::optional<std::string> title)
{
    if (store(title_, std::move(title)))
        emit changed(Field::title);
}

void PaneFlatView::setPaths(std::map<std::string, std::string> paths)
{
    if (store(paths_, std::move(paths)))
        emit changed(Field::paths);
}

void PaneFlatView::setOrigin(std::optional<std::string> origin)
{
    if (store(origin_, std::move(origin)))
        emit changed(Field::origin);
}

void PaneFlatView::setBranchRoot(std::optional<std::string> root)
{
    if (store(branchRoot_, std::move(root)))
        emit changed(Field::branchRoot);
}

void PaneFlatView::setIsWalking(bool walking)
{
    if (store(isWalking_, walking))
        emit changed(Field::isWalking);
}

void PaneFlatView::setWalkNote(std::optional<std::string> note)
{
    if (store(walkNote_, std::move(note)))
        emit changed(Field::walkNote);
}

bool PaneFlatView::foundEntryIsFile(const TreeWalk::Found &found)
{
    return found.entry.kind == RemoteEntry::Kind::file;
}

// The location is read once, so the branch root, the title and the walk agree on it. startWalk
// leaves branchRoot_ alone, which is why it is set here.
void PaneFlatView::showBranch()
{
    const std::string location = where_.location();
    setBranchRoot(location);
    startWalk(translated("Everything under %1", {QString::fromStdString(lastPathComponent(location))}),
              location, foundEntryIsFile);
}

// Clears the state of the previous listing, then starts a background loop that posts batches of
// events. The batches reach applyWalkEvents and the end of the task reaches endWalk, both through
// a record that the callbacks share with walk_.
void PaneFlatView::startWalk(std::string title, std::string root, TreeWalk::Include include)
{
    // Must come before the generation is copied into the new record below: it raises
    // walkGeneration_, and a record with the older number would have its own events dropped.
    abandonWalk();
    // A flat listing opened from another one keeps the first origin, so leave() goes back to a
    // real folder and not to an intermediate listing.
    if (!origin_)
        setOrigin(where_.location());
    setTitle(std::move(title));
    setPaths({});
    setWalkNote(std::nullopt);
    setIsWalking(true);
    parts_.entries.setContent(PaneContent::loading());

    auto run = std::make_shared<RunningWalk>();
    run->generation = walkGeneration_;
    using Events = std::vector<TreeWalk::Event>;
    // The background part gets its own service, root and filter and touches no member of the pane.
    // The two callbacks hold the record themselves, so it stays valid for late events after
    // abandonWalk has reset walk_.
    run->task = runInBackgroundWithParts<Events>(
        this,
        [service = where_.service(), root = std::move(root),
         include = std::move(include)](std::stop_token stop, const std::function<void(Events)> &post) {
            TreeWalk::EventStream stream = TreeWalk(service, branchLimits).events(root, include);
            for (;;) {
                Events batch = stream.nextBatch(eventsPerBatch, batchGathering, stop);
                // An empty batch is what ends the loop, and with it the task.
                if (batch.empty())
                    return;
                post(std::move(batch));
            }
        },
        [this, run](Events events) { applyWalkEvents(*run, events); },
        [this, run](const Outcome<void> &) { endWalk(*run); });
    walk_ = std::move(run);
}

void PaneFlatView::applyWalkEvents(RunningWalk &run, std::vector<TreeWalk::Event> &events)
{
    for (TreeWalk::Event &event : events) {
        // Checked before each event and not once per batch, because a slot run by one of the
        // signals below may stop or abandon the walk while the rest of the batch is still waiting.
        if (run.stopped || walkGeneration_ != run.generation)
            return;
        if (auto *found = std::get_if<TreeWalk::Found>(&event)) {
            // Written straight into the map, without setPaths, so the growing map is not copied
            // and compared for each file. The path is stored before the listing that shows its
            // row.
            paths_[found->relativePath] = found->path;
            emit changed(Field::paths);
            run.found.push_back(flatEntry(*found));
            // With 450 files found, the pane shows 400 of them until the report brings the last
            // 50.
            if (run.found.size() % entriesPerUpdate == 0)
                parts_.entries.setContent(PaneContent::listing(run.found));
        } else if (const auto *progress = std::get_if<TreeWalk::Progress>(&event)) {
            setWalkNote(translated(
                pluralForm(progress->directoriesRead, "%1 folder read\u2026", "%1 folders read\u2026").data(),
                {number(progress->directoriesRead)}));
        } else if (const auto *report = std::get_if<TreeWalk::Report>(&event)) {
            // Shows the remainder that filled no whole update, and replaces the loading state when
            // fewer than 200 files were found. The walk still counts as running until endWalk.
            parts_.entries.setContent(PaneContent::listing(run.found));
            setWalkNote(
                endNote(report->ending, report->unreadable, static_cast<std::int64_t>(run.found.size())));
        }
    }
}

// Reached from the end of the background task and, after a stop, also from the call queued by
// stopWalk. The first to arrive does the work and the other returns at once.
void PaneFlatView::endWalk(RunningWalk &run)
{
    if (run.ended)
        return;
    run.ended = true;
    if (walkGeneration_ != run.generation)
        return;
    // applyWalkEvents ignores the events of a stopped walk, its report included, so the final
    // listing and note have to be written here.
    if (run.stopped) {
        parts_.entries.setContent(PaneContent::listing(run.found));
        setWalkNote(stoppedNote(run.found.size()));
    }
    setIsWalking(false);
    parts_.selection.keepCursorValid({});
}

void PaneFlatView::stopWalk()
{
    if (!walk_ || walk_->ended)
        return;
    // Set before anything else, so batches already posted are ignored from now on. The generation
    // stays as it is, which lets endWalk still show what was found; if another walk starts before
    // the queued call runs, the generations differ and that call changes nothing.
    walk_->stopped = true;
    walk_->task.requestStop();
    // The walk ends as it would once it noticed the stop: from the event loop, not inside this call.
    QMetaObject::invokeMethod(
        this, [this, run = walk_] { endWalk(*run); }, Qt::QueuedConnection);
}

// May be called without a walk. Raising the generation is what silences the old walk, since a stop
// request cannot take back batches already posted. isWalking is cleared here because endWalk
// returns early for an abandoned walk.
void PaneFlatView::abandonWalk()
{
    ++walkGeneration_;
    if (walk_) {
        walk_->task.requestStop();
        walk_.reset();
    }
    setIsWalking(false);
}

std::string PaneFlatView::endNote(TreeWalk::Ending ending, std::int64_t unreadable, std::int64_t count)
{
    switch (ending) {
    case TreeWalk::Ending::completed:
        // For example, 12 items with 2 unreadable folders give "12 items, and 2 folders could not
        // be read — there may be more." The other endings do not mention unreadable folders.
        if (unreadable > 0)
            return translated(pluralForm(count, "%1 item", "%1 items").data(), {number(count)}) + ", " +
                   translated(pluralForm(unreadable,
                                         "and %1 folder could not be read \u2014 there may be more.",
                                         "and %1 folders could not be read \u2014 there may be more.")
                                  .data(),
                              {number(unreadable)});
        return translated(pluralForm(count, "%1 item.", "%1 items.").data(), {number(count)});
    case TreeWalk::Ending::cancelled:
        return stoppedNote(static_cast<std::size_t>(count));
    case TreeWalk::Ending::reachedEntryLimit:
        return translated("Stopped at %1 items, which is the limit. Narrow the folder or the search.",
                          {number(count)});
    case TreeWalk::Ending::reachedDepthLimit:
        return translated(
            pluralForm(count, "%1 item, stopped at the depth limit \u2014 deeper folders were not read.",
                       "%1 items, stopped at the depth limit \u2014 deeper folders were not read.")
                .data(),
            {number(count)});
    }
    return {};
}

void PaneFlatView::showFoundItems(const std::vector<TreeWalk::Found> &found, std::string title)
{
    abandonWalk();
    setBranchRoot(std::nullopt);
    if (!origin_)
        setOrigin(where_.location());
    setTitle(std::move(title));
    std::map<std::string, std::string> paths;
    std::vector<RemoteEntry> entries;
    entries.reserve(found.size());
    for (const TreeWalk::Found &record : found) {
        paths.emplace(record.relativePath, record.path); // the first record of a name keeps it
        entries.push_back(flatEntry(record));
    }
    // The paths go in before the entries, so whoever reacts to the new listing can already resolve
    // its names.
    setPaths(std::move(paths));
    parts_.entries.setContent(PaneContent::listing(std::move(entries)));
    parts_.selection.setCursor(ListingCursor(std::nullopt, {}));
    parts_.selection.keepCursorValid({});
}

QFuture<void> PaneFlatView::leave()
{
    abandonWalk();
    // Copied before setOrigin clears it. Without an origin the pane lists its present location
    // again.
    std::string origin = origin_.value_or(where_.location());
    setTitle(std::nullopt);
    setOrigin(std::nullopt);
    setBranchRoot(std::nullopt);
    setWalkNote(std::nullopt);
    setPaths({});
    // Called last, when the title is already gone: PaneFolderWatch takes a pane with a title for a
    // flat listing and does not refresh it.
    return parts_.returnTo(std::move(origin));
}

// Unlike leave(), this lists nothing and does not touch the shown entries, so what the pane shows
// next is up to the caller.
void PaneFlatView::clear()
{
    abandonWalk();
    parts_.stopMeasuring();
    setTitle(std::nullopt);
    setPaths({});
    setOrigin(std::nullopt);
    setBranchRoot(std::nullopt);
    setWalkNote(std::nullopt);
    parts_.forgetArchive();
}

} // namespace corvane
