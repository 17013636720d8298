/*
 * Resolves a host by letting a lookup thread, a deadline thread and the caller's stop token
 * compete to settle one shared gate, on which the caller blocks. The winning result is either a
 * list of addresses or an error, and resolve() turns the error into an exception on the caller's
 * thread. systemLookup() is a lookup built on getaddrinfo.
 */
#include "SFTPAdapter/HostResolver.h"

#include "SFTPAdapter/DetachedThread.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include <netdb.h>
#include <sys/socket.h>

namespace corvane::HostResolver {
namespace {

// The deadline thread does little more than sleep on the gate, so it gets a small stack.
constexpr std::size_t deadlineThreadStackBytes = 65536;

using Result = std::variant<std::vector<ResolvedAddress>, TransferError>;

// Where the lookup, the deadline and a stop request meet; the first result to arrive wins.
class Gate {
public:
    void settle(Result result)
    {
        {
            std::lock_guard guard(lock_);
            // Tested and set under one lock, so when two results arrive together exactly one is
            // kept and the caller never sees it replaced.
            if (outcome_)
                return;
            outcome_ = std::move(result);
        }
        settled_.notify_all();
    }

    // Blocks until a result has been accepted and takes it; call it once.
    Result wait()
    {
        std::unique_lock guard(lock_);
        settled_.wait(guard, [this] { return outcome_.has_value(); });
        return std::move(*outcome_);
    }

    // Waits until a result has been accepted or `deadline` passes; true when a result came first.
    bool waitSettledUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock guard(lock_);
        return settled_.wait_until(guard, deadline, [this] { return outcome_.has_value(); });
    }

private:
    std::mutex lock_;
    std::condition_variable settled_;
    // Stays set (if moved from) once wait() has taken it, so that later results are still ignored.
    std::optional<Result> outcome_;
};

} // namespace

std::vector<ResolvedAddress> resolve(const std::string &host, std::int64_t port,
                                     std::chrono::duration<double> timeout, Lookup lookup,
                                     std::stop_token stop)
{
    // Shared ownership keeps the gate alive for whichever thread ends last: a lookup that hangs
    // may settle it long after resolve() has returned.
    auto gate = std::make_shared<Gate>();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);

    // If the stop was requested beforehand, the callback runs right here, so the cancellation is
    // settled before the lookup can start.
    std::stop_callback onStop(stop, [gate] { gate->settle(TransferError::cancelled()); });

    startDetachedThread({}, 0, [gate, host, port, lookup = std::move(lookup)] {
        std::vector<ResolvedAddress> addresses = lookup(host, port);
        if (addresses.empty())
            gate->settle(TransferError(TransferErrorCategory::network, std::nullopt,
                                       "could not resolve " + host, std::nullopt));
        else
            gate->settle(std::move(addresses));
    });
    // A settled gate wakes this thread early: with a timeout of 10 s and an answer after 1 s, it
    // ends after 1 s. If an answer slips in between the wait's end and settle(), that answer
    // stands.
    startDetachedThread(deadlineThreadLabel, deadlineThreadStackBytes, [gate, host, deadline] {
        if (!gate->waitSettledUntil(deadline))
            gate->settle(TransferError(TransferErrorCategory::network, std::nullopt,
                                       "resolving " + host + " timed out", std::nullopt));
    });

    Result result = gate->wait();
    if (auto *error = std::get_if<TransferError>(&result))
        throw std::move(*error);
    return std::get<std::vector<ResolvedAddress>>(std::move(result));
}

std::vector<ResolvedAddress> systemLookup(const std::string &host, std::int64_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type it supports.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || list == nullptr)
        return {};
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> owned(list, freeaddrinfo);

    std::vector<ResolvedAddress> addresses;
    for (const addrinfo *entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr)
            continue;
        ResolvedAddress address;
        address.family = entry->ai_family;
        address.socketType = entry->ai_socktype;
        address.proto = entry->ai_protocol;
        // Bounded by the storage so that the copy cannot overrun it. On Linux an IPv4 address
        // takes 16 bytes and an IPv6 one 28, so both fit whole in the 128, and the rest stays zero
        // for the comparison of addresses.
        address.length =
            static_cast<std::uint32_t>(std::min<std::size_t>(entry->ai_addrlen, address.storage.size()));
        std::memcpy(address.storage.data(), entry->ai_addr, address.length);
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace corvane::HostResolver
