#include "SFTPAdapter/BackgroundTeardown.h"

#include "SFTPAdapter/DetachedThread.h"
#include "TransferCore/IgnoredFailure.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <openssl/crypto.h>

namespace corvane {

struct RunningTeardowns {
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
    std::atomic<bool> exiting = false;
};

namespace {

constexpr std::chrono::seconds exitWaitLimit{10};

// Made on the first tear-down, that is after the libraries have set up their own exit handlers, so this
// object's destructor runs before theirs. The counter itself is never destroyed: a tear-down that outlasts
// the wait still finds it.
struct ExitWait {
    RunningTeardowns *running = new RunningTeardowns;
    ~ExitWait()
    {
        running->exiting = true;
        std::unique_lock lock(running->mutex);
        running->finished.wait_for(lock, exitWaitLimit, [this] { return running->count == 0; });
    }
};

RunningTeardowns &runningTeardowns()
{
    static ExitWait exitWait;
    return *exitWait.running;
}

void countRunning(RunningTeardowns &running)
{
    std::lock_guard lock(running.mutex);
    ++running.count;
}

// Said by a thread whose connection work is over, before it exits. Process exit shuts OpenSSL down as soon
// as the count reaches zero, and OpenSSL's own clean-up of a thread at its exit would then run against state
// already freed (a crash or a corrupted heap at exit): so the thread lets go of its OpenSSL state first. On a
// thread that goes on working, OpenSSL makes that state again when it needs it.
void countFinished(RunningTeardowns &running)
{
    OPENSSL_thread_stop();
    std::lock_guard lock(running.mutex);
    if (--running.count == 0)
        running.finished.notify_all();
}

} // namespace

ConnectionThreadLease::ConnectionThreadLease() noexcept : running_(&runningTeardowns())
{
    countRunning(*running_);
}

ConnectionThreadLease::~ConnectionThreadLease()
{
    countFinished(*running_);
}

bool ConnectionThreadLease::exiting() const noexcept
{
    return running_->exiting;
}

void runTeardownInBackground(std::function<void()> work) noexcept
{
    RunningTeardowns &running = runningTeardowns();
    // Past the exit wait (a connection let go by a worker that exit drains, say), a detached thread would run
    // on while the libraries shut down under it: the caller tears down itself, and exit, which joins that
    // worker, waits for it.
    if (running.exiting) {
        work();
        return;
    }
    countRunning(running);
    auto done = [&running] { countFinished(running); };
    try {
        startDetachedThread({}, 0, [work, done] {
            work();
            done();
        });
    } catch (...) {
        logCurrentFailure("BackgroundTeardown", "no thread could be started, so the tear-down runs here");
        work();
        done();
    }
}

} // namespace corvane
