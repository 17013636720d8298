/*
 * Closes a file's handle through its bridge with at most one operation, whichever close comes
 * first, the destructor's included. Each variant hands `closeOnce` the work to do inside that
 * operation.
 */
#include "SFTPAdapter/SFTPOpenFile.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/ConnectionStateErrors.h"

#include <utility>

namespace corvane {

SFTPOpenFile::SFTPOpenFile(std::shared_ptr<SFTPBridge> bridge, std::shared_ptr<SFTPFile> file)
    : bridge_(std::move(bridge)), file_(std::move(file))
{}

void SFTPOpenFile::requireOpen() const
{
    bridge_->requireOpen();
    if (file_->closed)
        throw connectionClosedError();
}

void SFTPOpenFile::close() noexcept
{
    close(PendingBytes{});
}

void SFTPOpenFile::close(const PendingBytes &last) noexcept
{
    closeOnce([&](SFTPBridge &bridge) {
        // A file that already lost bytes gets no more, as these would land behind the hole.
        if (!last.empty() && bridge.sftp() != nullptr && !file_->closed && !file_->failure) {
            file_->unacknowledged.append(last.view());
            bridge.drain(*file_, 0);
        }
        // Not reached when `drain` throws.
        bridge.closeFile(*file_);
    });
}

std::optional<LIBSSH2_SFTP_ATTRIBUTES> SFTPOpenFile::closeAndLook(const std::string &path) noexcept
{
    std::optional<LIBSSH2_SFTP_ATTRIBUTES> found;
    // `found` stays empty when the operation throws before filling it.
    closeOnce([&](SFTPBridge &bridge) { bridge.closeFileAndLook(*file_, path, found); });
    return found;
}

void SFTPOpenFile::closeOnce(const std::function<void(SFTPBridge &)> &closing) noexcept
{
    // Set before the operation runs, so a close that failed is not tried again.
    if (std::exchange(closeRequested_, true))
        return;
    try {
        bridge_->perform(Cancellable::no, OnFile{file_.get()}, std::stop_token(), closing);
    } catch (...) {
        // Nobody to report to; the connection's tear-down lets go of the handle at the latest.
        logCurrentFailure("SFTPSession", "closing a file failed");
    }
}

} // namespace corvane
