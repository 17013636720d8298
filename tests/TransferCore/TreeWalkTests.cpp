/*
 * Runs TreeWalk over TreeService, an in-memory file service, and checks what the walk reports and
 * which folders it lists. A walk yields Progress and Found events and closes with a Report; tests
 * read them through an event stream, singly or in batches, or let collect() gather them.
 * TreeService records each path it is asked for, so a test can also prove that a folder was never
 * entered. For cancellation, its gate holds one listing open until a stop is requested, which pins
 * the walk at a known point.
 */
#include "TransferCore/TreeWalk.h"

#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iterator>
#include <map>
#include <mutex>

namespace corvane {

// Readable failure output for the walk's records.
void PrintTo(const TreeWalk::Found &found, std::ostream *out)
{
    *out << "found(" << found.relativePath << ", " << found.path << ")";
}

void PrintTo(const TreeWalk::Progress &progress, std::ostream *out)
{
    *out << "progress(" << progress.directoriesRead << ")";
}

// The ending prints as its underlying number, so a failure message has to be read against the
// order of the Ending enumerators.
void PrintTo(const TreeWalk::Report &report, std::ostream *out)
{
    *out << "finished(" << static_cast<int>(report.ending) << ", " << report.directoriesRead << ", "
         << report.unreadable << ")";
}

namespace {

using Kind = RemoteEntry::Kind;

// Unlike a folder, a plain entry here is a file by default; folder() builds directories.
RemoteEntry entry(std::string name, Kind kind = Kind::file)
{
    return RemoteEntry{std::move(name), kind, std::nullopt, std::nullopt, std::nullopt};
}

RemoteEntry folder(std::string name)
{
    return entry(std::move(name), Kind::directory);
}

// A file service over an in-memory tree: a folder lists as given, a folder not in the map fails, and the
// folder named `gate` holds its listing until the walk is stopped.
class TreeService final : public FileService {
public:
    explicit TreeService(std::map<std::string, std::vector<RemoteEntry>> folders)
        : folders_(std::move(folders))
    {}

    Capabilities capabilities() const override { return {}; }

    // The path is recorded before the gate and the lookup, so a listing that blocks or fails still
    // shows up in listed().
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        {
            // The lock covers only the recording. Were it held through the gate's wait, listed()
            // would block for as long as the walk is held there.
            const std::lock_guard lock(mutex_);
            listed_.push_back(path);
        }
        if (path == gate) {
            // Runs on the listing thread with no lock held and before the wait, so the callback
            // may request the stop itself; the wait below then returns at once.
            if (onGate)
                onGate();
            // The mutex and condition variable are local and nobody notifies them. With a
            // predicate that stays false, a stop request is the only thing that ends the wait.
            std::mutex waiting;
            std::unique_lock lock(waiting);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            throw TransferError::cancelled();
        }
        // One trailing slash is dropped for the lookup, so "/r/" finds the key "/r". The size
        // check keeps "/" from shrinking to nothing.
        const auto found =
            folders_.find(path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path);
        // The error that stands for an unreadable folder; tests provoke it by leaving a folder out
        // of the map.
        if (found == folders_.end())
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "cannot list " + path);
        return found->second;
    }

    // The walk tests only need listings, so the remaining operations are empty bodies that satisfy
    // the interface.
    RemoteEntry stat(const std::string &, std::stop_token) override { return {}; }
    void makeDirectory(const std::string &, std::stop_token) override {}
    void remove(const std::string &, std::stop_token) override {}
    void rename(const std::string &, const std::string &, std::stop_token) override {}

    // Returns a copy made under the lock, so a test can look at it while a walk may still be
    // adding paths.
    std::vector<std::string> listed() const
    {
        const std::lock_guard lock(mutex_);
        return listed_;
    }

    // Set both before starting a walk: listDirectory reads them without taking the lock.
    std::string gate;
    std::function<void()> onGate;

private:
    std::map<std::string, std::vector<RemoteEntry>> folders_;
    mutable std::mutex mutex_;
    std::vector<std::string> listed_;
};

// /r holds b/ (with c/ and d.txt), a.txt and a link to a folder; c/ holds e.txt.
std::shared_ptr<TreeService> sampleTree()
{
    // The link has a listing of its own, so a walk that followed it would report "never listed"
    // and not just fail quietly.
    return std::make_shared<TreeService>(std::map<std::string, std::vector<RemoteEntry>>{
        {"/r", {folder("b"), entry("a.txt"), entry("link", Kind::symlink)}},
        {"/r/b", {folder("c"), entry("d.txt")}},
        {"/r/b/c", {entry("e.txt")}},
        {"/r/link", {entry("never listed")}},
    });
}

// Lets each found entry through, for tests that are not about filtering.
const TreeWalk::Include everything = [](const TreeWalk::Found &) { return true; };

std::vector<std::string> relativePaths(const std::vector<TreeWalk::Found> &found)
{
    std::vector<std::string> paths;
    for (const TreeWalk::Found &item : found)
        paths.push_back(item.relativePath);
    return paths;
}

