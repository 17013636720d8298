/*
 * Uploads one file of known size by copying the caller's chunks and sending them from the
 * session's queue while the caller goes on. Each queued chunk leaves a future in a list, and the
 * caller's thread settles these in order, regaining the buffers and keeping the first failure for
 * the next write or finish to throw. The order of calls is the mode, if any, then writes that add
 * up to exactly the announced size, then finish and close.
 */
#include "SFTPAdapter/SCPWriter.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/SCPCommand.h"
#include "SFTPAdapter/SCPSession.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/CopiedFileMode.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

// The most that is kept of each stream's answer, which is read once per stream.
constexpr std::size_t answerBufferBytes = 1024;

// Ends an upload: SCP's end-of-file mark, the end of our stream, then the server's answer and exit status.
// Runs on the session's queue.
void finishSending(LIBSSH2_SESSION *session, LIBSSH2_CHANNEL *channel)
{
    // SCP ends a file's contents with a zero byte, which has to go out before our side of the
    // stream is closed.
    const char endOfFile = 0;
    if (libssh2_channel_write_ex(channel, 0, &endOfFile, 1) != 1 || libssh2_channel_send_eof(channel) != 0)
        throw sessionError(session, "finish sending the file over SCP");
    if (libssh2_channel_wait_eof(channel) != 0)
        throw sessionError(session, "wait for the server to take the file over SCP");
    Bytes answer;
    std::array<char, answerBufferBytes> buffer{};
    // Standard output is read first, so SCP's status byte, when there is one, is at the front of
    // the answer, where uploadAnswerError looks for it. A stream that yields nothing is skipped.
    for (const int stream : {0, SSH_EXTENDED_DATA_STDERR}) {
        const auto read = libssh2_channel_read_ex(channel, stream, buffer.data(), buffer.size());
        if (read > 0)
            answer.insert(answer.end(), buffer.data(), buffer.data() + read);
    }
    // Until the channel has closed, the exit status may not have arrived, and libssh2 would then
    // give 0, which looks like success.
    if (libssh2_channel_wait_closed(channel) != 0)
        throw sessionError(session, "wait for the server to close the SCP transfer");
    if (auto error = uploadAnswerError(libssh2_channel_get_exit_status(channel), answer))
        throw *error;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [text](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

} // namespace

std::optional<TransferError> uploadAnswerError(int exitStatus, const Bytes &answer)
{
    // Either sign is enough: an answer starting with byte 1 or 2 is a refusal even when the exit
    // status is 0.
    const bool refused = !answer.empty() && (answer.front() == 1 || answer.front() == 2);
    if (exitStatus == 0 && !refused)
        return std::nullopt;
    // For byte 1 followed by "scp: disk quota exceeded" the text starts at index 1. If every byte
    // is a control byte the index equals the size, and substr gives an empty text.
    const auto text =
        std::find_if(answer.begin(), answer.end(), [](std::uint8_t byte) { return byte > 0x1F; });
    const std::string message =
        serverMessage(outputText(answer).substr(static_cast<std::size_t>(text - answer.begin())));
    const std::string lowered = lowercased(message);
    TransferErrorCategory category = TransferErrorCategory::protocolFailure;
    // Matching uses the lowercased copy while the error keeps the message's own case. Lack of
    // space is tested first and wins if both phrases occur.
    if (containsAny(lowered, {"no space", "quota"}))
        category = TransferErrorCategory::quotaOrSpace;
    else if (containsAny(lowered, {"permission denied"}))
        category = TransferErrorCategory::permissionDenied;
    const std::string status = std::to_string(exitStatus);
    return TransferError(category, "exit:" + status,
                         "the server did not store the file: " +
                             (message.empty() ? "scp ended with status " + status : message));
}

std::unique_ptr<SCPWriter> SCPWriter::open(std::shared_ptr<SCPSession> owner, std::string path,
                                           std::int64_t offset, std::optional<std::int64_t> size)
{
    if (offset != 0)
        throw TransferError::unsupported("SCP cannot continue a file that was started");
    // A size of 0 is accepted; the channel for such an empty file may first be opened by finish.
    if (!size || *size < 0)
        throw TransferError::unsupported("SCP cannot send a file whose size is not known");
    return std::unique_ptr<SCPWriter>(new SCPWriter(std::move(owner), std::move(path), *size));
}

void SCPWriter::limitFinishedMode(std::uint16_t mode)
{
    // Takes effect only until the channel opens, because mode_ is read at that moment. Each call
    // starts again from 0644, so the last one counts.
    mode_ = copiedFileMode(0644, mode);
}

SCPChannel &SCPWriter::openChannel()
{
    // If opening throws, channel_ stays empty and the next call tries again.
    if (!channel_)
        channel_ = owner_->perform([this](SCPSession &session) {
            LIBSSH2_SESSION *library = session.openSession();
            LIBSSH2_CHANNEL *opened = libssh2_scp_send64(library, path_.c_str(), mode_, expected_, 0, 0);
            if (opened == nullptr)
                throw sessionError(library, "send " + path_ + " over SCP");
            return session.registerChannel(opened);
        });
    return *channel_;
}

void SCPWriter::write(std::span<const std::uint8_t> bytes, std::stop_token)
{
    if (failure_)
        std::rethrow_exception(failure_);
    const auto count = static_cast<std::int64_t>(bytes.size());
    {
        std::lock_guard guard(lock_);
        // The count is raised before the check and not taken back: with 8 of 10 bytes written, a
        // chunk of 4 makes it 12, and later writes and finish fail too.
        written_ += count;
        if (written_ > expected_)
            throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                                "more data than the size SCP was told");
    }
    // Has to come before the chunk is queued, since the queued body uses channel_ without checking
    // that it is set.
    openChannel();
    // The copy goes into the buffer of a chunk already sent where there is one: a fresh mebibyte every
    // time would be mapped and unmapped by the allocator, its pages cleared by the system each time.
    Bytes chunk;
    if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
    }
    chunk.assign(bytes.begin(), bytes.end());
    // The body owns its copy because the caller's bytes need not outlive this call. It also uses
    // this object, which is why close waits for every queued chunk.
    std::future<Bytes> sent =
        owner_->performLater([this, chunk = std::move(chunk)](SCPSession &session) mutable {
            session.requireOpen(*channel_);
            std::span<const std::uint8_t> rest = chunk;
            // The library may take less than offered: of 100 bytes it may accept 60, and the next
            // round sends the other 40. A result of 0 counts as failure, so the loop cannot spin.
            while (!rest.empty()) {
                const auto sent = libssh2_channel_write_ex(
                    channel_->pointer, 0, reinterpret_cast<const char *>(rest.data()), rest.size());
                if (sent < 1)
                    throw TransferError(TransferErrorCategory::network, std::nullopt,
                                        "the connection dropped while the file was being sent");
                rest = rest.subspan(static_cast<std::size_t>(sent));
            }
            return std::move(chunk);
        });
    sending_.push_back({std::move(sent), bytes.size()});
    sendingBytes_ += bytes.size();
    // With chunks of 1 MiB, the fifth brings the total to 5 MiB, so the oldest is waited for and 4
    // MiB remain. A single chunk above the limit is waited for before the write returns.
    while (sendingBytes_ > writeBehindLimit)
        settleOldest();
    if (failure_)
        std::rethrow_exception(failure_);
}

