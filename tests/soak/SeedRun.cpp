/*
 * Plays one seeded plan against a queue process and reports what went wrong. It lays out sources,
 * targets and relays, starts the process, then works through time-ordered steps that send it
 * commands or disturb its links, disk and files. Afterwards the relays are healed, the jobs are
 * polled in the SQLite store until they settle, the process is closed and the results are checked.
 * Steps and recovery share the sets of started, paused and cancelled jobs, while the recorded
 * source versions tell the check which contents a target may hold.
 */
#include "tests/soak/SeedRun.h"

#include "tests/soak/QueueChild.h"
#include "tests/soak/SoakChecks.h"
#include "tests/soak/SoakPlanFile.h"
#include "tests/soak/SoakRelay.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace corvane::soak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An unset variable reads as an empty string, since a std::string must not be built from a null
// pointer.
std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Names of up to 24 bytes stay whole; a longer one keeps its first 21 and gets three dots, so a
// name of 30 bytes also prints as 24.
std::string shortName(const std::string &name)
{
    return name.size() > 24 ? name.substr(0, 21) + "..." : name;
}

// One step of the schedule: a job started, a fault given or taken back.
struct Step {
    // Seconds from the start of the schedule, not from the step before.
    double at = 0;
    std::string text; // empty: not printed
    std::function<void()> act;
};

// The job states a settled job may have. A cancelled job is stored cancelling while a partial file of it may
// be left, for the next launch to remove: settled for this one, unless `cleanedUp` is asked for.
bool settled(const std::string &state, bool cleanedUp = false)
{
    return state == "completed" || state == "failed" || state == "cancelled" || state == "needsAttention" ||
           (state == "cancelling" && !cleanedUp);
}

class SeedRun {
public:
    // The options and the stream are kept by reference, so both must outlive the run, its
    // tear-down included. The process id in the folder's name keeps two runs of the same seed
    // apart.
    SeedRun(std::uint64_t seed, const RunOptions &options, std::ostream &out)
        : options_(options), out_(out), plan_(makePlan(seed, options.scale)),
          area_(options.workRoot / fmt::format("soak-{}-{}", seed, ::getpid()))
    {
        figures_.seed = seed;
        figures_.bytes = plan_.totalBytes();
        for (const PlannedJob &job : plan_.jobs)
            figures_.items += job.items.size();
    }
    ~SeedRun() { tearDown(); }

    SeedFigures run()
    {
        const auto began = Clock::now();
        out_ << fmt::format("seed {}: {} jobs, {} items, {:.1f} MiB (replay: --seed {})\n", plan_.seed,
                            plan_.jobs.size(), figures_.items, figures_.bytes / 1048576.0, plan_.seed);
        layOut();
        child_ = std::make_unique<QueueChild>(
            std::vector<std::string>{options_.queueProgram.string(), (area_ / "plan.json").string(),
                                     (area_ / "corvane.sqlite").string(), (area_ / "events.log").string()},
            (area_ / "queue.log").string());
        // A process that did not start leaves a failure behind, and so does a schedule that broke
        // off. Either one skips settling and checking, which need a process that takes commands.
        if (!child_->start({"fresh", "0"}, std::chrono::seconds(60)))
            figures_.failures.push_back("the queue process did not start");
        else
            runSchedule();
        if (figures_.failures.empty())
            settleAndCheck();
        figures_.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        return figures_;
    }

private:
    fs::path diskFolder() const { return area_ / "disk"; }

    // The name a server side gives a folder on this machine: FTP servers see their root as "/".
    std::string nameOn(const Route &route, bool source, const fs::path &path) const
    {
        const bool server = route.server != Side::local && route.upload != source;
        if (server && (route.server == Side::ftp || route.server == Side::ftps))
            return "/" + fs::relative(path, options_.workRoot).string();
        return path.string();
    }

    void giveToAccount(const fs::path &path) const
    {
        // Without such an account nothing changes hands. The result of chown is dropped on
        // purpose: a run that may not change owners goes on with the files as they are.
        if (const passwd *account = ::getpwnam(variable("CORVANE_TEST_SSH_USER").c_str())) [[maybe_unused]]
            const int changed = ::chown(path.c_str(), account->pw_uid, account->pw_gid);
    }

