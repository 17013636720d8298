// Flat listings: every file below a folder, found by a tree walk that fills the pane while it runs, and
// finished lists of found items. Entries are named by their path below the listing's root; flatPaths turns
// those names back into full paths.
//
// The walk runs on the background helper and hands its events to the GUI thread in batches, in order. Each
// walk has its own record (RunningWalk); its events are applied only while walkGeneration is the one it
// started with, so an abandoned walk writes nothing, while a stopped one (same generation) ends with what
// it found.

#include "Corvane/Pane/PaneModel.h"

#include <QCoreApplication>

namespace corvane {
namespace {

constexpr TreeWalk::Limits branchLimits{.maxDepth = 16, .maxEntries = 20'000};
// The shown listing is replaced each time this many more files were found.
constexpr std::size_t entriesPerUpdate = 200;
// How many events one batch carries at most, and how long the walk gathers them before handing them on.
constexpr std::size_t eventsPerBatch = 1000;
constexpr std::chrono::milliseconds batchGathering{50};

std::string translated(const char *key, const QStringList &values = {})
{
    QString text = QCoreApplication::translate("PaneModel", key);
    for (const QString &value : values)
        text = text.arg(value);
    return text.toStdString();
}

QString number(std::int64_t value)
{
    return QString::number(value);
}

RemoteEntry flatEntry(const TreeWalk::Found &found)
{
    RemoteEntry entry = found.entry;
    entry.name = found.relativePath;
    return entry;
}

std::string stoppedNote(std::size_t count)
{
    return translated("Stopped after %1 item(s). This is part of the answer, not all of it.",
                      {number(static_cast<std::int64_t>(count))});
}

} // namespace

// One walk as the GUI thread sees it: what it found so far, and how it ends.
struct PaneModel::RunningWalk {
    std::int64_t generation = 0;
    BackgroundTask task;
    std::vector<RemoteEntry> found;
    bool stopped = false; // the Stop control was used
    bool ended = false;   // its end has been applied (or dropped)
};

bool PaneModel::foundEntryIsFile(const TreeWalk::Found &found)
{
    return found.entry.kind == RemoteEntry::Kind::file;
}

void PaneModel::showBranch()
{
    setBranchRoot(location_);
    startWalk(translated("Everything under %1", {QString::fromStdString(lastPathComponent(location_))}),
              location_, foundEntryIsFile);
}

void PaneModel::startWalk(std::string title, std::string root, TreeWalk::Include include)
{
    abandonWalk();
    if (!flatOrigin_)
        setFlatOrigin(location_);
    setFlatTitle(std::move(title));
    setFlatPaths({});
    setWalkNote(std::nullopt);
    setIsWalking(true);
    setContent(Content::loading());

    auto run = std::make_shared<RunningWalk>();
    run->generation = walkGeneration_;
    using Events = std::vector<TreeWalk::Event>;
    run->task = runInBackgroundWithParts<Events>(
        this,
        [service = service_, root = std::move(root),
         include = std::move(include)](std::stop_token stop, const std::function<void(Events)> &post) {
            TreeWalk::EventStream stream = TreeWalk(service, branchLimits).events(root, include);
            for (;;) {
                Events batch = stream.nextBatch(eventsPerBatch, batchGathering, stop);
                if (batch.empty())
                    return;
                post(std::move(batch));
            }
        },
        [this, run](Events events) { applyWalkEvents(*run, events); },
        [this, run](const Outcome<void> &) { endWalk(*run); });
    walk_ = std::move(run);
    emit changed(Field::walk);
}

void PaneModel::applyWalkEvents(RunningWalk &run, std::vector<TreeWalk::Event> &events)
{
    for (TreeWalk::Event &event : events) {
        if (run.stopped || walkGeneration_ != run.generation)
            return;
        if (auto *found = std::get_if<TreeWalk::Found>(&event)) {
            flatPaths_[found->relativePath] = found->path;
            emit changed(Field::flatPaths);
            run.found.push_back(flatEntry(*found));
            if (run.found.size() % entriesPerUpdate == 0)
                setContent(Content::listing(run.found));
        } else if (const auto *progress = std::get_if<TreeWalk::Progress>(&event)) {
            setWalkNote(translated("%1 folder(s) read\u2026", {number(progress->directoriesRead)}));
        } else if (const auto *report = std::get_if<TreeWalk::Report>(&event)) {
            setContent(Content::listing(run.found));
            setWalkNote(
                flatEndNote(report->ending, report->unreadable, static_cast<std::int64_t>(run.found.size())));
        }
    }
}

void PaneModel::endWalk(RunningWalk &run)
{
    if (run.ended)
        return;
    run.ended = true;
    if (walkGeneration_ != run.generation)
        return;
    if (run.stopped) {
        setContent(Content::listing(run.found));
        setWalkNote(stoppedNote(run.found.size()));
    }
    setIsWalking(false);
    keepCursorValid({});
}

void PaneModel::stopWalk()
{
    if (!walk_ || walk_->ended)
        return;
    walk_->stopped = true;
    walk_->task.requestStop();
    // The walk ends as it would once it noticed the stop: from the event loop, not inside this call.
    QMetaObject::invokeMethod(
        this, [this, run = walk_] { endWalk(*run); }, Qt::QueuedConnection);
}

void PaneModel::abandonWalk()
{
    ++walkGeneration_;
    emit changed(Field::walkGeneration);
    if (walk_) {
        walk_->task.requestStop();
        walk_.reset();
        emit changed(Field::walk);
    }
    setIsWalking(false);
}

std::string PaneModel::flatEndNote(TreeWalk::Ending ending, std::int64_t unreadable, std::int64_t count)
{
    switch (ending) {
    case TreeWalk::Ending::completed:
        if (unreadable > 0)
            return translated("%1 item(s), and %2 folder(s) could not be read \u2014 there may be more.",
                              {number(count), number(unreadable)});
        return translated("%1 item(s).", {number(count)});
    case TreeWalk::Ending::cancelled:
        return stoppedNote(static_cast<std::size_t>(count));
    case TreeWalk::Ending::reachedEntryLimit:
        return translated("Stopped at %1 items, which is the limit. Narrow the folder or the search.",
                          {number(count)});
    case TreeWalk::Ending::reachedDepthLimit:
        return translated("%1 item(s), stopped at the depth limit \u2014 deeper folders were not read.",
                          {number(count)});
    }
    return {};
}

void PaneModel::showFoundItems(const std::vector<TreeWalk::Found> &found, std::string title)
{
    abandonWalk();
    setBranchRoot(std::nullopt);
    if (!flatOrigin_)
        setFlatOrigin(location_);
    setFlatTitle(std::move(title));
    std::map<std::string, std::string> paths;
    std::vector<RemoteEntry> entries;
    entries.reserve(found.size());
    for (const TreeWalk::Found &record : found) {
        paths.emplace(record.relativePath, record.path); // the first record of a name keeps it
        entries.push_back(flatEntry(record));
    }
    setFlatPaths(std::move(paths));
    setContent(Content::listing(std::move(entries)));
    setCursor(ListingCursor(std::nullopt, {}));
    keepCursorValid({});
}

QFuture<void> PaneModel::leaveFlatView()
{
    abandonWalk();
    std::string origin = flatOrigin_.value_or(location_);
    setFlatTitle(std::nullopt);
    setFlatOrigin(std::nullopt);
    setBranchRoot(std::nullopt);
    setWalkNote(std::nullopt);
    setFlatPaths({});
    setLocation(std::move(origin));
    return reload(false);
}

void PaneModel::clearFlatState()
{
    abandonWalk();
    stopMeasuring();
    setFlatTitle(std::nullopt);
    setFlatPaths({});
    setFlatOrigin(std::nullopt);
    setBranchRoot(std::nullopt);
    setWalkNote(std::nullopt);
    setBeforeArchive(std::nullopt);
}

} // namespace corvane
