#include "SFTPAdapter/SFTPReader.h"

#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace corvane {

SFTPReader::SFTPReader(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle, std::string path)
    : open_(std::move(owner), std::move(handle)), path_(std::move(path))
{}

Bytes SFTPReader::read(std::size_t maxLength, std::stop_token stop)
{
    if (ahead_)
        return ahead_->take(maxLength, stop);
    const std::size_t ask = std::min(maxLength, nextAsk_);
    nextAsk_ = std::min(nextAsk_, std::numeric_limits<std::size_t>::max() / 2) * 2;
    Bytes chunk = scratch_.copy(readOnce(scratch_.atLeast(ask), ask, stop));
    delivered_ += chunk.size();
    // Started once the chunk is out of the scratch buffer, which the thread reads into from then on.
    if (!chunk.empty() && ask == maxLength && delivered_ >= readAheadAfter)
        ahead_ = std::make_unique<ReadAhead>(readAheadLimit, [this, maxLength](std::stop_token ahead) {
            return readFilled(maxLength, ahead);
        });
    return chunk;
}

Bytes SFTPReader::readFilled(std::size_t length, const std::stop_token &stop)
{
    std::uint8_t *into = scratch_.atLeast(length);
    std::size_t filled = 0;
    while (filled < length) {
        throwIfStopRequested(stop); // no read starts once cancelled
        const std::size_t got = readOnce(into + filled, length - filled, stop);
        if (got == 0)
            break;
        filled += got;
    }
    return scratch_.copy(filled);
}

std::size_t SFTPReader::readOnce(std::uint8_t *into, std::size_t length, const std::stop_token &stop)
{
    return open_.bridge().perform(Cancellable::yes, OnFile{&open_.file()}, stop, [&](SFTPBridge &bridge) {
        open_.requireOpen();
        const ssize_t answer = bridge.retrying(
            [&] { return libssh2_sftp_read(open_.file().pointer, reinterpret_cast<char *>(into), length); });
        if (answer < 0)
            throw sftpError(bridge.sftp(), bridge.session(), "read", "");
        // One libssh2 read per call: when a further read would block, libssh2 keeps its half-done state
        // for the whole SFTP session, and the next read of another file would pick it up.
        return static_cast<std::size_t>(answer);
    });
}

void SFTPReader::close() noexcept
{
    ahead_.reset();
    if (!lookAtClose_) {
        open_.close();
        return;
    }
    if (const std::optional<LIBSSH2_SFTP_ATTRIBUTES> found = open_.closeAndLook(path_))
        entryAfterClose_ = makeSFTPEntry(lastPathComponent(path_), *found);
}

bool SFTPReader::lookAtClose()
{
    lookAtClose_ = true;
    return true;
}

} // namespace corvane
