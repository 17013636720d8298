/*
 * Runs one shell command over an exec channel of a libssh2 session and collects what it printed
 * and how it ended. executeCommand opens the channel, starts the command, lets readCommandOutput
 * gather both streams, closes the channel and only then reads the exit status. The session is
 * non-blocking just while the output is read; the steps before and after rely on blocking calls. A
 * non-zero status is returned rather than thrown, and commandError can turn such an output into an
 * error.
 */
#include "SFTPAdapter/SCPCommand.h"

#include "SFTPAdapter/SSHChannels.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SocketWait.h"
#include "TransferCore/Sessions/RemoteShell.h"
#include "TransferCore/UnicodeText.h"

#include <array>
#include <memory>

#include <poll.h>

namespace corvane {
namespace {

constexpr char execRequest[] = "exec";
constexpr std::size_t readBufferBytes = 32'768;
constexpr std::size_t messageLimit = 300;
// As long as the library's own time-out of a blocking call.
constexpr std::chrono::milliseconds silenceLimit{30'000};

struct ChannelFree {
    void operator()(LIBSSH2_CHANNEL *channel) const { libssh2_channel_free(channel); }
};
using OwnedChannel = std::unique_ptr<LIBSSH2_CHANNEL, ChannelFree>;

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    for (const std::string_view part : parts) {
        if (text.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

// Puts a blocking session in non-blocking mode for as long as it lives.
class NonBlockingScope {
public:
    explicit NonBlockingScope(LIBSSH2_SESSION *session) : session_(session)
    {
        libssh2_session_set_blocking(session, 0);
    }
    ~NonBlockingScope() { libssh2_session_set_blocking(session_, 1); }
    NonBlockingScope(const NonBlockingScope &) = delete;
    NonBlockingScope &operator=(const NonBlockingScope &) = delete;

private:
    LIBSSH2_SESSION *session_;
};

// Input is waited for in both cases, output only when the library is held up sending. An idle
// socket is nearly always writable, so asking for output each time would make the wait return at
// once and the read loop spin.
short pollEventsFor(LIBSSH2_SESSION *session)
{
    return (libssh2_session_block_directions(session) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0
               ? POLLIN | POLLOUT
               : POLLIN;
}

} // namespace

SCPCommandOutput executeCommand(LIBSSH2_SESSION *session, int socket, std::string_view commandLine)
{
    OwnedChannel channel(openSessionChannel(session));
    if (!channel)
        throw sessionError(session, "open a channel");
    // sizeof counts the closing zero as well, so 1 is taken off and "exec" goes out as 4 bytes.
    if (libssh2_channel_process_startup(channel.get(), execRequest, sizeof(execRequest) - 1,
                                        commandLine.data(),
                                        static_cast<unsigned int>(commandLine.size())) != 0)
        throw sessionError(session, "run a command on the server");

    SCPCommandOutput output;
    {
        // This scope ends before the channel is freed, also when a read throws, so
        // libssh2_channel_free runs on a blocking session instead of returning EAGAIN with the
        // channel still there.
        NonBlockingScope nonBlocking(session);
        readCommandOutput(session, channel.get(), output, [&] {
            // The limit holds for each wait, not for the command as a whole: one that keeps
            // sending may run for longer than 30 s.
            if (waitForSocketEvents(socket, pollEventsFor(session), silenceLimit, nullptr) !=
                SocketWaitResult::ready) {
                // The wait happens outside the library, which therefore knows of no error; the
                // time-out is recorded on the session first so that the error is made from it.
                libssh2_session_set_last_error(session, LIBSSH2_ERROR_TIMEOUT, "Timed out waiting on socket");
                throw sessionError(session, "read the server's answer");
            }
        });
    }

    // The exit status comes in a message of its own. Read before the server has closed the
    // channel, it could still be libssh2's initial 0, which would look like success.
    if (libssh2_channel_close(channel.get()) != 0 || libssh2_channel_wait_closed(channel.get()) != 0)
        throw sessionError(session, "finish a command on the server");
    char *signal = nullptr;
    std::size_t signalLength = 0;
    // A command ended by a signal has no exit status, so the name's presence alone decides. The
    // library allocates the name, and libssh2_free gives it back to the session's allocator.
    libssh2_channel_get_exit_signal(channel.get(), &signal, &signalLength, nullptr, nullptr, nullptr,
                                    nullptr);
    if (signal != nullptr) {
        libssh2_free(session, signal);
        output.status = -1;
    } else {
        output.status = libssh2_channel_get_exit_status(channel.get());
    }
    return output;
}

void readCommandOutput(LIBSSH2_SESSION *session, LIBSSH2_CHANNEL *channel, SCPCommandOutput &output,
                       const std::function<void()> &wait)
{
    // Both streams are read without blocking, with one wait on the socket between rounds: a blocking read
    // waits for its own stream alone, and while the other one fills the channel's window the server stops
    // sending, so any answer longer than the window on one stream would never end.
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
            // Checked after each read, so the two streams together pass the limit by at most one
            // buffer of 32,768 bytes before this throws.
            if (output.standardOutput.size() + output.standardError.size() > commandOutputLimit)
                throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                                    "the server's answer was larger than expected");
        }
        // As long as either stream gives bytes, both are tried again; the end of file and the wait
        // are considered only after a round in which neither had any.
        if (answered)
            continue;
        // libssh2 reports the end of file only when no data of the channel is left in its queue,
        // so no output is lost by returning here.
        if (libssh2_channel_eof(channel) == 1)
            return;
        wait();
    }
}

std::string serverMessage(std::string_view text)
{
    return RemoteShell::messageText(text, messageLimit);
}

std::string_view outputText(const Bytes &bytes)
{
    // The view points into `bytes` and is valid only while they live unchanged.
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

TransferError commandError(const SCPCommandOutput &output, std::string_view operation, std::string_view path)
{
    const std::string text = serverMessage(outputText(output.standardError));
    const std::string lowered = lowercased(text);
    TransferErrorCategory category = TransferErrorCategory::protocolFailure;
    // The wording is used to tell the causes apart, and the first match wins: "No such file or
    // directory" with status 1 becomes notFound with code "exit:1". A text that matches nothing,
    // such as one in another language, stays protocolFailure.
    if (containsAny(lowered, {"no such file", "not found"}))
        category = TransferErrorCategory::notFound;
    else if (containsAny(lowered, {"permission denied", "operation not permitted"}))
        category = TransferErrorCategory::permissionDenied;
    else if (containsAny(lowered, {"no space", "quota"}))
        category = TransferErrorCategory::quotaOrSpace;
    const std::string status = std::to_string(output.status);
    return TransferError(category, "exit:" + status,
                         std::string(operation) + " " + std::string(path) + ": " +
                             (text.empty() ? "the command failed (status " + status + ")" : text));
}

} // namespace corvane
