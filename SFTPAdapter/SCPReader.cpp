/*
 * Downloads one file over an SCP channel, making its libssh2 calls inside jobs given to the owning
 * session. open starts the transfer and learns the size; read then returns chunks made by
 * readNext, at first one job at a time and later from reads queued in ahead_. The caller and the
 * jobs share remaining_ and statusRead_ under lock_. After the last byte the server's status byte
 * is read once, and it decides whether the file counts as whole.
 */
#include "SFTPAdapter/SCPReader.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/SCPCommand.h"
#include "SFTPAdapter/SCPSession.h"
#include "SFTPAdapter/SSHErrors.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr std::size_t statusMessageLimit = 1024;

TransferError networkError(const char *message)
{
    return TransferError(TransferErrorCategory::network, std::nullopt, message);
}

// Reads the status byte that follows a download's last byte, and the message of a refusal. Runs on the
// session's queue.
void readTransferStatus(LIBSSH2_CHANNEL *channel)
{
    char status = 0;
    if (libssh2_channel_read_ex(channel, 0, &status, 1) != 1)
        throw networkError("the server did not confirm that it sent the whole file");
    std::string message;
    // Only these two answers are followed by a reason, which ends at a newline. One without a
    // newline is cut at 1,024 bytes rather than read without end.
    if (status == 1 || status == 2) {
        char byte = 0;
        while (message.size() < statusMessageLimit && libssh2_channel_read_ex(channel, 0, &byte, 1) == 1 &&
               byte != '\n')
            message += byte;
    }
    if (auto error = downloadStatusError(static_cast<std::uint8_t>(status), serverMessage(message)))
        throw *error;
}

} // namespace

std::optional<TransferError> downloadStatusError(std::uint8_t status, std::string_view message)
{
    // In SCP, 0 means success, 1 a warning and 2 a fatal error. A warning fails the download too,
    // since the content may then be incomplete.
    if (status == 0)
        return std::nullopt;
    if (status != 1 && status != 2)
        return TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                             "the server ended the file with an answer SCP does not have");
    return TransferError(TransferErrorCategory::protocolFailure, "scp:" + std::to_string(status),
                         "the server could not send the whole file: " +
                             (message.empty() ? std::string("no reason given") : std::string(message)));
}

std::unique_ptr<SCPReader> SCPReader::open(std::shared_ptr<SCPSession> owner, const std::string &path,
                                           std::int64_t offset)
{
    if (offset != 0)
        throw TransferError::unsupported("SCP cannot start reading part-way into a file");
    struct Opened {
        std::shared_ptr<SCPChannel> channel;
        std::int64_t size;
    };
    const Opened opened = owner->perform([&path](SCPSession &session) {
        LIBSSH2_SESSION *library = session.openSession();
        libssh2_struct_stat info{};
        LIBSSH2_CHANNEL *channel = libssh2_scp_recv2(library, path.c_str(), &info);
        if (channel == nullptr)
            throw sessionError(library, "fetch " + path + " over SCP");
        return Opened{session.registerChannel(channel), static_cast<std::int64_t>(info.st_size)};
    });
    // The reader is made before the size is checked, so that its close can let go of the channel
    // when the size is refused.
    std::unique_ptr<SCPReader> reader(new SCPReader(std::move(owner), opened.channel, opened.size));
    if (opened.size < 0) {
        reader->close();
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                            "the server announced a negative size for " + path);
    }
    return reader;
}

Bytes SCPReader::readNext(SCPSession &session, std::size_t maxLength)
{
    std::int64_t remaining = 0;
    {
        std::lock_guard guard(lock_);
        // Both conditions are needed: an empty file has nothing remaining from the start, yet its
        // status byte still has to be read by the first call.
        if (remaining_ == 0 && statusRead_)
            return {};
        // Copied so that the lock is not held during the library's reads, which can block; read
        // takes the same lock on the caller's thread.
        remaining = remaining_;
    }
    session.requireOpen(*channel_);
    if (remaining == 0) {
        readStatusOnce(channel_->pointer);
        return {};
    }
    // Never more than what remains, because the byte after the content is the status: with 100
    // bytes left and a maxLength of 4,096, only 100 are asked for.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(maxLength)));
    // The library gives what has come, often one packet's worth: read until the chunk is full.
    char *into = reinterpret_cast<char *>(scratch_.atLeast(wanted));
    std::size_t filled = 0;
    while (filled < wanted) {
        const auto read = libssh2_channel_read_ex(channel_->pointer, 0, into + filled, wanted - filled);
        if (read < 0)
            throw networkError("the connection dropped while the file was being read");
        if (read == 0)
            throw networkError("the server stopped sending before the whole file arrived");
        filled += static_cast<std::size_t>(read);
    }
    const bool last = static_cast<std::int64_t>(filled) == remaining;
    {
        std::lock_guard guard(lock_);
        remaining_ -= static_cast<std::int64_t>(filled);
    }
    // The status is read in the same job as the last bytes, so a refusal throws in their place and
    // the caller does not take the file for whole.
    if (last)
        readStatusOnce(channel_->pointer);
    return scratch_.copy(filled);
}

void SCPReader::readStatusOnce(LIBSSH2_CHANNEL *channel)
{
    {
        // Read once whatever it says: a read queued behind finds the file ended.
        std::lock_guard guard(lock_);
        statusRead_ = true;
    }
    readTransferStatus(channel);
}

void SCPReader::queueReads(std::size_t maxLength)
{
    // The jobs hold a bare pointer to this reader, so it must outlive them; close waits for each
    // one. A read queued beyond the end of the file gives an empty chunk once the status has been
    // read.
    while (ahead_.size() < readsAhead)
        ahead_.push_back(owner_->performLater(
            [this, maxLength](SCPSession &session) { return readNext(session, maxLength); }));
}

Bytes SCPReader::read(std::size_t maxLength, std::stop_token)
{
    if (maxLength == 0)
        return {};
    Bytes bytes = ahead_.empty()
                      ? owner_->perform([&](SCPSession &session) { return readNext(session, maxLength); })
                      : [this] {
                            // Taken out of the line before get, so that a read that throws leaves
                            // no used future behind for close to call get on again.
                            std::future<Bytes> next = std::move(ahead_.front());
                            ahead_.pop_front();
                            return next.get();
                        }();
    delivered_ += static_cast<std::int64_t>(bytes.size());
    bool more = false;
    {
        std::lock_guard guard(lock_);
        // remaining_ counts what has not been read from the channel, not what the caller has yet
        // to receive. When it reaches 0 no more reads are queued, but those already in ahead_ may
        // still hold the end of the file and are handed out by later calls.
        more = remaining_ > 0;
    }
    if (!bytes.empty() && more && delivered_ >= readAheadAfter)
        queueReads(maxLength);
    return bytes;
}

void SCPReader::close() noexcept
{
    // Each queued read is waited for before the channel is closed, since those jobs still use the
    // channel and this reader's fields.
    for (std::future<Bytes> &queued : ahead_) {
        try {
            queued.get();
        } catch (...) {
            // The caller stopped reading before this read; what it met shows again at the channel's close.
            logCurrentFailure("SCPSession", "a read ahead that nobody took failed");
        }
    }
    ahead_.clear();
    try {
        owner_->perform(
            [this](SCPSession &session) { session.closeChannel(*channel_, ChannelEnd::closeAndFree); });
    } catch (...) {
        // Nobody to report to; the session's shutdown lets go of the channel at the latest.
        logCurrentFailure("SCPSession", "closing a reader's channel failed");
    }
}

} // namespace corvane
