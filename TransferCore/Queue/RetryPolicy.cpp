/*
 * Decides what follows a failed transfer: give up, wait for the network, or retry after a delay.
 * The checks run in that order of weight: the kind of failure first, then the network, then the
 * retries already made. The random part of the delay comes from a function the policy holds, and
 * uniform supplies the usual one.
 */
#include "TransferCore/Queue/RetryPolicy.h"

#include <random>
#include <string_view>

namespace corvane {
namespace {

// A failure of the category in a person's words, as the subject of a sentence.
std::string_view inWords(TransferErrorCategory category)
{
    switch (category) {
    case TransferErrorCategory::network:
        return "a lost connection";
    case TransferErrorCategory::authentication:
        return "a refused sign-in";
    case TransferErrorCategory::trust:
        return "a server identity that is not trusted";
    case TransferErrorCategory::permissionDenied:
        return "a missing permission";
    case TransferErrorCategory::notFound:
        return "a missing file or folder";
    case TransferErrorCategory::quotaOrSpace:
        return "a lack of space";
    case TransferErrorCategory::unsupportedOperation:
        return "something the other side cannot do";
    case TransferErrorCategory::protocolFailure:
        return "an unexpected answer";
    case TransferErrorCategory::localFilesystem:
        return "a failure of this computer's disk";
    case TransferErrorCategory::timedOut:
        return "a server that did not answer";
    case TransferErrorCategory::cancelled:
        break;
    }
    return "a cancellation";
}

} // namespace

RetryPolicy RetryPolicy::uniform()
{
    return RetryPolicy([](double lower, double upper) {
        // One generator per thread, seeded from the system's random source.
        thread_local std::mt19937_64 generator{std::random_device{}()};
        // The distribution leaves out its upper bound, so the bound is moved to the next larger
        // double to let upper itself be drawn. It also keeps the range from being empty when lower
        // equals upper.
        return std::uniform_real_distribution<double>(lower, std::nextafter(upper, upper + 1))(generator);
    });
}

RetryDecision RetryPolicy::decide(TransferErrorCategory category, std::int64_t retriesMade,
                                  NetworkAvailability network) const
{
    if (!isRetryable(category))
        return RetryDecision::giveUp(std::string(inWords(category)) + " is not retried automatically");
    // Comes before the count of attempts, so a retryable failure waits while offline even when its
    // attempts are used up.
    if (network == NetworkAvailability::unavailable)
        return RetryDecision::waitForNetwork();
    if (retriesMade >= maxAttempts)
        return RetryDecision::giveUp("after " + std::to_string(maxAttempts) + " attempts");
    // The check above keeps the index below maxAttempts, and a negative count is taken as 0.
    const double base = baseDelays[static_cast<std::size_t>(retriesMade < 0 ? 0 : retriesMade)];
    // If the base were 10 and the fraction 0.2, the spread would be 2 and the delay between 8 and
    // 12.
    const double spread = base * jitterFraction;
    return RetryDecision::retry(base + jitter_(-spread, spread));
}

} // namespace corvane
