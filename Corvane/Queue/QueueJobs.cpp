// New work for the queues: a copy or move between the panes, and a synchronisation plan; and what became of
// it. What blocks (the source's service, examining and planning the sources, making the destination folders)
// runs on the background helper; the jobs are built on the GUI thread and handed to their queue in one
// command, which stores and starts them and tells of them on its event stream.

#include "Corvane/Queue/QueueJobs.h"

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/FolderDates.h"
#include "Corvane/Queue/QueueGuardRelease.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferQueues.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/PathText.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/UnicodeText.h"

#include <QTimer>

#include <algorithm>
#include <set>

namespace corvane {

namespace {

// Handed to the planner as its depth limit; what it leaves out for depth comes back among the
// skipped entries and is named in the notice.
constexpr std::int64_t plannerDepth = 64;

// Words for the brackets of a skip notice. The unreadable kind leaves the switch and shares the
// last return, which also serves a value outside the listed kinds.
QString skipReasonText(SkippedEntry::Reason::Kind kind)
{
    switch (kind) {
    case SkippedEntry::Reason::Kind::unsafeName:
        return QueueJobs::tr("an unsafe name");
    case SkippedEntry::Reason::Kind::nameCollision:
        return QueueJobs::tr("a name collision");
    case SkippedEntry::Reason::Kind::unreadable:
        break;
    case SkippedEntry::Reason::Kind::symlink:
        return QueueJobs::tr("a symbolic link");
    case SkippedEntry::Reason::Kind::depthLimitReached:
        return QueueJobs::tr("the tree was too deep");
    case SkippedEntry::Reason::Kind::unsupportedKind:
        return QueueJobs::tr("an unsupported kind of file");
    }
    return QueueJobs::tr("could not be read");
}

// One source or entry a transfer leaves out, named by its path from the folder of its source ("d/e/link").
struct Skipped {
    std::string name;
    SkippedEntry::Reason::Kind why;
};

// "2 items were skipped: secret (could not be read), again (a symbolic link)." with the first five named.
QString skipNotice(const std::vector<Skipped> &skipped)
{
    QStringList named;
    // Both values go in with one arg() call, so a file name that itself holds "%2" is not filled
    // in by the second.
    for (const Skipped &item : skipped)
        named << QueueJobs::tr("%1 (%2)").arg(
            QString::fromStdString(displaySafe(item.name, LineFeeds::replaced)), skipReasonText(item.why));
    return CountWords::counted("QueueJobs", static_cast<std::int64_t>(skipped.size()),
                               "%1 item was skipped: ", "%1 items were skipped: ") +
           CountWords::firstNames(named) + QLatin1Char('.');
}

QString errorText(const TransferError &error)
{
    return QString::fromStdString(error.message());
}

// Why the store refused a job of `end`, as a background call would have told it.
QString storeErrorText(const queueevent::Enqueued &end)
{
    // A failure is an exception pointer; going through the handle's conversion gives the same
    // message text as a failed background call. Empty when the store took everything.
    const Outcome<void> outcome = JobHandle::outcomeOf(end);
    return outcome.succeeded() ? QString() : errorText(outcome.error());
}

// The id is made here, before anything is stored, because the items, the guards and the folder
// times are all keyed by it. The conflict policy is only a first value: a removal job replaces it,
// and guardJob may change it to ask.
TransferJob newJob(const JobTerms &terms, TransferOperation operation, std::vector<std::string> roots)
{
    TransferJob job;
    job.id = Uuid::random();
    job.source = terms.source.place;
    job.destination = terms.destination.place;
    job.sourceRoots = std::move(roots);
    job.destinationRoot = terms.destinationRoot;
    job.operation = operation;
    job.conflictPolicy = terms.conflictPolicy;
    job.state = TransferState::queued;
    job.createdAt = currentDate();
    return job;
}

// A copy found by examining the sources carries what was listed of it; a removal carries the
// plan's snapshot. What a caller does not have stays empty.
TransferItem newItem(const Uuid &jobID, std::string source, std::string target,
                     std::optional<std::int64_t> bytes, std::optional<SourceSnapshot> snapshot = std::nullopt,
                     std::optional<ListedAttributes> listed = std::nullopt)
{
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = jobID;
    item.sourcePath = std::move(source);
    item.targetPath = std::move(target);
    item.snapshot = std::move(snapshot);
    item.totalBytes = bytes;
    item.listed = std::move(listed);
    return item;
}

// What the plan listed of `file`; its target is absent when the job made the target's folder itself.
ListedAttributes listedOf(const PlannedFile &file, const std::string &target,
                          const std::set<std::string> &madeFolders)
{
    // A folder this job has just made holds nothing yet, so the target cannot be there. A folder
    // that existed before is not in madeFolders, and the listing's own value then stands.
    ListedAttributes listed = file.listed();
    if (madeFolders.contains(PathText::folderOf(target)))
        listed.target = ListedAttributes::Target::absent;
    return listed;
}

// What reading a transfer's sources gave.
struct ExaminedSources {
    std::vector<TransferItem> items;
    std::vector<Skipped> skipped;
    bool singleFile = false; // one source, and it is no folder
    // The folders the job made with the times their sources were listed with, each before those inside it.
    std::vector<FolderDates::Folder> madeFolders;
};

// Examines each source (one that cannot be examined counts as unreadable), plans folders and makes their
// folders at the destination (failures ignored; none without a destination service). Throws only when the
// source's service cannot be had.
ExaminedSources examineSources(const JobTerms &terms, const std::vector<std::string> &sources,
                               const Uuid &jobID, std::stop_token stop)
{
    // Not caught here: without the source's service nothing can be examined, and the failure
    // becomes the outcome that enqueueTransfer reports as a source it could not reach.
    const std::shared_ptr<FileService> service = terms.source.provider->service(stop);
    const TransferPlanner planner{service, plannerDepth};
    // Two levels of absence: an empty optional means the service was not asked for yet, a null
    // pointer inside it that asking failed. The failure is kept too, so an unreachable destination
    // is tried once and not again for each source folder.
    std::optional<std::shared_ptr<FileService>> destination;
    const auto destinationService = [&]() -> std::shared_ptr<FileService> {
        if (!destination) {
            try {
                destination = terms.destination.provider->service(stop);
            } catch (const TransferError &) {
                destination = nullptr;
            }
        }
        return *destination;
    };
    ExaminedSources examined;
    std::set<std::string> madeFolders; // by this job, so empty but for what the job puts there
    const auto makeFolder = [&](const std::shared_ptr<FileService> &at, const std::string &path,
                                std::optional<Date> listed) {
        // The path is recorded after makeDirectory has returned, so a folder that was there
        // already, or could not be made, enters neither madeFolders nor the list of folders whose
        // times will be set.
        try {
            at->makeDirectory(path, stop);
            madeFolders.insert(path);
            if (listed)
                examined.madeFolders.push_back({path, *listed});
        } catch (const TransferError &) {
            // An existing folder, or one that cannot be made: the items say the rest.
        }
    };

    // One bad source does not end the run: it is put among the skipped and the others go on.
    for (const std::string &source : sources) {
        RemoteEntry entry;
        try {
            entry = service->stat(source, stop);
        } catch (const TransferError &) {
            examined.skipped.push_back(
                {std::string(PathText::lastComponent(source)), SkippedEntry::Reason::Kind::unreadable});
            continue;
        }
        const std::string name =
            entry.name.empty() ? std::string(PathText::lastComponent(source)) : entry.name;
        // A source keeps its own name below the destination root: /a/d copied to /b gives the top
        // /b/d, and its file e/f goes to /b/d/e/f.
        const std::string top = PathText::join(terms.destinationRoot, name);
        if (entry.kind == RemoteEntry::Kind::symlink) { // never followed, as inside a folder
            examined.skipped.push_back({name, SkippedEntry::Reason::Kind::symlink});
            continue;
        }
        // A source that is neither a link nor a folder becomes one item directly, without the
        // planner and without asking for the destination's service.
        if (entry.kind != RemoteEntry::Kind::directory) {
            examined.items.push_back(
                newItem(jobID, source, top, entry.size, std::nullopt, ListedAttributes::of(entry)));
            continue;
        }
        const TransferPlan plan = planner.plan(source, stop);
        // The prefix cut from skipped paths, so that the notice names them from the source folder
        // on: for the source /a/d it is /a/, and /a/d/e/link is shown as d/e/link. A path outside
        // it is shown whole.
        const std::string above = PathText::join(PathText::folderOf(source), "");
        for (const SkippedEntry &skipped : plan.skipped)
            examined.skipped.push_back(
                {skipped.path.starts_with(above) ? skipped.path.substr(above.size()) : skipped.path,
                 skipped.reason.kind});
        // Without a destination service no folder is made, but the files below are still listed as
        // items, and their transfer then tells what went wrong.
        if (const std::shared_ptr<FileService> at = destinationService()) {
            // The top folder comes first, since the plan's folders lie inside it; this also keeps
            // the recorded folders in the parents-first order that FolderDates asks for.
            makeFolder(at, top, entry.modifiedAt);
            for (const std::string &folder : plan.directories) {
                const auto listed = plan.directoryDates.find(folder);
                makeFolder(at, PathText::join(top, folder),
                           listed == plan.directoryDates.end() ? std::nullopt
                                                               : std::optional(listed->second));
            }
        }
        for (const PlannedFile &file : plan.files) {
            std::string target = PathText::join(top, file.relativePath);
            // Worked out while target still holds the path: the next statement moves it into the
            // item.
            ListedAttributes listed = listedOf(file, target, madeFolders);
            examined.items.push_back(newItem(jobID, file.sourcePath, std::move(target), file.size,
                                             std::nullopt, std::move(listed)));
        }
    }
    // The path comparison tells a lone file from a folder holding one file: the source /a/d with
    // the single file f also gives one item, but its source path is /a/d/f. An expectation for the
    // target applies to the first case alone.
    examined.singleFile = sources.size() == 1 && examined.items.size() == 1 && examined.skipped.empty() &&
                          examined.items.front().sourcePath == sources.front();
    return examined;
}

// The plan's folders and every folder between the destination root and a copy's target, parents first.
std::vector<std::string> planFolders(const QueuePlan &plan)
{
    const std::string &root = plan.terms.destinationRoot;
    // The slash keeps a sibling with the same beginning out: for the root /b, the folder /bc/x
    // does not count as being under it.
    const std::string under = root.ends_with('/') ? root : root + "/";
    std::set<std::string> folders(plan.directories.begin(), plan.directories.end());
    for (const PlanCopy &file : plan.files) {
        // Climbs from the target's folder towards the root: with the root /b and the target
        // /b/x/y/f it adds /b/x/y, then /b/x, and stops at /b, which is not added. A target
        // outside the root adds nothing.
        for (std::string folder = PathText::folderOf(file.target);
             folder.size() > root.size() && folder.starts_with(under); folder = PathText::folderOf(folder)) {
            if (!folders.insert(folder).second)
                break; // its ancestors are in already
        }
    }
    // The set is sorted, and a path sorts before any longer path that begins with it, so /b/x
    // comes before /b/x/y and each parent is made before its child.
    return {folders.begin(), folders.end()};
}

} // namespace

// The callback looks at onItemFinished_ each time a folder's time has been set, so nothing needs
// to listen yet when this object is built.
QueueJobs::QueueJobs(QueueModel &model, TransferQueues &queues, InteractionCenter *interactions)
    : model_(model), queues_(queues), interactions_(interactions),
      // A folder's new time is a change to the folder that holds it, as a finished copy's file is.
      folderDates_(new FolderDates(
          [this](const Uuid &jobID, const std::string &folder) {
              if (onItemFinished_)
                  onItemFinished_(jobID, folder, folder, TransferOperation::copy);
          },
          this))
{}

QueueJobs::~QueueJobs() = default;

// Gives back a handle that is still storing. Its end comes through jobsEnqueued, which enqueued()
// emits when the queue's event arrives. The ids are copied out first, because the jobs themselves
// are moved into the queue.
JobHandle *QueueJobs::enqueueJobs(std::vector<TransferQueue::NewJob> jobs, TransferQueue &queue,
                                  TransferQueue::StartJobs start)
{
    std::vector<Uuid> ids;
    for (const TransferQueue::NewJob &job : jobs)
        ids.push_back(job.job.id);
    auto *handle = new JobHandle(std::move(ids), JobHandle::State::storing, this);
    // Such a handle must not reach the connection below, which compares the first ids of both
    // sides and needs each list to have one. The timer lets the caller connect to the handle
    // before it ends.
    if (jobs.empty()) {
        // Nothing to store: the end comes from the event loop.
        QTimer::singleShot(0, handle, [handle] { handle->finishStoring({}); });
        return handle;
    }
    // Connected before the command is given, so its end cannot be missed. The signal goes to every
    // handle still storing, and each picks out its own by the first job's id, which is unique to
    // one enqueue.
    connect(this, &QueueJobs::jobsEnqueued, handle, [handle](const queueevent::Enqueued &end) {
        if (end.jobIDs.front() == handle->jobIDs().front())
            handle->finishStoring(end);
    });
    queue.enqueueJobs(std::move(jobs), start);
    return handle;
}

// For a caller that has all its items in memory: they are wrapped as one chunk and take the same
// way as a chunked job.
JobHandle *QueueJobs::enqueueJob(TransferJob job, std::vector<TransferItem> items, TransferQueue &queue)
{
    return enqueueJobInChunks(std::move(job), StateStore::oneChunk(std::move(items)), queue);
}

// The job is stored but not started; the transfers and plans below pass StartJobs::yes instead.
JobHandle *QueueJobs::enqueueJobInChunks(TransferJob job, StateStore::ItemChunks chunks, TransferQueue &queue)
{
    std::vector<TransferQueue::NewJob> jobs;
    jobs.push_back({std::move(job), std::move(chunks)});
    return enqueueJobs(std::move(jobs), queue, TransferQueue::StartJobs::no);
}

// Holds the end back while the model is laying out rows, so that whoever waits on a handle finds
// the rows of its jobs in place when it hears the end.
void QueueJobs::enqueued(const queueevent::Enqueued &end)
{
    // The handles read the front of this list without a check of their own, so an end without jobs
    // must stop here.
    if (end.jobIDs.empty())
        return;
    if (model_.laysOutRows()) {
        // The jobs' rows come with the refresh under way, or the one that follows it.
        connect(
            &model_, &QueueModel::rowsLaidOut, this, [this, end] { emit jobsEnqueued(end); },
            Qt::SingleShotConnection);
        return;
    }
    emit jobsEnqueued(end);
}

// Each state is passed on, not just the terminal ones: FolderDates decides for itself which of
// them set the times, drop them or change nothing.
void QueueJobs::jobChanged(const Uuid &jobID, TransferState state)
{
    if (isTerminal(state))
        policyOfGuardedJob_.erase(jobID);
    folderDates_->jobChanged(jobID, state);
}

// Lets go of an item's guard once it can no longer run, and reports an item that has just ended.
// An entry told of again in the same terminal state is not reported twice, unless it is cancelled.
// With no earlier state known, a terminal entry counts as new.
void QueueJobs::entryChanged(const TransferQueue &queue, const QueueEntry &entry,
                             std::optional<TransferState> before)
{
    // A failed item may be retried, under its guard; a completed or cancelled one never runs again.
    if (entry.state == TransferState::completed || entry.state == TransferState::cancelled)
        releaseGuard(guards_, queues_.expectedTargets(), entry.item, queues_.destinationKey(queue));
    // A cancelled item's partial file goes only after its run has ended: the queue tells of the entry again
    // then, and its folders are reported again.
    if (isTerminal(entry.state) &&
        (!before || !isTerminal(*before) || entry.state == TransferState::cancelled))
        reportFinished(entry);
}

// Tells of failed and cancelled items as well as completed ones, since even those may have changed
// the folders involved.
void QueueJobs::reportFinished(const QueueEntry &entry)
{
    if (onItemFinished_)
        onItemFinished_(entry.item.jobID, entry.item.sourcePath, entry.item.targetPath, entry.operation);
}

// Each path through here gives the queue an answer under the question's id, sooner or later: from
// the guards or the job's remembered policy at once, with no decision when there is nobody to ask,
// or from the user when the dialog is answered.
void QueueJobs::askConflict(TransferQueue &queue, const queueevent::ConflictQuestion &question)
{
    const std::uint64_t questionID = question.questionID;
    // A true result may come with an empty decision: that is an answer too, and must go to the
    // queue instead of falling through to the user.
    if (std::optional<ConflictDecision> decision; answersItself(queue, question, decision)) {
        queue.answerConflict(questionID, decision);
        return;
    }
    if (interactions_.isNull()) {
        queue.answerConflict(questionID, std::nullopt);
        return;
    }
    interactions_
        ->ask(interaction::ResolveConflict{question.path, ConflictPolicy::ask, question.comparison},
              std::nullopt)
        .then(this, [queue = &queue, questionID](const InteractionAnswer &answer) {
            // Stays empty when the answer is of another kind than a conflict choice, so that
            // something else than a choice is never taken for permission to replace.
            std::optional<ConflictDecision> decision;
            if (const auto *chosen = std::get_if<answer::Conflict>(&answer))
                decision = ConflictDecision(chosen->policy, chosen->applyToRestOfJob ? ApplyToRestOfJob::yes
                                                                                     : ApplyToRestOfJob::no);
            queue->answerConflict(questionID, decision);
        });
}

// Runs in three steps: the sources are examined on the background helper, the job is guarded and
// handed to its queue on the GUI thread, and the handle's end reports the result. done gets the
// job's id once it is stored, or nothing if the source could not be reached, no item was left or
// the store refused.
void QueueJobs::enqueueTransfer(TransferRequest request, std::function<void(std::optional<Uuid>)> done)
{
    // Shared, because the same job is needed again when the store has answered. Its id goes to the
    // background step, so that the items are made with it.
    auto job = std::make_shared<TransferJob>(newJob(request.terms, request.operation, request.sources));
    auto examine = [terms = request.terms, sources = request.sources, jobID = job->id](std::stop_token stop) {
        return examineSources(terms, sources, jobID, stop);
    };
    runInBackground(
        this, std::move(examine),
        [this, request = std::move(request), job, done = std::move(done)](Outcome<ExaminedSources> outcome) {
            const auto finish = [&done](std::optional<Uuid> id) {
                if (done)
                    done(id);
            };
            // Nothing has been guarded or remembered at this point, so there is nothing to undo.
            if (!outcome.succeeded()) {
                model_.setNotice(tr("Could not reach the source: %1").arg(errorText(outcome.error())));
                finish(std::nullopt);
                return;
            }
            ExaminedSources &examined = outcome.value();
            if (!examined.skipped.empty())
                model_.setNotice(skipNotice(examined.skipped));
            // Everything was skipped or the folders were empty: no job is made, and a notice about
            // skipped entries, if there was one, stays up.
            if (examined.items.empty()) {
                finish(std::nullopt);
                return;
            }
            std::unordered_map<Uuid, TargetExpectation> expectations;
            // The request has one expectation, about one target, so it can be tied to an item only
            // when the transfer is a single file. For a folder it is left unused.
            if (examined.singleFile && request.expectation.isGuarded())
                expectations.emplace(examined.items.front().id, request.expectation);
            const JobTerms &terms = request.terms;
            TransferQueue *queue = &queues_.routeQueue(terms.source, terms.destination);
            // Must run before the job is copied into the list below, since it may change the
            // conflict policy that gets stored, and before the items are moved away, since it
            // reads their target paths.
            guardJob(*job, examined.items, expectations, terms.destination);
            // What the guards need, should the store refuse the job: not the items' paths.
            auto guarded = std::make_shared<std::vector<TransferItem>>();
            for (const TransferItem &item : examined.items)
                if (expectations.contains(item.id))
                    guarded->push_back(item);
            std::vector<TransferQueue::NewJob> jobs;
            jobs.push_back({*job, StateStore::oneChunk(std::move(examined.items))});
            // Remembered before the queue is given the job, which may start at once: a job that
            // completed first would find no folders to set times on.
            folderDates_->remember(job->id, terms.destination.provider, std::move(examined.madeFolders));
            // The handle cannot end inside this call, so connecting to it on the next line is
            // early enough.
            JobHandle *handle = enqueueJobs(std::move(jobs), *queue, TransferQueue::StartJobs::yes);
            connect(handle, &JobHandle::ended, this,
                    [this, handle, job, guarded, destination = terms.destination, done] {
                        const queueevent::Enqueued &end = handle->end();
                        if (end.failure) {
                            // The job will never run, so no event will come to release what
                            // guardJob set up; it is undone here by hand.
                            dropGuards(*job, *guarded, destination);
                            // Reported as cancelled because that makes FolderDates forget the
                            // folders; the job has no such state in any queue.
                            folderDates_->jobChanged(job->id, TransferState::cancelled);
                            model_.setNotice(tr("Could not record the queue: %1").arg(storeErrorText(end)));
                            if (done)
                                done(std::nullopt);
                            return;
                        }
                        if (done)
                            done(job->id);
                    });
        });
}

// Builds up to two jobs from a plan, one for removals and one for copies, makes the folders in the
// background and then hands both over together. A plan with folders alone still goes this way: it
// ends with no jobs, and done gets an empty list.
void QueueJobs::enqueuePlan(QueuePlan plan, std::function<void(std::vector<Uuid>)> done)
{
    if (plan.files.empty() && plan.removals.empty() && plan.directories.empty()) {
        if (done)
            done({});
        return;
    }
    const JobTerms &terms = plan.terms;
    std::optional<JobAndItems> removals;
    if (!plan.removals.empty()) {
        std::vector<std::string> roots;
        for (const PlanRemoval &removal : plan.removals)
            roots.push_back(removal.path);
        TransferJob job = newJob(terms, TransferOperation::removeAtDestination, std::move(roots));
        // Replaces the policy of the plan's terms, which is meant for copies.
        job.conflictPolicy = ConflictPolicy::skip;
        std::vector<TransferItem> items;
        // The path stands as both source and target, since a removal touches one place; the
        // snapshot goes along with the item.
        for (const PlanRemoval &removal : plan.removals)
            items.push_back(newItem(job.id, removal.path, removal.path, removal.bytes, removal.snapshot));
        removals.emplace(std::move(job), std::move(items));
    }
    std::optional<JobAndItems> copies;
    // Keyed by item id, since the plan's own entries are not kept beyond this function. Unguarded
    // copies have no entry, which is how guardJob tells them apart.
    std::unordered_map<Uuid, TargetExpectation> expectations;
    if (!plan.files.empty()) {
        std::vector<std::string> roots;
        for (const PlanCopy &file : plan.files)
            roots.push_back(file.source);
        TransferJob job = newJob(terms, TransferOperation::copy, std::move(roots));
        std::vector<TransferItem> items;
        for (const PlanCopy &file : plan.files) {
            items.push_back(newItem(job.id, file.source, file.target, file.bytes));
            if (file.expectation.isGuarded())
                expectations.emplace(items.back().id, file.expectation);
        }
        copies.emplace(std::move(job), std::move(items));
    }
    // Works on copies of the provider and the folder list, as the plan may be gone when it runs.
    auto makeFolders = [destination = terms.destination.provider,
                        folders = planFolders(plan)](std::stop_token stop) {
        std::shared_ptr<FileService> service;
        try {
            service = destination->service(stop);
        } catch (const TransferError &) {
            return; // the copies say the rest
        }
        for (const std::string &folder : folders) {
            try {
                service->makeDirectory(folder, stop);
            } catch (const TransferError &) {
                // An existing folder, or one that cannot be made: the copies say the rest.
            }
        }
    };
    // The jobs follow only when the folders have been tried, so that a copy does not start before
    // its folder. The outcome is ignored: a folder that failed shows in the copies. The lambda is
    // mutable so that it can move its captured jobs on.
    runInBackground(this, std::move(makeFolders),
                    [this, removals = std::move(removals), copies = std::move(copies),
                     expectations = std::move(expectations), terms,
                     done = std::move(done)](const Outcome<void> &) mutable {
                        enqueuePlanJobs(std::move(removals), std::move(copies), std::move(expectations),
                                        terms, std::move(done));
                    });
}

void QueueJobs::enqueuePlanJobs(std::optional<JobAndItems> removals, std::optional<JobAndItems> copies,
                                std::unordered_map<Uuid, TargetExpectation> expectations,
                                const JobTerms &terms, std::function<void(std::vector<Uuid>)> done)
{
    TransferQueue *queue = &queues_.routeQueue(terms.source, terms.destination);
    // Both are stored before either starts; when the copies cannot be, the queue stores the removals
    // cancelled, so that they never run without their copies, not even after a restart.
    std::vector<TransferQueue::NewJob> jobs;
    std::optional<Uuid> removalID;
    // Removals go in first, and the failure handling below relies on it: the count of stored jobs
    // then tells which of the two was refused.
    if (removals) {
        removalID = removals->first.id;
        jobs.push_back({std::move(removals->first), StateStore::oneChunk(std::move(removals->second))});
    }
    auto guarded = std::make_shared<JobAndItems>();
    if (copies) {
        guardJob(copies->first, copies->second, expectations, terms.destination);
        // Copied after guardJob and before the job is moved into the list; only the items with an
        // expectation are kept, as those are all that dropping the guards needs.
        guarded->first = copies->first;
        for (const TransferItem &item : copies->second)
            if (expectations.contains(item.id))
                guarded->second.push_back(item);
        jobs.push_back({std::move(copies->first), StateStore::oneChunk(std::move(copies->second))});
    }
    JobHandle *handle = enqueueJobs(std::move(jobs), *queue, TransferQueue::StartJobs::yes);
    connect(handle, &JobHandle::ended, this,
            [this, handle, removalID, guarded, destination = terms.destination, done = std::move(done)] {
                const queueevent::Enqueued &end = handle->end();
                // Stays empty on a failure, even when the removals were stored, so the caller is
                // not given a job that will not run.
                std::vector<Uuid> ids;
                if (!end.failure) {
                    ids = end.jobIDs;
                } else if (removalID && end.stored == 0) {
                    // With removals in the list, none stored means they were refused themselves;
                    // one stored means the copies were, and the other notice is given.
                    model_.setNotice(tr("Could not record the removals: %1").arg(storeErrorText(end)));
                } else {
                    dropGuards(guarded->first, guarded->second, destination);
                    model_.setNotice(tr("Could not record the queue: %1").arg(storeErrorText(end)));
                }
                if (done)
                    done(std::move(ids));
            });
}

// Makes an existing target of a guarded item come back as a question, which answersItself then
// checks against the expectation. For example, a job with the policy skip and three items, one
// guarded, is stored with ask: the guarded item is replaced if its target is as expected, and the
// other two are answered with the remembered skip.
void QueueJobs::guardJob(TransferJob &job, const std::vector<TransferItem> &items,
                         const std::unordered_map<Uuid, TargetExpectation> &expectations,
                         const QueueSide &destination)
{
    bool guarded = false;
    for (const TransferItem &item : items) {
        const auto expectation = expectations.find(item.id);
        if (expectation == expectations.end() || !expectation->second.isGuarded())
            continue;
        // A later item for the same place takes the guard over. The guard names its item, so that
        // releasing the earlier one leaves the newer guard alone.
        guards_.insert_or_assign(GuardKey{destination.key(), item.targetPath},
                                 Guard{item.id, expectation->second});
        if (expectation->second.kind() == TargetExpectation::Kind::matching)
            queues_.expectedTargets().expect(item.id);
        guarded = true;
    }
    // A job without guards keeps its own policy and has no remembered one.
    if (!guarded)
        return;
    // Saved before it is overwritten: it is the one record of what the user chose for the other
    // items.
    policyOfGuardedJob_[job.id] = job.conflictPolicy;
    job.conflictPolicy = ConflictPolicy::ask;
}

// Undoes guardJob for a job the store refused. Only the job's id and the items' ids and targets
// are used, and items without a guard of their own do no harm.
void QueueJobs::dropGuards(const TransferJob &job, const std::vector<TransferItem> &items,
                           const QueueSide &destination)
{
    policyOfGuardedJob_.erase(job.id);
    for (const TransferItem &item : items)
        releaseGuard(guards_, queues_.expectedTargets(), item, destination.key());
}

// Returns whether the question is settled without the user. The guard is looked at before the
// job's policy, so a guarded item is never answered by the policy, even if that is replace.
bool QueueJobs::answersItself(const TransferQueue &queue, const queueevent::ConflictQuestion &question,
                              std::optional<ConflictDecision> &decision) const
{
    decision.reset();
    const auto guard = guards_.find({queues_.destinationKey(queue), question.path});
    if (guard != guards_.end() && guard->second.itemID == question.itemID) {
        const std::optional<ConflictComparison> &found = question.comparison;
        // Without a comparison the expectation is tested against an unknown size and time. If it
        // does not admit what was found, the decision stays empty and the target is not approved
        // for replacement.
        if (guard->second.expectation.admits(found ? found->targetSize : std::nullopt,
                                             found ? found->targetModifiedAt : std::nullopt))
            decision = ConflictDecision(ConflictPolicy::replace, ApplyToRestOfJob::no);
        return true;
    }
    // Reached by items without a guard of their own. An unguarded job has no entry, and a
    // remembered ask is a real wish to be asked; both go to the user.
    const auto policy = policyOfGuardedJob_.find(question.jobID);
    if (policy == policyOfGuardedJob_.end() || policy->second == ConflictPolicy::ask)
        return false;
    decision = ConflictDecision(policy->second, ApplyToRestOfJob::no);
    return true;
}

// Settles from two sources: the states the model reports as they change, and one background read
// of the queues for jobs that may have settled before the watch began. The handle is the
// receiver's child, so the watch ends with the receiver.
JobHandle *QueueJobs::watchJobs(std::vector<Uuid> jobIDs, QObject *receiver, PausedJobs paused)
{
    auto *handle = new JobHandle(jobIDs, JobHandle::State::stored, receiver ? receiver : this);
    // What the queues held when the watch began; none until read.
    auto held = std::make_shared<std::optional<SettledStates>>();
    // Does nothing until the read is in, and nothing after the handle has settled, which may still
    // hear changes until it is deleted. The guarded pointer is needed because a handle with
    // another receiver can outlive this object.
    const auto check = [self = QPointer(this), handle, held, paused] {
        if (!self || !*held || handle->state() == JobHandle::State::settled)
            return;
        if (std::optional<SettledStates> states = self->settledStates(handle->jobIDs(), **held, paused))
            handle->finishSettling(std::move(*states));
    };
    // Connected before the read starts, so that a change during the read is not lost: the model's
    // report is preferred over the older value read.
    connect(&model_, &QueueModel::jobStatesChanged, handle, check);
    // The queues are looked up here on the GUI thread, and the shared pointers keep them alive
    // until the background read is over. A job without a queue is left out and judged later by
    // settledStates.
    std::vector<std::pair<Uuid, std::shared_ptr<TransferQueue>>> toRead;
    for (const Uuid &id : jobIDs)
        if (std::shared_ptr<TransferQueue> queue = queues_.queueOfJob(id))
            toRead.emplace_back(id, std::move(queue));
    runInBackground(
        handle,
        [toRead](std::stop_token) {
            SettledStates states;
            for (const auto &[id, queue] : toRead)
                if (const std::optional<TransferJob> job = queue->job(id))
                    states.emplace(id, job->state);
            return states;
        },
        [held, check](Outcome<SettledStates> outcome) {
            *held = outcome.succeeded() ? std::move(outcome.value()) : SettledStates();
            // Needed because jobs that had all settled beforehand may never report another change.
            // An empty list of jobs also settles here.
            check();
        });
    return handle;
}

// done is called at most once, and not at all if the receiver goes first, since the handle goes
// with it.
void QueueJobs::waitForJobStates(std::vector<Uuid> jobIDs, QObject *receiver,
                                 std::function<void(const SettledStates &)> done, PausedJobs paused)
{
    JobHandle *handle = watchJobs(std::move(jobIDs), receiver, paused);
    connect(handle, &JobHandle::settled, handle, [done = std::move(done)](const SettledStates &states) {
        if (done)
            done(states);
    });
}

void QueueJobs::waitForJobs(std::vector<Uuid> jobIDs, QObject *receiver, std::function<void()> done)
{
    waitForJobStates(std::move(jobIDs), receiver, [done = std::move(done)](const SettledStates &) {
        if (done)
            done();
    });
}

// pauseAll gives the ids of the jobs to wait for, and paused is called once each of them has
// settled.
void QueueJobs::pauseAllAndWait(std::function<void()> paused)
{
    waitForJobs(queues_.pauseAll(), this, std::move(paused));
}

// Gives the states only when every job has settled, and nothing as soon as one has not. For each
// job a state reported by the model comes first, then the one read when the watch began.
std::optional<SettledStates> QueueJobs::settledStates(const std::vector<Uuid> &jobIDs,
                                                      const SettledStates &held, PausedJobs paused) const
{
    SettledStates states;
    for (const Uuid &id : jobIDs) {
        std::optional<TransferState> state;
        if (const auto reported = model_.jobStates().find(id); reported != model_.jobStates().end())
            state = reported->second;
        else if (const auto found = held.find(id); found != held.end())
            state = found->second;
        else if (!queues_.holds(id))
            state = TransferState::cancelled; // no queue holds it: nothing will ever change it
        // No state means that a queue holds the job but nothing is known of it yet. A paused job
        // passes under PausedJobs::settled and holds the whole watch back under waitedFor.
        if (!state || !(isTerminal(*state) || awaitsUser(*state)) ||
            (*state == TransferState::paused && paused == PausedJobs::waitedFor))
            return std::nullopt;
        states.emplace(id, *state);
    }
    return states;
}

} // namespace corvane
