/*
 * Runs a child process over two pipes and speaks a line protocol with it: commands go to its
 * standard input, replies come back on its standard output. start() succeeds once the child has
 * said "ready"; each counted command then raises unanswered_, and answered() lowers it for each
 * "done" it reads. kill() and quit() both reap the child and reset the pipes and the count, so the
 * same object can be started again.
 */
#include "tests/soak/QueueChild.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace corvane::soak {

bool QueueChild::start(const std::vector<std::string> &extra, std::chrono::seconds patience)
{
    // An earlier child is ended first, so a restart does not overwrite the only record of its pid
    // and pipes.
    kill();
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec and dup2 clears that flag on the copies, so the child keeps just
    // descriptors 0 and 1 of them.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    std::vector<std::string> all = arguments_;
    all.insert(all.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (spawned != 0) {
        pid_ = -1;
        closePipes();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + patience;
    for (std::optional<std::string> line; (line = readLine(until));)
        if (*line == "ready")
            return true;
    return false;
}

void QueueChild::send(const std::string &line)
{
    if (input_ < 0)
        return;
    const std::string text = line + "\n";
    // quit() takes the process's end as the answer to "quit", so that line is not counted; nor is
    // a line written only in part.
    if (::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && line != "quit")
        ++unanswered_;
}

bool QueueChild::answered(std::chrono::seconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (unanswered_ > 0)
        if (const std::optional<std::string> line = readLine(until); !line)
            return false;
        else if (*line == "done")
            --unanswered_;
    return true;
}

// Read a byte at a time, so that nothing after the line is taken.
std::optional<std::string> QueueChild::readLine(std::chrono::steady_clock::time_point until)
{
    std::string said;
    while (output_ >= 0 && std::chrono::steady_clock::now() < until) {
        pollfd waiting{output_, POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is looked at again even when the child says
        // nothing.
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        char byte = 0;
        if (::read(output_, &byte, 1) != 1)
            return std::nullopt;
        if (byte == '\n')
            return said;
        said += byte;
    }
    return std::nullopt;
}

void QueueChild::kill()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    closePipes();
}

bool QueueChild::quit(std::chrono::seconds patience)
{
    if (pid_ <= 0)
        return false;
    send("quit");
    const auto until = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            kill();
            return false;
        }
        // waitpid has no deadline of its own: the child's end is polled, so that a hung child is killed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    closePipes();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void QueueChild::closePipes()
{
    if (input_ >= 0)
        ::close(input_);
    if (output_ >= 0)
        ::close(output_);
    input_ = output_ = -1;
    // Replies owed by the old process can no longer arrive; a count left over would make
    // answered() wait for them after a restart.
    unanswered_ = 0;
}

} // namespace corvane::soak
