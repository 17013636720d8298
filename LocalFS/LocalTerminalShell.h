#pragma once

// A program of this computer behind a pseudo-terminal, as an InteractiveShell: the terminal window's tests
// and benchmark drive the window with real programs (less, printf, cat) through it without a server. The
// application itself opens terminals on servers only.
//
// There is no thread of its own: the one consumer's nextOutput waits in poll on the terminal and on an
// eventfd, reads what the program wrote, and writes the input that send() queued (the terminal is
// non-blocking, so send() never waits for the program to read). close() hangs the program up (SIGHUP to its
// process group); the output ends once the program has gone and everything it wrote has been taken.

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/Sessions/InteractiveShell.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane {

class LocalTerminalShell final : public InteractiveShell {
public:
    // Starts `arguments` (the program, found on PATH, and its arguments) with TERM=xterm-256color on a new
    // pseudo-terminal of `columns` by `rows`. Throws TransferError (localFilesystem) when no terminal or
    // process can be made; a program that cannot be run ends at once with exit status 127.
    static std::shared_ptr<LocalTerminalShell> start(const std::vector<std::string> &arguments, int columns,
                                                     int rows);
    ~LocalTerminalShell() override;

    std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token stop) override;
    void send(std::vector<std::uint8_t> bytes) override;
    void resize(int columns, int rows) override;
    void close() override;

    // The program's process id (a test's witness that closing ends it).
    pid_t processId() const { return child_; }

private:
    LocalTerminalShell(FileDescriptor terminal, pid_t child);
    void wake();
    // Writes what it can of the pending input; called by the consumer only.
    void writePending();
    void reap();

    FileDescriptor terminal_;
    FileDescriptor wake_;
    const pid_t child_;
    bool reaped_ = false; // the consumer's and the destructor's only

    std::mutex lock_; // guards the two fields below
    std::vector<std::uint8_t> pendingInput_;
    bool closing_ = false;
};

} // namespace corvane
