#include "SFTPAdapter/SFTPWriter.h"

#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/IgnoredFailure.h"

#include <utility>

namespace corvane {
namespace {

constexpr const char *fileBeingWritten = "the file being written";

} // namespace

SFTPWriter::SFTPWriter(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle, std::string path,
                       std::optional<LIBSSH2_SFTP_ATTRIBUTES> opened)
    : open_(std::move(owner), std::move(handle)), path_(std::move(path)), opened_(opened)
{}

std::optional<std::uint16_t> SFTPWriter::permissionsWhenOpened() const
{
    if (!opened_)
        return std::nullopt;
    return makeSFTPEntry(lastPathComponent(path_), *opened_).permissions;
}

bool SFTPWriter::setModificationTimeAtFinish(Date date)
{
    if (!opened_)
        return false;
    dateToSet_ = LIBSSH2_SFTP_ATTRIBUTES{};
    dateToSet_->flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
    dateToSet_->mtime = sftpSeconds(date);
    dateToSet_->atime =
        (opened_->flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0 ? opened_->atime : dateToSet_->mtime;
    return true;
}

void SFTPWriter::requireWritable() const
{
    if (open_.file().failure)
        throw *open_.file().failure;
    open_.requireOpen();
}

void SFTPWriter::write(std::span<const std::uint8_t> bytes, std::stop_token stop)
{
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, OnFile{&file, OwnPendingBytes::kept}, stop,
                           [&](SFTPBridge &bridge) {
                               requireWritable();
                               file.unacknowledged.append(bytes);
                               bridge.drain(file, SFTPBridge::pipelineWindow);
                           });
}

void SFTPWriter::sync(std::stop_token stop)
{
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, OnFile{&file}, stop, [&](SFTPBridge &bridge) {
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
    SFTPBridge::FileEnding ending;
    ending.attributesToSet = dateToSet_;
    ending.pathToLook = path_;
    open_.bridge().perform(Cancellable::yes, OnFile{&file}, stop, [&](SFTPBridge &bridge) {
        requireWritable();
        bridge.finishFile(file, fileBeingWritten, ending);
    });
    if (dateToSet_ && !ending.attributesSet)
        logIgnoredFailure("SFTPSession", "a finished file's date could not be set", path_);
    if (ending.found)
        entryAfterFinish_ = makeSFTPEntry(lastPathComponent(path_), *ending.found);
}

} // namespace corvane
