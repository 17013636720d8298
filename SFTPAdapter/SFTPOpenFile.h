#pragma once

// A reader's or a writer's hold on its file: the bridge it runs on (kept alive) and the registered handle,
// closed once, by close() or when the hold goes.

#include "SFTPAdapter/SFTPBridge.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class SFTPOpenFile {
public:
    SFTPOpenFile(std::shared_ptr<SFTPBridge> bridge, std::shared_ptr<SFTPFile> file);
    ~SFTPOpenFile() { close(); }

    SFTPOpenFile(const SFTPOpenFile &) = delete;
    SFTPOpenFile &operator=(const SFTPOpenFile &) = delete;

    SFTPBridge &bridge() const { return *bridge_; }
    SFTPFile &file() const { return *file_; }

    // Inside an operation: throws connectionClosedError() when the connection or the file is closed.
    void requireOpen() const;

    // Inside an operation: when that operation closed the file (a writer's finish), close() has nothing
    // left to do and runs no operation of its own.
    void noteIfClosed() { closeRequested_ = closeRequested_ || file_->closed; }

    // Whether close() was called, or an operation noted the file closed. Does not block.
    bool closeRequested() const { return closeRequested_; }

    // The first call runs one operation on the file's channel that closes the handle (after settling the
    // pending bytes of that channel's files, this one's too); later calls do nothing. Blocks; drops every
    // failure: when settling fails first, the handle stays open until the connection ends.
    void close() noexcept;

    // close() that first passes `last` on to the server behind the file's pending bytes, and waits for all
    // of them to be acknowledged: bytes a writer still held. When that fails, the handle stays open until the
    // connection ends.
    void close(const PendingBytes &last) noexcept;

    // close() with an lstat of `path` sent behind the close (SFTPBridge::closeFileAndLook); the lstat's
    // answer when the handle was closed here and the lstat succeeded, else none.
    std::optional<LIBSSH2_SFTP_ATTRIBUTES> closeAndLook(const std::string &path) noexcept;

private:
    // Runs `closing` as one operation on the first close; drops its failure.
    void closeOnce(const std::function<void(SFTPBridge &)> &closing) noexcept;

    std::shared_ptr<SFTPBridge> bridge_;
    std::shared_ptr<SFTPFile> file_;
    bool closeRequested_ = false;
};

} // namespace corvane
