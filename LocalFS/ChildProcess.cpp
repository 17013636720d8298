/*
 * Builds the pieces a child process needs and starts it. The argument and environment strings are
 * copied, turned into null-terminated pointer arrays and passed to posix_spawn together with the
 * file actions and signal attributes. The resulting process number is exchanged for a pidfd at
 * once, and a child that gets none is killed and reaped, so the caller receives either a handle or
 * an error number.
 */
#include "LocalFS/ChildProcess.h"

#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane {
namespace {

// The pointers lead into the strings' own buffers, so `texts` must outlive the result and stay
// unmodified.
std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void addStream(posix_spawn_file_actions_t &actions, int descriptor, int target)
{
    if (descriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, descriptor, target);
    else
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
}

} // namespace

std::vector<std::string> environmentWith(std::string_view name, std::string_view value)
{
    const std::string prefix = std::string(name) + "=";
    std::vector<std::string> variables;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The "=" in the prefix keeps longer names: setting LC_ALL drops "LC_ALL=C" but not
        // "LC_ALL_X=1".
        if (!std::string_view(*entry).starts_with(prefix))
            variables.emplace_back(*entry);
    }
    variables.push_back(prefix + std::string(value));
    return variables;
}

SpawnedChild spawnChild(const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment, const ChildStreams &streams)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    addStream(actions, streams.output, STDOUT_FILENO);
    addStream(actions, streams.errors, STDERR_FILENO);
    // File actions run in the order they were added, so this must follow the duplications, whose
    // sources it may close.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!streams.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, streams.folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // A blocked mask and ignored signals would otherwise survive the exec.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentCopies = arguments;
    std::vector<std::string> environmentCopies = environment;
    std::vector<char *> argv = pointersTo(argumentCopies);
    std::vector<char *> envp = pointersTo(environmentCopies);
    pid_t pid = 0;
    // Returns the error number itself instead of setting errno; `arguments` must not be empty,
    // since its first entry is the path.
    const int result = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return {FileDescriptor(), result};

    // The child cannot be reaped before this, so the number still names it.
    FileDescriptor handle(static_cast<int>(::pidfd_open(pid, 0)));
    if (!handle.isOpen()) {
        // Saved first because kill and waitpid may overwrite errno.
        const int error = errno;
        ::kill(pid, SIGKILL);
        retryInterrupted([&] { return ::waitpid(pid, nullptr, 0); });
        return {FileDescriptor(), error};
    }
    return {std::move(handle), 0};
}

int pollMilliseconds(std::chrono::steady_clock::duration duration)
{
    // Rounding up turns 0.4 ms into 1, where 0 would make poll return at once and spin.
    const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    // Clamped before narrowing to int: overdue time gives 0, as a negative timeout would make poll
    // wait forever, and 90 s gives 60000.
    return static_cast<int>(std::clamp<decltype(count)>(count, 0, 60'000));
}

} // namespace corvane