void SCPWriter::settleOldest()
{
    // Taken off the list and out of the total before get, which may throw, so both stay in step
    // after a failure.
    Sending oldest = std::move(sending_.front());
    sending_.pop_front();
    sendingBytes_ -= oldest.bytes;
    try {
        spare_.push_back(oldest.done.get());
    } catch (...) {
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void SCPWriter::settleAll()
{
    while (!sending_.empty())
        settleOldest();
}

void SCPWriter::finish(std::stop_token)
{
    // A failed chunk shows only when its future is settled, so this comes before the end mark is
    // sent.
    settleAll();
    if (failure_)
        std::rethrow_exception(failure_);
    {
        std::lock_guard guard(lock_);
        // The server reads exactly the announced number of bytes, so after a short file it would
        // take the end mark for content.
        if (written_ != expected_)
            throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                                "the file ended after " + std::to_string(written_) + " of " +
                                    std::to_string(expected_) + " bytes");
    }
    SCPChannel &channel = openChannel();
    owner_->perform([&channel](SCPSession &session) {
        session.requireOpen(channel);
        finishSending(session.openSession(), channel.pointer);
    });
}

void SCPWriter::close() noexcept
{
    // Queued bodies use this object and its channel, so they must end first. Failures are kept,
    // not thrown, and a repeated close finds nothing queued and the channel already marked closed.
    settleAll();
    if (!channel_)
        return;
    try {
        owner_->perform(
            [this](SCPSession &session) { session.closeChannel(*channel_, ChannelEnd::freeOnly); });
    } catch (...) {
        // Nobody to report to; the session's shutdown lets go of the channel at the latest.
        logCurrentFailure("SCPSession", "closing a writer's channel failed");
    }
}

} // namespace corvane
