#pragma once

// What the queue does after an item's run failed: try again after a growing, jittered delay, hold the item
// until a network is available, or give up with a reason shown with the item. Only lost connections
// (network) and protocol failures are retried, at most five times, after about 1, 2, 4, 8 and 16 seconds.

#include "TransferCore/TransferError.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

struct RetryDecision {
    enum class Kind {
        retry,          // run the item again once `after` seconds have passed
        giveUp,         // stop; `reason` is shown with the failed item
        waitForNetwork, // keep the item until a network is available again
    };

    Kind kind = Kind::giveUp;
    double after = 0;   // retry only
    std::string reason; // giveUp only

    static RetryDecision retry(double after) { return {Kind::retry, after, {}}; }
    static RetryDecision giveUp(std::string reason) { return {Kind::giveUp, 0, std::move(reason)}; }
    static RetryDecision waitForNetwork() { return {Kind::waitForNetwork, 0, {}}; }

    friend bool operator==(const RetryDecision &, const RetryDecision &) = default;
};

// Whether a network is available when the policy decides.
enum class NetworkAvailability { unavailable, available };

class RetryPolicy {
public:
    // Takes the closed range [lower, upper] of seconds and returns a value within it. Called from any thread.
    using Jitter = std::function<double(double lower, double upper)>;

    static constexpr int maxAttempts = 5;
    static constexpr std::array<double, maxAttempts> baseDelays{1, 2, 4, 8, 16};
    static constexpr double jitterFraction = 0.2;

    explicit RetryPolicy(Jitter jitter) : jitter_(std::move(jitter)) {}

    // The application's policy: a uniform draw from the range, from the system's random source.
    static RetryPolicy uniform();

    // In this order: a category other than network and protocolFailure gives up ("<category> is not retried
    // automatically"); no network waits for one; five or more retries made give up ("after 5 attempts");
    // otherwise retries after the base delay for `retriesMade` plus the jitter's value within ±20% of it.
    // Pure apart from the jitter; any thread.
    RetryDecision decide(TransferErrorCategory category, std::int64_t retriesMade,
                         NetworkAvailability network) const;

private:
    Jitter jitter_;
};

} // namespace corvane
