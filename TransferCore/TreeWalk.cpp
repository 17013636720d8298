/*
 * Walks a folder tree on a thread of its own and streams what it finds. `events` starts the
 * thread, where a Walker lists folders depth first and pushes events into a buffer shared with the
 * stream; the consumer takes them out with `next` or `nextBatch`, or lets `collect` drain them.
 * The Report is pushed last and closes the buffer. The include function runs on the walk's thread,
 * not the consumer's.
 */
#include "TransferCore/TreeWalk.h"

#include "TransferCore/PathSafety.h"

namespace corvane {
namespace {

// One walk's tally and its way out to the stream. Belongs to the walk's thread alone.
class Walker {
public:
    using Push = std::function<void(TreeWalk::Event)>;

    // Keeps references to `service` and `include`, so both must outlive the walker; in `events`
    // the thread's own captures hold them.
    Walker(FileService &service, TreeWalk::Limits limits, const TreeWalk::Include &include,
           std::stop_token stop, Push push)
        : service_(service), limits_(limits), include_(include), stop_(std::move(stop)),
          push_(std::move(push))
    {}

    void run(const std::string &root)
    {
        visit(root, {}, 0);
        TreeWalk::Report report{TreeWalk::Ending::completed, directoriesRead_, unreadable_};
        // Several causes can apply at once; cancellation outranks the entry limit, which outranks
        // the depth limit.
        if (stop_.stop_requested())
            report.ending = TreeWalk::Ending::cancelled;
        else if (reachedEntryLimit_)
            report.ending = TreeWalk::Ending::reachedEntryLimit;
        else if (reachedDepthLimit_)
            report.ending = TreeWalk::Ending::reachedDepthLimit;
        push_(report);
    }

private:
    // The depth limit is left out on purpose: it cuts off one branch, while these two end the
    // whole walk.
    bool stopping() const { return stop_.stop_requested() || reachedEntryLimit_; }

    void visit(const std::string &folder, const std::string &relativeFolder, std::int64_t depth)
    {
        if (stopping())
            return;
        // The root has depth 0. With `maxDepth` 1 its direct subfolders are still listed; a folder
        // at depth 2 can be reported as an entry but is not opened.
        if (depth > limits_.maxDepth) {
            reachedDepthLimit_ = true;
            return;
        }
        std::vector<RemoteEntry> entries;
        try {
            entries = service_.listDirectory(folder, stop_);
        } catch (const std::exception &) {
            // A folder that cannot be listed is counted, never passed on: the walk goes on elsewhere.
            ++unreadable_;
            return;
        }
        push_(TreeWalk::Progress{++directoriesRead_});
        for (RemoteEntry &entry : entries) {
            if (stopping())
                return;
            std::optional<std::string> path = PathSafety::childPath(folder, entry.name);
            if (!path)
                continue;
            // Read before `entry` is moved into `found` below.
            const bool isFolder = entry.kind == RemoteEntry::Kind::directory;
            std::string relativePath =
                relativeFolder.empty() ? entry.name : relativeFolder + "/" + entry.name;
            TreeWalk::Found found{relativePath, *path, std::move(entry)};
            // The filter decides only what is reported; a folder it turns down is still walked.
            if (include_(found)) {
                // With `maxEntries` 2, the third accepted entry ends the walk unreported; a tree
                // with exactly two does not hit the limit.
                if (++reported_ > limits_.maxEntries) {
                    reachedEntryLimit_ = true;
                    return;
                }
                push_(std::move(found));
            }
            // Descends at once, so a folder's contents come before its next sibling.
            if (isFolder)
                visit(*path, relativePath, depth + 1);
        }
    }

    FileService &service_;
    TreeWalk::Limits limits_;
    const TreeWalk::Include &include_;
    std::stop_token stop_;
    Push push_;
    std::int64_t reported_ = 0;
    std::int64_t directoriesRead_ = 0;
    std::int64_t unreadable_ = 0;
    bool reachedEntryLimit_ = false;
    bool reachedDepthLimit_ = false;
};

} // namespace

TreeWalk::TreeWalk(std::shared_ptr<FileService> fileService, Limits limits)
    : fileService_(std::move(fileService)), limits_(limits)
{}

TreeWalk::EventStream TreeWalk::events(std::string root, Include include) const
{
    EventStream stream;
    stream.buffer_ = std::make_shared<EventBuffer<Event>>();
    // The thread holds its own share of the service and the buffer, so the walk does not depend on
    // the TreeWalk object staying alive.
    stream.walker_ =
        std::jthread([service = fileService_, limits = limits_, buffer = stream.buffer_,
                      root = std::move(root), include = std::move(include)](std::stop_token stop) {
            const auto push = [&buffer](Event event) {
                const bool last = std::holds_alternative<Report>(event);
                buffer->push(std::move(event), last);
            };
            Walker(*service, limits, include, stop, push).run(root);
        });
    return stream;
}

std::optional<TreeWalk::Event> TreeWalk::EventStream::next(std::stop_token stop)
{
    return buffer_->next(stop);
}

std::vector<TreeWalk::Event> TreeWalk::EventStream::nextBatch(std::size_t most,
                                                              std::chrono::steady_clock::duration gatherFor,
                                                              std::stop_token stop)
{
    return buffer_->nextBatch(most, gatherFor, stop);
}

TreeWalk::Collected TreeWalk::collect(std::string root, Include include, std::stop_token stop) const
{
    Collected collected;
    // The jthread in the stream requests a stop and joins when destroyed, so returning from here
    // waits for the walk's thread to end.
    EventStream stream = events(std::move(root), std::move(include));
    while (std::optional<Event> event = stream.next(stop)) {
        if (Found *found = std::get_if<Found>(&*event)) {
            collected.found.push_back(std::move(*found));
        } else if (const Report *report = std::get_if<Report>(&*event)) {
            collected.report = *report;
            return collected;
        }
    }
    // The wait ended without a Report: the counts are unknown and given as 0, but entries already
    // received are kept.
    collected.report = Report{Ending::cancelled, 0, 0};
    return collected;
}

} // namespace corvane
