/*
 * Moves written bytes to a remote file in stages: the first few are held here, later ones join the
 * file's pending bytes on the caller's thread, and a long file's go through a WriteBehind thread.
 * Each stage hands over to the next for good, which keeps the bytes in order. sync and finish
 * settle the thread first and then work on the file themselves, checking requireWritable inside
 * the bridge operation before they touch it.
 */
#include "SFTPAdapter/SFTPWriter.h"

#include "SFTPAdapter/ConnectionStateErrors.h"
#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/IgnoredFailure.h"

#include <utility>

namespace corvane {
namespace {

constexpr const char *fileBeingWritten = "the file being written";
// At most this many written bytes are held before they are passed on (see SFTPWriter.h).
constexpr std::size_t heldLimit = 64 * 1024;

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
    // The protocol sends both times under one flag, so an access time has to go along with the
    // date.
    dateToSet_->atime =
        (opened_->flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0 ? opened_->atime : dateToSet_->mtime;
    return true;
}

bool SFTPWriter::lookAtTargetAtFinish(const std::string &path)
{
    target_ = path;
    return true;
}

void SFTPWriter::requireWritable() const
{
    // The stored failure is thrown ahead of the open check, so the caller learns why bytes were
    // lost and not merely that the file is closed.
    if (open_.file().failure)
        throw *open_.file().failure;
    open_.requireOpen();
}

void SFTPWriter::passHeldOn()
{
    // Held bytes are the oldest, so they must join the pending ones before any new bytes do. With
    // nothing held this appends nothing, so sync and finish can call it each time.
    open_.file().unacknowledged.append(held_.view());
    held_.clear();
    passedOn_ = true;
}

void SFTPWriter::write(std::span<const std::uint8_t> bytes, std::stop_token stop)
{
    if (open_.closeRequested())
        throw connectionClosedError();
    // Once the thread exists every write goes through it; appending directly here could overtake
    // chunks still waiting.
    if (behind_) {
        throughBehind([&] { behind_->give(bytes, stop); });
        return;
    }
    // Writes of 40 KiB and 24 KiB are both held, as 64 KiB is within the limit; one more byte
    // sends everything on. From then on even a single byte goes straight to the pending ones.
    if (!passedOn_ && held_.size() + bytes.size() <= heldLimit) {
        held_.append(bytes);
        return;
    }
    SFTPFile &file = open_.file();
    open_.bridge().perform(Cancellable::yes, OnFile{&file, OwnPendingBytes::kept}, stop,
                           [&](SFTPBridge &bridge) {
                               requireWritable();
                               passHeldOn();
                               file.unacknowledged.append(bytes);
                               // Waits only until the pending bytes fit the window, whereas sync
                               // drains to 0.
                               bridge.drain(file, SFTPBridge::pipelineWindow);
                           });
    // Reached only when the operation did not throw, so a failed write never starts the thread.
    // The captured file is the object open_ refers to, not a local, so the thread can use it after
    // write returns.
    passedOnBytes_ += bytes.size();
    if (passedOnBytes_ >= writeBehindAfter)
        behind_ = std::make_unique<WriteBehind>(
            writeBehindLimit, [this, &file](const Bytes &chunk, std::stop_token ahead) {
                open_.bridge().perform(Cancellable::yes, OnFile{&file, OwnPendingBytes::kept}, ahead,
                                       [&](SFTPBridge &bridge) {
                                           requireWritable();
                                           file.unacknowledged.append(chunk);
                                           bridge.drain(file, SFTPBridge::pipelineWindow);
                                       });
            });
}

void SFTPWriter::throughBehind(const std::function<void()> &call)
{
    try {
        call();
    } catch (...) {
        // A send that failed behind is reported once; later calls meet the file's or the connection's
        // state as they would without the thread.
        if (behind_->failed())
            behind_.reset();
        throw;
    }
}

void SFTPWriter::sync(std::stop_token stop)
{
    if (behind_)
        throughBehind([&] { behind_->settle(stop); });
    SFTPFile &file = open_.file();
    open_.bridge().perform(
        Cancellable::yes, OnFile{&file, OwnPendingBytes::kept}, stop, [&](SFTPBridge &bridge) {
            requireWritable();
            passHeldOn();
            bridge.drain(file, 0);
            // A server without the flush extension counts as success, since the drain above
            // already saw every byte acknowledged; another status throws.
            if (bridge.retrying([&] { return libssh2_sftp_fsync(file.pointer); }) != 0 &&
                currentSftpStatus(bridge.sftp(), bridge.session()) != LIBSSH2_FX_OP_UNSUPPORTED)
                throw sftpError(bridge.sftp(), bridge.session(), "flush", fileBeingWritten);
        });
}

void SFTPWriter::close() noexcept
{
    // The thread goes first, so nothing else appends to the file while the held bytes are sent and
    // the handle is closed.
    behind_.reset();
    open_.close(held_);
}

void SFTPWriter::finish(std::stop_token stop)
{
    if (behind_) {
        throughBehind([&] { behind_->settle(stop); });
        behind_.reset();
    }
    SFTPFile &file = open_.file();
    SFTPBridge::FileEnding ending;
    ending.attributesToSet = dateToSet_;
    ending.pathToLook = path_;
    ending.targetToLook = target_;
    open_.bridge().perform(Cancellable::yes, OnFile{&file, OwnPendingBytes::kept}, stop,
                           [&](SFTPBridge &bridge) {
                               requireWritable();
                               passHeldOn();
                               try {
                                   bridge.finishFile(file, fileBeingWritten, ending);
                               } catch (...) {
                                   // Noted on both ways out, because finishFile can close the
                                   // handle and still throw.
                                   open_.noteIfClosed();
                                   throw;
                               }
                               open_.noteIfClosed();
                           });
    // A date that could not be set is only logged: the content is complete, so finish still
    // succeeds.
    if (dateToSet_ && !ending.attributesSet)
        logIgnoredFailure("SFTPSession", "a finished file's date could not be set", path_);
    if (ending.found)
        entryAfterFinish_ = makeSFTPEntry(lastPathComponent(path_), *ending.found);
    // A failed look at the target is kept as a value and not thrown; without an answer
    // targetAtFinish_ stays empty.
    if (const auto *found =
            ending.targetFound ? std::get_if<LIBSSH2_SFTP_ATTRIBUTES>(&*ending.targetFound) : nullptr)
        targetAtFinish_ = makeSFTPEntry(lastPathComponent(*target_), *found);
    else if (ending.targetFound)
        targetAtFinish_ = std::get<TransferError>(*ending.targetFound);
}

} // namespace corvane
