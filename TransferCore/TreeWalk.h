#pragma once

// The one bounded recursive descent over any FileService (local, SFTP, SCP, FTP, an archive): the flat view,
// file search, attribute changes and packing all walk a folder tree through it, each with its own limits and
// its own choice of which entries count.
//
// The walk is depth-first and pre-order: a folder's entry is reported before anything below it, in listing
// order, without sorting. It lists one folder at a time with the strict listing (so a folder that would list
// incompletely counts as unreadable as a whole), never follows symbolic links, and silently skips names that
// PathSafety refuses. It never fails: a folder that cannot be listed only adds to `unreadable`.

#include "TransferCore/EventBuffer.h"
#include "TransferCore/FileService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace corvane {

class TreeWalk {
public:
    struct Limits {
        std::int64_t maxDepth = 0;   // the root is depth 0, its subfolders depth 1, ...
        std::int64_t maxEntries = 0; // the most entries reported
        friend bool operator==(const Limits &, const Limits &) = default;
    };

    // One reported entry.
    struct Found {
        std::string relativePath; // below the root, components joined with "/", no leading slash
        std::string path;         // the full path as the file service knows it
        RemoteEntry entry;        // from the listing
        friend bool operator==(const Found &, const Found &) = default;
    };

    enum class Ending { completed, cancelled, reachedEntryLimit, reachedDepthLimit };

    struct Report {
        Ending ending = Ending::completed;
        std::int64_t directoriesRead = 0; // folders listed successfully
        std::int64_t unreadable = 0;      // folders whose listing failed
        friend bool operator==(const Report &, const Report &) = default;
    };

    // The count of folders listed so far.
    struct Progress {
        std::int64_t directoriesRead = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    // found(Found), progress(Progress) or finished(Report); finished is the last event of a walk.
    using Event = std::variant<Found, Progress, Report>;

    // Decides which entries are reported and counted against maxEntries. Called on the walk's thread.
    using Include = std::function<bool(const Found &)>;

    // The events of one running walk. The walk runs on a thread of its own and never waits for the consumer
    // (the buffer has no bound). Dropping the stream cancels the walk and waits for it to stop (at most the
    // listing in progress). Move-only; read by one thread at a time.
    class EventStream {
    public:
        // Blocks until the next event; none once `finished` was taken, or when `stop` is requested first.
        std::optional<Event> next(std::stop_token stop = {});
        // The next events in order: blocks for the first, then gathers for at most `gatherFor` until `most`
        // events or `finished` are in hand. Empty once `finished` was taken, or when `stop` is requested
        // first.
        std::vector<Event> nextBatch(std::size_t most, std::chrono::steady_clock::duration gatherFor,
                                     std::stop_token stop = {});

    private:
        friend class TreeWalk;

        EventStream() = default;

        std::shared_ptr<EventBuffer<Event>> buffer_;
        std::jthread walker_; // declared last: stopped and joined first
    };

    struct Collected {
        std::vector<Found> found;
        Report report;
    };

    // `fileService` is shared, not owned, and must outlive every walk.
    TreeWalk(std::shared_ptr<FileService> fileService, Limits limits);

    // Starts a walk of the folder `root` at once and returns its events. Does not block; any thread.
    EventStream events(std::string root, Include include) const;

    // Runs a walk and reads it to the end: every Found in the order reported, and the finished report. When
    // `stop` is requested first, the walk is cancelled and the result is what was received so far with the
    // report {cancelled, 0, 0}. Blocks; any thread but the GUI's.
    Collected collect(std::string root, Include include, std::stop_token stop = {}) const;

private:
    std::shared_ptr<FileService> fileService_;
    Limits limits_;
};

} // namespace corvane