TEST(TreeWalkTest, ReportsPreOrderInListingOrderWithProgressBeforeEachFolderIsWalked)
{
    const auto service = sampleTree();
    // The limits are the depth first, then the number of entries. The TreeWalk is a temporary gone
    // after this statement, so the stream has to work without it.
    TreeWalk::EventStream stream = TreeWalk(service, {10, 100}).events("/r/", everything);
    std::vector<TreeWalk::Event> events;
    while (auto event = stream.next())
        events.push_back(std::move(*event));

    using Found = TreeWalk::Found;
    using Progress = TreeWalk::Progress;
    // Progress counts a folder once its listing has arrived and precedes that folder's entries.
    // The subtree of "b/c" comes in full before its sibling "b/d.txt", and the link is reported
    // but not entered, which leaves three folders read.
    const std::vector<TreeWalk::Event> expected{
        Progress{1},
        Found{"b", "/r/b", folder("b")},
        Progress{2},
        Found{"b/c", "/r/b/c", folder("c")},
        Progress{3},
        Found{"b/c/e.txt", "/r/b/c/e.txt", entry("e.txt")},
        Found{"b/d.txt", "/r/b/d.txt", entry("d.txt")},
        Found{"a.txt", "/r/a.txt", entry("a.txt")},
        Found{"link", "/r/link", entry("link", Kind::symlink)},
        TreeWalk::Report{TreeWalk::Ending::completed, 3, 0},
    };
    EXPECT_EQ(events, expected);
    // The root is requested exactly as given, slash included, while paths below it are joined with
    // a single separator.
    EXPECT_EQ(service->listed(), (std::vector<std::string>{"/r/", "/r/b", "/r/b/c"}));
}

TEST(TreeWalkTest, BatchesCarryTheSameEventsInOrderAndEndAfterTheReport)
{
    TreeWalk::EventStream single = TreeWalk(sampleTree(), {10, 100}).events("/r/", everything);
    std::vector<TreeWalk::Event> oneByOne;
    while (auto event = single.next())
        oneByOne.push_back(std::move(*event));

    TreeWalk::EventStream batched = TreeWalk(sampleTree(), {10, 100}).events("/r/", everything);
    std::vector<TreeWalk::Event> inBatches;
    // An empty batch marks the end. The sample tree gives ten events, so batches of at most three
    // take at least four rounds.
    for (;;) {
        std::vector<TreeWalk::Event> batch = batched.nextBatch(3, std::chrono::seconds(5));
        if (batch.empty())
            break;
        EXPECT_LE(batch.size(), 3u);
        std::move(batch.begin(), batch.end(), std::back_inserter(inBatches));
    }
    EXPECT_EQ(inBatches, oneByOne);

    // A stop requested before the first event hands out nothing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(TreeWalk(sampleTree(), {10, 100})
                    .events("/r/", everything)
                    .nextBatch(3, {}, stop.get_token())
                    .empty());
}

// One row of the limits table: the walk's settings, then the relative paths and the report
// expected from them.
struct LimitCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    TreeWalk::Limits limits;
    std::function<bool(const TreeWalk::Found &)> include;
    std::vector<std::string> reported;
    TreeWalk::Report report;
};

class TreeWalkLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TreeWalkLimitTest, StopsWhereTheLimitsSay)
{
    const LimitCase &row = GetParam();
    const TreeWalk::Collected collected = TreeWalk(sampleTree(), row.limits).collect("/r", row.include);
    EXPECT_EQ(relativePaths(collected.found), row.reported);
    EXPECT_EQ(collected.report, row.report);
}

// Leaving folders out of the report does not keep the walk from descending into them.
const auto onlyFiles = [](const TreeWalk::Found &found) { return found.entry.kind == Kind::file; };
using Ending = TreeWalk::Ending;