    void mountDisk()
    {
        fs::create_directories(diskFolder());
        // A quarter more than the planned bytes plus 32 MiB: a plan of 100 MiB gets a disk of 157
        // MiB. Multiplying before dividing keeps the quarter exact in whole numbers, up to the
        // last byte.
        const std::int64_t size = plan_.totalBytes() * 5 / 4 + (32 << 20);
        const std::string options = fmt::format("size={},mode=0755", size);
        // A failed mount does not end the run. The targets then lie in an ordinary folder of the
        // same name, and `mounted_` stays false so that nothing tries to fill the machine's own
        // disk.
        mounted_ = ::mount("tmpfs", diskFolder().c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            out_ << "  the targets' disk could not be mounted (" << std::strerror(errno)
                 << "): disk-full faults are skipped\n";
    }

    void layOut()
    {
        fs::create_directories(area_);
        // The disk is mounted before any target folder is made, because a mount laid over them
        // later would hide them.
        mountDisk();
        PlanFile file{plan_, {}, {}};
        for (std::size_t index = 0; index < plan_.jobs.size(); ++index) {
            const PlannedJob &job = plan_.jobs[index];
            const bool serverSource = job.route.server != Side::local && !job.route.upload;
            const bool serverTarget = job.route.server != Side::local && job.route.upload;
            // Sources stay off the small disk, so filling it hits the targets alone. Each job has
            // its own folder pair, so equal item names in two jobs do not collide.
            const JobDisk disk{area_ / (serverSource ? "server-src" : "src") / fmt::format("j{}", index),
                               diskFolder() / "dst" / fmt::format("j{}", index)};
            fs::create_directories(disk.source);
            fs::create_directories(disk.destination);
            if (serverSource)
                giveToAccount(disk.source);
            if (serverTarget)
                giveToAccount(disk.destination);
            for (const PlannedItem &item : job.items) {
                const fs::path path = disk.source / item.name;
                // The stream is a temporary that closes at the end of this statement, so the hash
                // below is taken from the complete file. The counter gives each version its own
                // number: the third file of seed 3 uses 3 * 7919 + 2 = 23759.
                std::ofstream(path, std::ios::binary)
                    << fileBytes(plan_.seed * 7919 + versionCount_++, item.size);
                if (serverSource)
                    giveToAccount(path);
                // The first version a target may hold; changeSource() adds the later ones.
                sources_[item.id].versions.insert(*contentHash(path));
            }
            // Added in plan order, as disks_ is looked up by job index by the faults and by the
            // checks.
            disks_.push_back(disk);
            file.folders.push_back(
                {nameOn(job.route, true, disk.source), nameOn(job.route, false, disk.destination)});
        }
        const std::map<Side, std::string> ports{{Side::sftp, "CORVANE_TEST_SSH_PORT"},
                                                {Side::scp, "CORVANE_TEST_SSH_PORT"},
                                                {Side::ftp, "CORVANE_TEST_FTP_PORT_PLAIN"},
                                                {Side::ftps, "CORVANE_TEST_FTP_PORT_EXPLICIT"}};
        // There is one relay for each side, not for each job, so jobs of the same side share its
        // faults. SFTP and SCP lead to the same server port but through separate relays, so a
        // fault on one leaves the other alone.
        for (const auto &[side, name] : ports) {
            relays_[side] = std::make_unique<SoakRelay>(std::stoi(variable(name.c_str())));
            file.ports[side] = relays_[side]->port();
        }
        // Written last, since it carries the folder names and the relays' ports, which are known
        // only now. The queue process is handed its path when it starts.
        writePlanFile(area_ / "plan.json", file);
    }

    std::vector<Step> schedule()
    {
        std::vector<Step> steps;
        for (std::size_t index = 0; index < plan_.jobs.size(); ++index) {
            const PlannedJob &job = plan_.jobs[index];
            steps.push_back({job.startAt, "", [this, index] {
                                 // Noted as started even though the command may go unanswered: a
                                 // kill right after it must still lead killAndRecover() to resume
                                 // this job.
                                 started_.insert(index);
                                 child_->send("resume " + plan_.jobs[index].id.toString());
                             }});
        }
        for (const Fault &fault : plan_.faults)
            addFault(steps, fault);
        // The stable sort keeps the order of insertion for equal times: a job's start comes before
        // a fault of the same moment, since the starts were added first.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step &left, const Step &right) { return left.at < right.at; });
        return steps;
    }

    void runSchedule()
    {
        const auto began = Clock::now();
        for (const Step &step : schedule()) {
            // Each time is measured from the common start, so a slow step does not push back the
            // rest. If a recovery takes 5 s and the next step was due after 2 s, that step runs at
            // once.
            std::this_thread::sleep_until(began + std::chrono::duration<double>(step.at));
            if (!step.text.empty())
                out_ << fmt::format("  [{:6.2f}s] {}\n", step.at, step.text) << std::flush;
            step.act();
            // Once the process has failed to come back, the remaining steps would have nobody to
            // talk to.
            if (!figures_.failures.empty())
                return;
        }
    }

    void addFault(std::vector<Step> &steps, const Fault &fault);
    void addLinkFault(std::vector<Step> &steps, const Fault &fault, const std::string &text);
    void addFileFault(std::vector<Step> &steps, const Fault &fault, const std::string &text);
    void killAndRecover();
    void changeSource(const Fault &fault);
    void fillDisk();
    std::map<std::string, std::string> jobStates() const;
    bool waitSettled(bool cleanedUp = false);
    void settleAndCheck();
    void finishCutOffCancels();
    void tearDown();

    // Belongs to the caller of runSeed().
    const RunOptions &options_;
    std::ostream &out_;
    SoakPlan plan_;
    fs::path area_;
    // Its failures also steer the run: they stop the schedule, skip the checks and make tearDown()
    // keep the folders.
    SeedFigures figures_;
    bool mounted_ = false;
    std::vector<JobDisk> disks_;
    // By item id: the hash of each content the soak gave the source, and whether the soak itself
    // removed it.
    std::map<Uuid, SourceHistory> sources_;
    // Shared by the first files and the later changes, so that no two versions are made from the
    // same number.
    std::uint64_t versionCount_ = 0;
    std::map<Side, std::unique_ptr<SoakRelay>> relays_;
    std::unique_ptr<QueueChild> child_;
    // Goes up with each relaunch. The first launch is told "fresh" and 0, the first recovery
    // "recover" and 1.
    int generation_ = 0;
    // Job indexes, updated as the steps run. killAndRecover() resumes the jobs that are started
    // but neither paused nor cancelled.
    std::set<std::size_t> started_, paused_, cancelled_;
};

// Turns one planned fault into one or more steps. Nothing is done to the process here; the lambdas
// act later, when runSchedule() reaches their times, and so see the state of that moment.
void SeedRun::addFault(std::vector<Step> &steps, const Fault &fault)
{
    const PlannedJob &job = plan_.jobs[fault.job];
    const std::string text = fmt::format("{} {} job {} '{}'", kindName(fault.kind), job.route.name(),
                                         fault.job, shortName(job.items[fault.item].name));
    ++figures_.faults[kindName(fault.kind) + " " + job.route.name()];
    const std::string id = job.id.toString();
    const std::size_t index = fault.job;
    switch (fault.kind) {
    case FaultKind::kill:
        steps.push_back({fault.at, text, [this] { killAndRecover(); }});
        break;
    case FaultKind::pauseResume:
        steps.push_back({fault.at, text + fmt::format(" for {:.1f}s", fault.lasts), [this, id, index] {
                             paused_.insert(index);
                             child_->send("pause " + id);
                         }});
        // A pause at 4.0 s that lasts 2.5 s is lifted by a second step at 6.5 s. That step prints
        // nothing, as the first line already told the length.
        steps.push_back({fault.at + fault.lasts, "", [this, id, index] {
                             paused_.erase(index);
                             // Looked up when the step runs, not when the schedule is built, so a
                             // cancel given during the pause is not followed by a resume.
                             if (!cancelled_.contains(index))
                                 child_->send("resume " + id);
                         }});
        break;
    case FaultKind::cancel:
        steps.push_back({fault.at, text, [this, id, index] {
                             cancelled_.insert(index);
                             child_->send("cancel " + id);
                         }});
        break;
    case FaultKind::retry:
        steps.push_back({fault.at, text, [this, id] { child_->send("retry " + id); }});
        break;
    case FaultKind::cut:
    case FaultKind::stall:
    case FaultKind::serverDown:
        addLinkFault(steps, fault, text);
        break;
    default:
        addFileFault(steps, fault, text);
    }
}

void SeedRun::addLinkFault(std::vector<Step> &steps, const Fault &fault, const std::string &text)
{
    // The lambdas hold a reference to the relay. That holds good because the relays are owned
    // through pointers and are dropped only in tearDown(), after the schedule. at() throws for a
    // local route, which has no relay, so link faults belong to server jobs alone.
    SoakRelay &relay = *relays_.at(plan_.jobs[fault.job].route.server);
    switch (fault.kind) {
    case FaultKind::cut:
        // No later step takes a cut back; settleAndCheck() heals the relays at the end.
        steps.push_back({fault.at, text + fmt::format(" after {} more bytes", fault.amount),
                         [&relay, fault] { relay.cutAfter(fault.amount); }});
        break;
    case FaultKind::stall:
        steps.push_back({fault.at, text + fmt::format(" for {:.1f}s, then slow", fault.lasts),
                         [&relay] { relay.stall(true); }});
        // A stall has three steps. Given at 10 s with a length of 3 s, the link stands still from
        // 10 to 13, is slowed from 13 to 16, and has its limit set back to 0 at 16.
        steps.push_back({fault.at + fault.lasts, "", [&relay] {
                             relay.stall(false);
                             relay.slow(512 << 10);
                         }});
        steps.push_back({fault.at + 2 * fault.lasts, "", [&relay] { relay.slow(0); }});
        break;
    default:
        steps.push_back(
            {fault.at, text + fmt::format(" for {:.1f}s", fault.lasts), [&relay] { relay.down(true); }});
        steps.push_back({fault.at + fault.lasts, "", [&relay] { relay.down(false); }});
    }
}

void SeedRun::addFileFault(std::vector<Step> &steps, const Fault &fault, const std::string &text)
{
    const PlannedItem &item = plan_.jobs[fault.job].items[fault.item];
    const fs::path source = disks_[fault.job].source / item.name;
    switch (fault.kind) {
    case FaultKind::diskFull:
        // Counted with its reason, so the figures show that this fault was not given here.
        if (!mounted_) {
            ++figures_.skipped["disk-full (no disk of its own could be mounted)"];
            return;
        }
        steps.push_back({fault.at, text + fmt::format(" for {:.1f}s", fault.lasts), [this] { fillDisk(); }});
        steps.push_back({fault.at + fault.lasts, "", [this] { fs::remove(diskFolder() / "filler"); }});
        break;
    case FaultKind::sourceChanged:
        steps.push_back({fault.at, text + fmt::format(" at byte {}", fault.amount),
                         [this, fault] { changeSource(fault); }});
        break;
    case FaultKind::sourceRemoved:
        steps.push_back({fault.at, text, [this, source, id = item.id] {
                             // The mark is set only when a file was really there to remove. If a
                             // move had already taken the source away, the check must still hold
                             // that move to account for its content.
                             if (fs::remove(source))
                                 sources_[id].removedBySoak = true;
                         }});
        break;
    default: { // permission: the source file's, or the target folder's
        // The planned amount serves as a coin here: an even one takes the source's permissions, an
        // odd one the target folder's. A folder at 0555 can still be read and entered, but an
        // ordinary account cannot create, rename or remove names in it.
        const bool ofSource = fault.amount % 2 == 0;
        const fs::path path = ofSource ? source : disks_[fault.job].destination;
        const auto taken = ofSource ? fs::perms::none : fs::perms(0555);
        const auto given = ofSource ? fs::perms(0644) : fs::perms(0755);
        steps.push_back({fault.at,
                         text + (ofSource ? " (its source)" : " (its target folder)") +
                             fmt::format(" for {:.1f}s", fault.lasts),
                         [path, taken] {
                             // The path may be gone by now, through a move or another fault. The
                             // error code takes that in, where the other overload would throw out
                             // of the step.
                             std::error_code gone;
                             fs::permissions(path, taken, gone);
                         }});
        steps.push_back({fault.at + fault.lasts, "", [path, given] {
                             std::error_code gone;
                             fs::permissions(path, given, gone);
                         }});
    }
    }
}

void SeedRun::killAndRecover()
{
    // SIGKILL gives the process no chance to tidy up, so the new one has only what the store and
    // the disk hold.
    child_->kill();
    if (!child_->start({"recover", std::to_string(++generation_)}, std::chrono::seconds(60))) {
        figures_.failures.push_back("the queue process did not come back after a kill");
        return;
    }
    // A paused job is left out because its own later step resumes it, and a cancelled one must not
    // be woken. Jobs whose start is still ahead are not in the set.
    for (const std::size_t index : started_)
        if (!paused_.contains(index) && !cancelled_.contains(index))
            child_->send("resume " + plan_.jobs[index].id.toString());
}

// Overwrites part of a source in place and records the new content as one more valid version. A
// file that held data keeps its length.
void SeedRun::changeSource(const Fault &fault)
{
    const PlannedItem &item = plan_.jobs[fault.job].items[fault.item];
    const fs::path source = disks_[fault.job].source / item.name;
    // Without O_CREAT a source that has gone is not brought back, and without O_TRUNC the bytes
    // around the change remain.
    const int file = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return; // moved already, or removed
    // The amount is wrapped into the file and the piece is cut at its end. For 10000 bytes and an
    // amount of 19000 the offset is 9000 and 1000 bytes are written; an amount of 23000 gives
    // offset 3000 and the full 4096. An empty file gets offset 0 and grows by one byte.
    const std::int64_t offset = item.size > 0 ? fault.amount % item.size : 0;
    const std::string bytes =
        fileBytes(plan_.seed * 7919 + versionCount_++,
                  std::max<std::int64_t>(1, std::min<std::int64_t>(4096, item.size - offset)));
    [[maybe_unused]] const ssize_t written = ::pwrite(file, bytes.data(), bytes.size(), offset);
    ::close(file);
    // The file is opened again by name and may have been moved in the meantime; then there is no
    // hash to record.
    if (const auto hash = contentHash(source))
        sources_[item.id].versions.insert(*hash);
}

void SeedRun::fillDisk()
{
    struct statvfs space {};
    // Reached only when the targets have a mounted disk, so the space measured and taken is that
    // of the small one.
    if (::statvfs(diskFolder().c_str(), &space) != 0)
        return;
    // Lies beside the dst folder, not in it, so the check for strange files in the target folders
    // does not meet it.
    const int file = ::open((diskFolder() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // Reserves the blocks without the soak writing them itself: 1000 free blocks of 4096 bytes
    // make a filler of 4096000 bytes. Removing the file gives the space back.
    [[maybe_unused]] const int filled =
        ::posix_fallocate(file, 0, static_cast<off_t>(space.f_bavail * space.f_frsize));
    ::close(file);
}

// Reads id and state of the jobs through a connection of its own. Whatever cannot be read is
// simply absent from the map, and waitSettled() takes an absent job as not settled and asks again.
std::map<std::string, std::string> SeedRun::jobStates() const
{
    std::map<std::string, std::string> states;
    sqlite3 *connection = nullptr;
    if (sqlite3_open_v2((area_ / "corvane.sqlite").c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // The queue process may be writing at this moment; a locked database is waited for up to
        // two seconds before the read gives up.
        sqlite3_busy_timeout(connection, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT id, state FROM jobs", -1, &statement, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                states[reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))] =
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
        sqlite3_finalize(statement);
    }
    // Closed after a failed open as well, since SQLite usually hands out a connection even then.
    sqlite3_close(connection);
    return states;
}

// Waits, reading the store, until every job has settled; false when that took longer than allowed.
bool SeedRun::waitSettled(bool cleanedUp)
{
    const auto until = Clock::now() + std::chrono::seconds(options_.settleSeconds);
    for (;;) {
        const auto states = jobStates();
        const bool all = std::all_of(plan_.jobs.begin(), plan_.jobs.end(), [&](const PlannedJob &job) {
            const auto found = states.find(job.id.toString());
            return found != states.end() && settled(found->second, cleanedUp);
        });
        if (all)
            return true;
        // Looked at after the states, so they are read at least once even when the allowed time is
        // zero.
        if (Clock::now() >= until)
            return false;
        // The store is written by the queue's process; nothing tells this one of a change, so its state is
        // polled until it settles or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void SeedRun::settleAndCheck()
{
    // The faults are lifted before the last resume, so that jobs held up by a link or a full disk
    // can get through.
    for (auto &[side, relay] : relays_)
        relay->heal();
    std::error_code none;
    fs::remove(diskFolder() / "filler", none);
    for (std::size_t index = 0; index < plan_.jobs.size(); ++index)
        if (!cancelled_.contains(index))
            child_->send("resume " + plan_.jobs[index].id.toString());
    // The answers are awaited before the store is polled. Otherwise a state from before the
    // commands could be taken for the outcome.
    bool done = child_->answered(std::chrono::seconds(60)) && waitSettled();
    // Whatever failed for a cause that is gone now is given one more try, as a person would.
    const auto states = jobStates();
    for (const PlannedJob &job : plan_.jobs)
        if (const auto found = states.find(job.id.toString());
            found != states.end() && (found->second == "failed" || found->second == "needsAttention"))
            child_->send("retry " + job.id.toString());
    // When the first wait has already failed, this one is skipped and the failure is reported
    // without a second full wait.
    done = done && child_->answered(std::chrono::seconds(60)) && waitSettled();
    if (!done) {
        std::string unsettled;
        for (const auto &[id, state] : jobStates())
            if (!settled(state))
                unsettled += " " + id.substr(0, 8) + " " + state;
        figures_.failures.push_back(
            fmt::format("the jobs did not settle within {}s:{}", options_.settleSeconds, unsettled));
    }
    // The process is closed before the checks, so that they read a store and folders that it no
    // longer changes.
    if (!child_->quit(std::chrono::seconds(60)))
        figures_.failures.push_back("the queue process did not close by itself when asked");
    finishCutOffCancels();
    CheckInput input{&plan_, disks_, sources_, area_ / "corvane.sqlite", area_ / "events.log"};
    const CheckResult result = checkEverything(input);
    figures_.failures.insert(figures_.failures.end(), result.failures.begin(), result.failures.end());
    figures_.states = result.states;
}

// A cancel whose partial files could not all be seen gone is kept in the store as under way: the next launch
// finishes it, as this one does.
void SeedRun::finishCutOffCancels()
{
    const auto states = jobStates();
    if (std::none_of(states.begin(), states.end(),
                     [](const auto &job) { return job.second == "cancelling"; }))
        return;
    out_ << "  a cancel's clean-up was left to the next launch: launching once more\n";
    // Here "cancelling" does not count as settled, unlike in the earlier waits, because this
    // launch is meant to finish exactly those jobs.
    if (!child_->start({"recover", std::to_string(++generation_)}, std::chrono::seconds(60)) ||
        !waitSettled(true))
        figures_.failures.push_back("the next launch did not finish the cancels left to it");
    if (!child_->quit(std::chrono::seconds(60)))
        figures_.failures.push_back("the queue process did not close by itself when asked");
}

// Runs from the destructor, so it also cleans up when run() leaves by an exception. The child goes
// first, because it may still hold files on the disk that is about to be unmounted.
void SeedRun::tearDown()
{
    if (child_)
        child_->kill();
    relays_.clear();
    const bool keep = options_.keep || !figures_.failures.empty();
    std::error_code ignored;
    // The content of a tmpfs is lost with its mount, so what is to be kept is copied out
    // beforehand.
    if (mounted_ && keep) // the targets outlive their disk
        fs::copy(diskFolder(), area_ / "disk-kept", fs::copy_options::recursive, ignored);
    // A lazy unmount takes the disk out of the tree at once, even if something still has a file
    // open on it.
    if (mounted_)
        ::umount2(diskFolder().c_str(), MNT_DETACH);
    mounted_ = false;
    if (!keep)
        fs::remove_all(area_, ignored);
    else
        out_ << "  its folders are kept in " << area_.string() << "\n";
}

} // namespace

SeedFigures runSeed(std::uint64_t seed, const RunOptions &options, std::ostream &out)
{
    SeedRun run(seed, options, out);
    // run() returns a copy of the figures. The member stays filled, and the destructor reads its
    // failures to decide whether the folders are kept.
    SeedFigures figures = run.run();
    return figures;
}

} // namespace corvane::soak
