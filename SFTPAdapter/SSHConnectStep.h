#pragma once

// The blocking steps of an SSH connect (the handshake, the sign-in, the start of SFTP) as a connect sees
// them: each is held to the library's time-out, and each ends at once when the connect is stopped.
//
// A libssh2 call blocked on a socket cannot be interrupted, but it returns as soon as its socket is shut
// down. So while a step runs, a stop requested on the connect's token shuts the socket down (shutdown(2),
// never close: the descriptor stays the owner's until the step is over and cannot be reused meanwhile).
// ShutdownOnStop is that guard; it must be made after the socket's owner and go before it, which a local in
// the owner's scope does by itself. Unregistering waits for a shutdown already running on another thread,
// so no shutdown ever reaches a descriptor after the guard is gone.

#include "TransferCore/TransferError.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include <libssh2.h>

namespace corvane {

class ShutdownOnStop {
public:
    // Shuts `socket` down at once when a stop was already requested.
    ShutdownOnStop(const std::stop_token &stop, int socket);

    ShutdownOnStop(const ShutdownOnStop &) = delete;
    ShutdownOnStop &operator=(const ShutdownOnStop &) = delete;

private:
    struct Shutdown {
        int socket;
        void operator()() const noexcept;
    };
    std::stop_callback<Shutdown> callback_;
};

// What a connect step names when it fails, for its error.
struct ConnectStep {
    const std::stop_token &stop;
    LIBSSH2_SESSION *session;
    const std::string &host;
    std::chrono::milliseconds limit; // the library's time-out the step ran under
};

// The error a connect step ends with once `error` (from sessionError, or a sign-in's error) came out of it:
// cancelled once the connect's stop was requested, whatever the library said (its socket was shut); the
// server did not answer within `limit` (timedOut, with the library's code) when the library timed out, the
// library's own text then going to the log; `error` unchanged otherwise.
TransferError connectStepError(const ConnectStep &step, const TransferError &error);

// Runs `call` (a blocking libssh2 call over `socket`) with ShutdownOnStop, and raises what it throws as
// connectStepError.
template <typename Call> auto runConnectStep(const ConnectStep &step, int socket, Call call)
{
    const ShutdownOnStop shutdown(step.stop, socket);
    try {
        return call();
    } catch (const TransferError &error) {
        throw connectStepError(step, error);
    }
}

} // namespace corvane
