#include "TransferCore/Queue/RetryPolicy.h"

#include <random>

namespace corvane {

RetryPolicy RetryPolicy::uniform()
{
    return RetryPolicy([](double lower, double upper) {
        // One generator per thread, seeded from the system's random source.
        thread_local std::mt19937_64 generator{std::random_device{}()};
        return std::uniform_real_distribution<double>(lower, std::nextafter(upper, upper + 1))(generator);
    });
}

RetryDecision RetryPolicy::decide(TransferErrorCategory category, std::int64_t retriesMade,
                                  NetworkAvailability network) const
{
    if (!isRetryable(category))
        return RetryDecision::giveUp(std::string(toString(category)) + " is not retried automatically");
    if (network == NetworkAvailability::unavailable)
        return RetryDecision::waitForNetwork();
    if (retriesMade >= maxAttempts)
        return RetryDecision::giveUp("after " + std::to_string(maxAttempts) + " attempts");
    const double base = baseDelays[static_cast<std::size_t>(retriesMade < 0 ? 0 : retriesMade)];
    const double spread = base * jitterFraction;
    return RetryDecision::retry(base + jitter_(-spread, spread));
}

} // namespace corvane
