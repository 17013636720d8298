#pragma once

#include "SFTPAdapter/HostResolver.h"
#include "SFTPAdapter/UniqueSocket.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// Connects a TCP socket to the first of `addresses` (tried in order) that answers, all within one deadline
// of `deadline` from now: an address whose connect is refused is left at once for the next, one that never
// answers uses up what remains of the deadline. The connected socket is blocking again, has receive and send
// time-outs of `ioTimeout` and Nagle's algorithm off. Blocks. Throws TransferError network
// "could not connect to <host>:<port>" when no address could be connected, with the cause connectionRefused
// when every address refused the connection and timedOut (the deadline's whole seconds) when the deadline
// passed; `host` and `port` serve only that error; TransferError cancelled once `stop` is requested (a
// connect under way is shut down at once).
UniqueSocket dial(const std::vector<ResolvedAddress> &addresses, const std::string &host, std::int64_t port,
                  std::chrono::milliseconds deadline, std::chrono::milliseconds ioTimeout,
                  const std::stop_token &stop = {});

} // namespace corvane
