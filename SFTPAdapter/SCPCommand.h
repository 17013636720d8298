#pragma once

// One shell command on an SCP server, run over an exec channel of its own, and the error a failed command
// becomes. Used by the SCP file service for everything but file contents.

#include "TransferCore/ByteReader.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <libssh2.h>

namespace corvane {

// What a finished command printed and how it ended.
struct SCPCommandOutput {
    Bytes standardOutput;
    Bytes standardError;
    std::int32_t status = 0; // the exit status; -1 when a signal ended the command

    friend bool operator==(const SCPCommandOutput &, const SCPCommandOutput &) = default;
};

// The largest answer a command may give, both streams together (16 MiB).
inline constexpr std::size_t commandOutputLimit = 16'777'216;

// Runs `commandLine` on a signed-in session in blocking mode over `socket` and waits for it to end (its
// answer is read without blocking, then the session is blocking again). The channel is freed in every case,
// so a failed command leaves the session usable. Blocks, for at most 30 s of silence from the server; call
// it on the session's own thread. Throws TransferError: the mapped library error for "open a channel", "run a
// command on the server", "read the server's answer" or "finish a command on the server", or protocolFailure
// "the server's answer was larger than expected".
SCPCommandOutput executeCommand(LIBSSH2_SESSION *session, int socket, std::string_view commandLine);

// Reads both streams of a started command's `channel` into `output` until the command's end of file, each
// stream without blocking (the session must be non-blocking), calling `wait` whenever neither had bytes.
// Throws the mapped library error for "read the server's answer", protocolFailure "the server's answer was
// larger than expected", or what `wait` throws.
void readCommandOutput(LIBSSH2_SESSION *session, LIBSSH2_CHANNEL *channel, SCPCommandOutput &output,
                       const std::function<void()> &wait);

// `text` condensed for an error message: on one line, at most 300 characters (RemoteShell::messageText).
std::string serverMessage(std::string_view text);

// The bytes of a command's output as text.
std::string_view outputText(const Bytes &bytes);

// The error for a command that exited with a non-zero status: categorised by its condensed error output,
// code "exit:<status>", message "<operation> <path>: <error output>" (or "the command failed (status <n>)"
// in place of an empty error output).
TransferError commandError(const SCPCommandOutput &output, std::string_view operation, std::string_view path);

} // namespace corvane
