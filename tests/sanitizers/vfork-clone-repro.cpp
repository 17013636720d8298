// Why ThreadSanitizer stops seeing a process's locks once it has started a program through QProcess.
//
// Qt 6.4 starts a program on Linux with glibc's clone(CLONE_VM | CLONE_VFORK | SIGCHLD). ThreadSanitizer
// (GCC 12's libtsan) intercepts exactly that form of clone and runs its after-fork bookkeeping for the
// child inside the child, which shares every byte of memory with the parent: the thread registry, the
// current thread's state and the "forked a multi-threaded process" flag all change in the parent too.
// Afterwards the parent's lock and atomic operations no longer order its memory accesses for the sanitizer,
// so a value written and read under one std::mutex by two threads is reported as a race (with the writing
// side "holding no lock"), and a process that had other threads at the clone dies when it starts a new one
// ("starting new threads after multi-threaded fork is not supported"). vfork-clone-as-fork.cpp beside this
// file is what ThreadSanitizer builds do about it: built with it, "clone" and "clone wait" report nothing.
//
// Standard library only. Build and run:
//   g++ -std=c++20 -O2 -g -fsanitize=thread tests/sanitizers/vfork-clone-repro.cpp -o vfork-clone-repro
//   ./vfork-clone-repro none    # no report
//   ./vfork-clone-repro fork    # fork() and exec: no report
//   ./vfork-clone-repro spawn   # posix_spawn (glibc clones without the interceptor): no report
//   ./vfork-clone-repro clone   # clone(CLONE_VM | CLONE_VFORK) and exec: a data race on `pending`
//   g++ -std=c++20 -O2 -g -fsanitize=thread tests/sanitizers/vfork-clone-repro.cpp \
//       tests/sanitizers/vfork-clone-as-fork.cpp -o vfork-clone-repro   # then "clone": no report
// A second argument "wait" makes the hand-over the settings store's: a writer thread waiting on a
// condition_variable_any with a stop token, which the sanitizer reports the same way.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stop_token>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

int execTrue(void *)
{
    char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
    execv(argv[0], argv);
    _exit(127);
}

// A flag set by this thread and awaited by another, both under one mutex.
void handOverByPolling()
{
    std::mutex mutex;
    bool pending = false;
    std::thread reader([&] {
        for (;;) {
            std::lock_guard lock(mutex);
            if (pending)
                return;
        }
    });
    {
        std::lock_guard lock(mutex);
        pending = true;
    }
    reader.join();
}

// The same with the settings store's writer: a condition_variable_any wait with a stop token.
void handOverByWaiting()
{
    std::mutex mutex;
    bool pending = false;
    std::condition_variable_any wake;
    std::jthread writer([&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (wake.wait(lock, stop, [&] { return pending; }))
            pending = false;
    });
    {
        std::unique_lock lock(mutex);
        pending = true;
    }
    wake.notify_one();
    // The reproduction: the writer is still waking when the stop comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

int main(int argc, char **argv)
{
    const char *start = argc > 1 ? argv[1] : "clone";
    const auto handOver =
        argc > 2 && std::strcmp(argv[2], "wait") == 0 ? handOverByWaiting : handOverByPolling;
    handOver(); // a thread that has come and gone before the program is started, as in a test suite
    if (std::strcmp(start, "clone") == 0) {
        static char stack[64 * 1024];
        const pid_t child = clone(execTrue, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
        waitpid(child, nullptr, 0);
    } else if (std::strcmp(start, "fork") == 0) {
        const pid_t child = fork();
        if (child == 0)
            execTrue(nullptr);
        waitpid(child, nullptr, 0);
    } else if (std::strcmp(start, "spawn") == 0) {
        pid_t child = 0;
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) == 0)
            waitpid(child, nullptr, 0);
    }
    for (int round = 0; round < 20; ++round)
        handOver();
    std::puts("no report");
}