// Depth counts from the root's own entries: at 0 the root is read and "b" reported but not
// entered, at 1 "b" is read and "b/c" is not, and below 0 not even the root is read. The entry
// limit counts reported entries only. With a limit of 3, three files complete the walk because the
// filtered folders cost nothing, whereas with everything included "b/d.txt" would be the fourth
// and ends it. A limit of 0 still reads the root before stopping.
INSTANTIATE_TEST_SUITE_P(
    Limits, TreeWalkLimitTest,
    ::testing::Values(
        LimitCase{"depthZeroListsOnlyTheRoot",
                  {0, 100},
                  everything,
                  {"b", "a.txt", "link"},
                  {Ending::reachedDepthLimit, 1, 0}},
        LimitCase{"depthOneStopsAboveTheDeepestFolder",
                  {1, 100},
                  everything,
                  {"b", "b/c", "b/d.txt", "a.txt", "link"},
                  {Ending::reachedDepthLimit, 2, 0}},
        LimitCase{"negativeDepthListsNothing", {-1, 100}, everything, {}, {Ending::reachedDepthLimit, 0, 0}},
        LimitCase{"noEntriesAllowed", {10, 0}, everything, {}, {Ending::reachedEntryLimit, 1, 0}},
        LimitCase{"exactlyAsManyAsAllowed",
                  {10, 3},
                  onlyFiles,
                  {"b/c/e.txt", "b/d.txt", "a.txt"},
                  {Ending::completed, 3, 0}},
        LimitCase{"oneMoreThanAllowed",
                  {10, 3},
                  everything,
                  {"b", "b/c", "b/c/e.txt"},
                  {Ending::reachedEntryLimit, 3, 0}},
        LimitCase{"filesOnlyStillDescends",
                  {10, 100},
                  onlyFiles,
                  {"b/c/e.txt", "b/d.txt", "a.txt"},
                  {Ending::completed, 3, 0}}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

TEST(TreeWalkTest, UnsafeNamesAreNeitherReportedNorEntered)
{
    // None of the rejected names has a listing, so entering one would raise the unreadable count,
    // which is expected to be 0.
    const auto service = std::make_shared<TreeService>(std::map<std::string, std::vector<RemoteEntry>>{
        {"/r",
         {folder(".."), folder("."), folder("a/b"), folder("back\\slash"), folder(""), folder("tab\there"),
          folder("ok")}},
        {"/r/ok", {}},
    });
    const TreeWalk::Collected collected = TreeWalk(service, {10, 100}).collect("/r", everything);
    EXPECT_EQ(relativePaths(collected.found), std::vector<std::string>{"ok"});
    // An empty folder still counts as read, which makes two with the root.
    EXPECT_EQ(collected.report, (TreeWalk::Report{Ending::completed, 2, 0}));
    EXPECT_EQ(service->listed(), (std::vector<std::string>{"/r", "/r/ok"}));
}

TEST(TreeWalkTest, FoldersThatCannotBeListedAreCountedAndTheWalkGoesOn)
{
    // "/r/closed" has no listing and therefore fails when the walk enters it.
    const auto service = std::make_shared<TreeService>(std::map<std::string, std::vector<RemoteEntry>>{
        {"/r", {folder("closed"), folder("open")}},
        {"/r/open", {entry("f")}},
    });
    const TreeWalk::Collected collected = TreeWalk(service, {10, 100}).collect("/r", everything);
    // The closed folder itself is still reported, because its entry came from the listing of its
    // parent.
    EXPECT_EQ(relativePaths(collected.found), (std::vector<std::string>{"closed", "open", "open/f"}));
    EXPECT_EQ(collected.report, (TreeWalk::Report{Ending::completed, 2, 1}));

    // A root that cannot be listed is treated like any other folder: no exception, a completed
    // walk, nothing read and one unreadable.
    const TreeWalk::Collected unreadableRoot = TreeWalk(service, {10, 100}).collect("/missing", everything);
    EXPECT_TRUE(unreadableRoot.found.empty());
    EXPECT_EQ(unreadableRoot.report, (TreeWalk::Report{Ending::completed, 0, 1}));
}

// /r holds a/ (whose listing waits until the walk is stopped) and then z/, which must never be listed.
std::shared_ptr<TreeService> gatedTree()
{
    auto service = std::make_shared<TreeService>(std::map<std::string, std::vector<RemoteEntry>>{
        {"/r", {entry("first"), folder("a"), folder("z")}},
        {"/r/z", {}},
    });
    service->gate = "/r/a";
    return service;
}

// The gate's listing only ends when the walk is stopped, so this returns only if dropping the stream stops
// it.
TEST(TreeWalkTest, DroppingTheStreamCancelsTheWalk)
{
    const auto service = gatedTree();
    // Declared outside the stream's scope, so it outlives the stream while the callback refers to
    // it.
    std::promise<void> gateReached;
    service->onGate = [&] { gateReached.set_value(); };
    {
        TreeWalk::EventStream stream = TreeWalk(service, {10, 100}).events("/r", everything);
        // Makes sure the walk is inside the gated listing before the stream is dropped; otherwise
        // the stop could come before "/r/a" was requested.
        gateReached.get_future().wait();
    }
    EXPECT_EQ(service->listed(), (std::vector<std::string>{"/r", "/r/a"}));
}

TEST(TreeWalkTest, ACancelledCollectKeepsWhatItReceivedWithZeroCounts)
{
    const auto service = gatedTree();
    std::stop_source cancel;
    // The stop is requested from within the listing of "/r/a", after the entries of "/r" were
    // read.
    service->onGate = [&] { cancel.request_stop(); };
    const TreeWalk::Collected collected =
        TreeWalk(service, {10, 100}).collect("/r", everything, cancel.get_token());
    // How many events reach the collector before the stop takes effect depends on timing, so any
    // prefix of the two entries is accepted.
    const std::vector<std::string> reported = relativePaths(collected.found);
    const std::vector<std::string> expectedPrefix{"first", "a"};
    // Must come before std::equal, which would read past the end of the shorter expected list.
    ASSERT_LE(reported.size(), expectedPrefix.size());
    EXPECT_TRUE(std::equal(reported.begin(), reported.end(), expectedPrefix.begin()));
    // The counts are zero even though "/r" was read, as a cancelled walk delivers no final report
    // of its own.
    EXPECT_EQ(collected.report, (TreeWalk::Report{Ending::cancelled, 0, 0}));
    EXPECT_EQ(service->listed(), (std::vector<std::string>{"/r", "/r/a"}));
}

} // namespace
} // namespace corvane
