#include "SFTPAdapter/SFTPReader.h"

#include "SFTPAdapter/SSHErrors.h"

#include <utility>

namespace corvane {

SFTPReader::SFTPReader(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle)
    : open_(std::move(owner), std::move(handle))
{}

Bytes SFTPReader::read(std::size_t maxLength, std::stop_token stop)
{
    return open_.bridge().perform(Cancellable::yes, nullptr, stop, [&](SFTPBridge &bridge) {
        open_.requireOpen();
        Bytes buffer(maxLength);
        const ssize_t answer = bridge.retrying([&] {
            return libssh2_sftp_read(open_.file().pointer, reinterpret_cast<char *>(buffer.data()),
                                     buffer.size());
        });
        if (answer < 0)
            throw sftpError(bridge.sftp(), bridge.session(), "read", "");
        // Whatever else has already arrived goes along, so that a read carries as much as the caller allows
        // without waiting again: each read is one hand-over between the caller and the queue.
        std::size_t filled = static_cast<std::size_t>(answer);
        while (filled > 0 && filled < buffer.size()) {
            const ssize_t more =
                libssh2_sftp_read(open_.file().pointer, reinterpret_cast<char *>(buffer.data() + filled),
                                  buffer.size() - filled);
            if (more <= 0)
                break;
            filled += static_cast<std::size_t>(more);
        }
        buffer.resize(filled);
        return buffer;
    });
}

} // namespace corvane
