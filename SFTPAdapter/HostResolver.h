#pragma once

// Turning a host text into socket addresses. The system resolver (getaddrinfo) blocks and can be neither
// cancelled nor bounded in time, so `resolve` runs the lookup on a worker thread of its own and races it
// against a deadline thread and against the caller's stop token: the first of the three settles the result,
// the others are ignored. A lookup that hangs therefore costs one blocked worker, never the caller's time.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// One candidate address for a stream connection, ready for socket() and connect().
struct ResolvedAddress {
    std::int32_t family = 0;
    std::int32_t socketType = 0;
    std::int32_t proto = 0;
    // The socket address with its port filled in; bytes past `length` are zero.
    std::array<std::byte, 128> storage{};
    std::uint32_t length = 0;

    bool operator==(const ResolvedAddress &) const = default;
};

namespace HostResolver {

// Finds the addresses of `host` and `port`; an empty list means none. Runs on a worker thread.
using Lookup = std::function<std::vector<ResolvedAddress>(const std::string &host, std::int64_t port)>;

// The name of the thread that ends a resolution which takes too long.
inline constexpr const char *deadlineThreadLabel = "corvane.resolve-deadline";

// Blocks the calling thread until `lookup` has answered, `timeout` has passed or `stop` is requested,
// whichever comes first, and returns the addresses in the lookup's order. Throws TransferError: network,
// "could not resolve <host>" when the lookup finds nothing; network, "resolving <host> timed out" after
// `timeout`; cancelled when `stop` is requested first. A lookup still running then ends on its own and its
// result is dropped.
std::vector<ResolvedAddress> resolve(const std::string &host, std::int64_t port,
                                     std::chrono::duration<double> timeout, Lookup lookup,
                                     std::stop_token stop = {});

// The system resolver: getaddrinfo with any family, stream sockets, the port as decimal service text.
// Returns the entries in the system's order (entries without an address skipped), or an empty list on any
// resolver error. Blocks; call it from a worker.
std::vector<ResolvedAddress> systemLookup(const std::string &host, std::int64_t port);

} // namespace HostResolver
} // namespace corvane
