#include "SFTPAdapter/SFTPShellCommand.h"

#include "SFTPAdapter/SFTPBridge.h"
#include "SFTPAdapter/SSHErrors.h"

#include <array>

namespace corvane {
namespace {

constexpr std::size_t readBufferBytes = 32'768;

// Frees the channel when the command ends, whichever way.
class ChannelRelease {
public:
    ChannelRelease(SFTPBridge &bridge, LIBSSH2_CHANNEL *channel) : bridge_(bridge), channel_(channel) {}
    ~ChannelRelease()
    {
        try {
            bridge_.retrying([this] { return libssh2_channel_free(channel_); });
        } catch (...) {
            // The connection is lost: its tear-down frees the channel with the session.
        }
    }
    ChannelRelease(const ChannelRelease &) = delete;
    ChannelRelease &operator=(const ChannelRelease &) = delete;

private:
    SFTPBridge &bridge_;
    LIBSSH2_CHANNEL *channel_;
};

} // namespace

SCPCommandOutput runShellCommand(SFTPBridge &bridge, const std::string &commandLine)
{
    LIBSSH2_SESSION *session = bridge.session();
    LIBSSH2_CHANNEL *channel = bridge.retryingHandle([&] { return libssh2_channel_open_session(session); });
    if (channel == nullptr)
        throw sessionError(session, "open a channel");
    const ChannelRelease release(bridge, channel);
    if (bridge.retrying([&] { return libssh2_channel_exec(channel, commandLine.c_str()); }) != 0)
        throw sessionError(session, "run a command on the server");

    SCPCommandOutput output;
    std::array<char, readBufferBytes> buffer{};
    for (;;) {
        bool answered = false;
        for (Bytes *stream : {&output.standardOutput, &output.standardError}) {
            const int streamId = stream == &output.standardOutput ? 0 : SSH_EXTENDED_DATA_STDERR;
            const auto read = libssh2_channel_read_ex(channel, streamId, buffer.data(), buffer.size());
            if (read < 0 && read != LIBSSH2_ERROR_EAGAIN)
                throw sessionError(session, "read the server's answer");
            if (read <= 0)
                continue;
            answered = true;
            stream->insert(stream->end(), buffer.data(), buffer.data() + read);
            if (output.standardOutput.size() + output.standardError.size() > commandOutputLimit)
                throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                                    "the server's answer was larger than expected");
        }
        if (answered)
            continue;
        if (libssh2_channel_eof(channel) == 1)
            break;
        bridge.waitForSocket();
    }
    bridge.retrying([&] { return libssh2_channel_close(channel); });
    bridge.retrying([&] { return libssh2_channel_wait_closed(channel); });
    output.status = libssh2_channel_get_exit_status(channel);
    return output;
}

} // namespace corvane
