#include "SFTPAdapter/SFTPWriter.h"

#include "SFTPAdapter/SSHErrors.h"

#include <utility>

namespace corvane {
namespace {

constexpr const char *fileBeingWritten = "the file being written";

} // namespace

SFTPWriter::SFTPWriter(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle,
                       std::optional<std::uint16_t> permissionsWhenOpened)
    : open_(std::move(owner), std::move(handle)), permissionsWhenOpened_(permissionsWhenOpened)
{}

void SFTPWriter::requireWritable() const
{
    if (open_.file().failure)
        throw *open_.file().failure;
    open_.requireOpen();
}

void SFTPWriter::write(std::span<const std::uint8_t> bytes, std::stop_token stop)
{
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, &file, stop, [&](SFTPBridge &bridge) {
        requireWritable();
        file.unacknowledged.append(bytes);
        bridge.drain(file, SFTPBridge::pipelineWindow);
    });
}

void SFTPWriter::sync(std::stop_token stop)
{
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, nullptr, stop, [&](SFTPBridge &bridge) {
        requireWritable();
        bridge.drain(file, 0);
        if (bridge.retrying([&] { return libssh2_sftp_fsync(file.pointer); }) != 0 &&
            currentSftpStatus(bridge.sftp(), bridge.session()) != LIBSSH2_FX_OP_UNSUPPORTED)
            throw sftpError(bridge.sftp(), bridge.session(), "flush", fileBeingWritten);
    });
}

void SFTPWriter::finish(std::stop_token stop)
{
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, nullptr, stop, [&](SFTPBridge &bridge) {
        requireWritable();
        bridge.finishFile(file, fileBeingWritten);
    });
}

} // namespace corvane
