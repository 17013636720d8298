#include "SFTPAdapter/SFTPReader.h"

#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SSHErrors.h"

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
    Bytes chunk = readOnce(maxLength, stop);
    delivered_ += chunk.size();
    if (!chunk.empty() && nextAsk_ > maxLength && delivered_ >= readAheadAfter)
        ahead_ = std::make_unique<ReadAhead>(
            readAheadLimit, [this, maxLength](std::stop_token ahead) { return readOnce(maxLength, ahead); });
    return chunk;
}

Bytes SFTPReader::readOnce(std::size_t maxLength, const std::stop_token &stop)
{
    return open_.bridge().perform(Cancellable::yes, OnFile{&open_.file()}, stop, [&](SFTPBridge &bridge) {
        open_.requireOpen();
        Bytes buffer(std::min(maxLength, nextAsk_));
        nextAsk_ = std::min(nextAsk_, std::numeric_limits<std::size_t>::max() / 2) * 2;
        const ssize_t answer = bridge.retrying([&] {
            return libssh2_sftp_read(open_.file().pointer, reinterpret_cast<char *>(buffer.data()),
                                     buffer.size());
        });
        if (answer < 0)
            throw sftpError(bridge.sftp(), bridge.session(), "read", "");
        // One libssh2 read per call: when a further read would block, libssh2 keeps its half-done state
        // for the whole SFTP session, and the next read of another file would pick it up.
        buffer.resize(static_cast<std::size_t>(answer));
        return buffer;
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
