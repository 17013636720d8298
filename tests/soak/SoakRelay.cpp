/*
 * Carries TCP connections over loopback sockets and injects faults into them on request. The
 * accept thread pairs each client with a fresh connection to the target port and starts a
 * forwarding thread that owns both sockets. The controls only set atomics, which the loops read on
 * each pass. Polls are kept short so that a change or a shutdown is noticed even when no traffic
 * flows.
 */
#include "tests/soak/SoakRelay.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::soak {
namespace {

constexpr int pollMilliseconds = 20;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

SoakRelay::SoakRelay(int targetPort) : targetPort_(targetPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into the same
    // address.
    sockaddr_in address = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
        throw std::runtime_error("the relay could not listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the loop uses listener_ as soon as it runs.
    acceptor_ = std::jthread([this] { acceptLoop(); });
}

SoakRelay::~SoakRelay()
{
    stopping_ = true;
    // The acceptor appends to threads_, so it has to end before that vector is cleared.
    acceptor_.join();
    threads_.clear(); // joins each
    ::close(listener_);
}

void SoakRelay::heal()
{
    // -1 means that no cut is pending. cutGeneration_ stays as it is, so a cut already triggered
    // still reaches connections that have not noticed it.
    cutBudget_ = -1;
    stalled_ = false;
    rate_ = 0;
    down_ = false;
}

void SoakRelay::acceptLoop()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, pollMilliseconds) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (down_) {
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = loopback(targetPort_);
        if (::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->client = client;
        connection->server = server;
        std::lock_guard guard(lock_);
        threads_.emplace_back([this, connection] { forward(connection); });
    }
}

bool SoakRelay::spend(std::int64_t bytes)
{
    // With a budget of 100, a chunk of 60 leaves 40; the next chunk of 60 brings it to 0, stores
    // -1 and returns true. A failed exchange reloads budget, so when several threads spend at once
    // only one of them triggers the cut.
    std::int64_t budget = cutBudget_.load();
    while (budget >= 0) {
        const std::int64_t left = budget > bytes ? budget - bytes : 0;
        if (cutBudget_.compare_exchange_weak(budget, left == 0 ? -1 : left)) {
            // The other forwarding threads compare this with the value they started with, and cut
            // themselves when it differs.
            if (left == 0)
                ++cutGeneration_;
            return left == 0;
        }
    }
    return false;
}

void SoakRelay::forward(std::shared_ptr<Connection> connection)
{
    const std::uint64_t generation = cutGeneration_;
    // The size bounds one chunk and so one pause: at 65536 bytes per second a full buffer sleeps
    // 250 ms.
    char buffer[16384];
    const auto cut = [&] {
        ++cuts_;
        ::shutdown(connection->client, SHUT_RDWR);
        ::shutdown(connection->server, SHUT_RDWR);
    };
    while (!stopping_) {
        if (down_ || cutGeneration_ != generation) {
            cut();
            break;
        }
        // Unread bytes wait in the kernel's socket buffers meanwhile. Down and cut are tested
        // first, so they also end a stalled connection.
        if (stalled_) {
            ::poll(nullptr, 0, pollMilliseconds);
            continue;
        }
        pollfd ends[2]{{connection->client, POLLIN, 0}, {connection->server, POLLIN, 0}};
        if (::poll(ends, 2, pollMilliseconds) <= 0)
            continue;
        bool ended = false;
        for (int side = 0; side < 2 && !ended; ++side) {
            if (ends[side].revents == 0)
                continue;
            const ssize_t got = ::recv(ends[side].fd, buffer, sizeof buffer, 0);
            // An end or error on either side ends both directions.
            if (got <= 0) {
                ended = true;
                break;
            }
            const int to = side == 0 ? connection->server : connection->client;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t put =
                    ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                if (put <= 0) {
                    ended = true;
                    break;
                }
                sent += put;
            }
            // The chunk has already been sent whole, so a cut falls after the chunk that uses up
            // the budget, not inside it.
            if (spend(got)) {
                cut();
                ended = true;
            }
            // A slow link is time itself: each chunk is held as long as the rate says it takes.
            if (const std::int64_t rate = rate_; rate > 0 && !ended)
                std::this_thread::sleep_for(std::chrono::microseconds(got * 1'000'000 / rate));
        }
        if (ended)
            break;
    }
    ::close(connection->client);
    ::close(connection->server);
}

} // namespace corvane::soak
