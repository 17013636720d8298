/*
 * Runs one command on a channel of its own beside the bridge's SFTP channel and returns the output
 * with the exit status. The library calls go through the bridge's retrying helpers, so each waits
 * for the server under the bridge's rules. ChannelRelease takes the channel as soon as it is known
 * to be open, so a failed exec or read still frees it.
 */
#include "SFTPAdapter/SFTPShellCommand.h"

#include "SFTPAdapter/SFTPBridge.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/IgnoredFailure.h"

namespace corvane {
namespace {

// Frees the channel when the command ends, whichever way.
class ChannelRelease {
public:
    ChannelRelease(SFTPBridge &bridge, LIBSSH2_CHANNEL *channel) : bridge_(bridge), channel_(channel) {}
    ~ChannelRelease()
    {
        // Nothing may leave a destructor: a throw here, perhaps while a command's own error is
        // unwinding, would end the program.
        try {
            bridge_.retrying([this] { return libssh2_channel_free(channel_); });
        } catch (...) {
            // The connection is lost: its tear-down frees the channel with the session.
            logCurrentFailure("SFTPSession", "a command's channel could not be freed");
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
    bridge.keepTurn(); // the channel's open, and its close, are the session's
    LIBSSH2_SESSION *session = bridge.session();
    LIBSSH2_CHANNEL *channel = bridge.retryingHandle([&] { return libssh2_channel_open_session(session); });
    if (channel == nullptr)
        throw sessionError(session, "open a channel");
    const ChannelRelease release(bridge, channel);
    if (bridge.retrying([&] { return libssh2_channel_exec(channel, commandLine.c_str()); }) != 0)
        throw sessionError(session, "run a command on the server");

    SCPCommandOutput output;
    readCommandOutput(session, channel, output, [&] { bridge.waitForSocket(); });
    bridge.retrying([&] { return libssh2_channel_close(channel); });
    bridge.retrying([&] { return libssh2_channel_wait_closed(channel); });
    // Read after the wait for the close, because the status arrives as a message of its own and
    // the library reports 0 while none has come.
    output.status = libssh2_channel_get_exit_status(channel);
    return output;
}

} // namespace corvane
