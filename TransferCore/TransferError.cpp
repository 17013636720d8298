/*
 * Builds the errors and finer causes that describe a failed operation, and answers questions about
 * them. An error starts without a cause; withSide and withCause add detail to a copy and leave the
 * original as it was, so calls can be chained. A stop request takes the same route, as a thrown
 * error of category cancelled.
 */
#include "TransferCore/TransferError.h"

#include <sstream>
#include <utility>

namespace corvane {

TransferError::TransferError(TransferErrorCategory category, std::optional<std::string> protocolCode,
                             std::string message, std::optional<TransferSide> side)
    : category_(category), protocolCode_(std::move(protocolCode)), message_(std::move(message)), side_(side)
{}

TransferError TransferError::unsupported(std::string message)
{
    return TransferError(TransferErrorCategory::unsupportedOperation, std::nullopt, std::move(message));
}

TransferError TransferError::cancelled()
{
    return TransferError(TransferErrorCategory::cancelled, std::nullopt, "the operation was cancelled");
}

TransferError TransferError::notAnswered(const std::string &server, std::chrono::milliseconds within,
                                         std::optional<std::string> protocolCode)
{
    // Default stream formatting drops trailing zeros: 30000 ms reads "30" and 1500 ms reads "1.5".
    std::ostringstream seconds;
    seconds << static_cast<double>(within.count()) / 1000.0;
    // The cause holds whole seconds, rounded up so that a wait under a second does not become 0;
    // 1500 ms gives 2 here, though the message says 1.5.
    const auto wholeSeconds = std::chrono::ceil<std::chrono::seconds>(within).count();
    return TransferError(TransferErrorCategory::timedOut, std::move(protocolCode),
                         "the server " + server + " did not answer within " + seconds.str() + " s")
        .withCause(FailureCause::timedOutAfter(wholeSeconds));
}

FailureCause FailureCause::timedOutAfter(std::int64_t seconds)
{
    // The kind is not set because its default is already timedOut; this function depends on that
    // default.
    FailureCause cause;
    cause.seconds = seconds;
    return cause;
}

FailureCause FailureCause::certificate(Kind kind, std::string names)
{
    FailureCause cause;
    cause.kind = kind;
    cause.names = std::move(names);
    return cause;
}

FailureCause FailureCause::refused(std::string host, std::int64_t port)
{
    FailureCause cause;
    cause.kind = Kind::connectionRefused;
    cause.host = std::move(host);
    cause.port = port;
    return cause;
}

FailureCause FailureCause::keyFile(Kind kind, std::string path)
{
    FailureCause cause;
    cause.kind = kind;
    cause.path = std::move(path);
    return cause;
}

TransferError TransferError::withSide(TransferSide side) const
{
    TransferError copy = *this;
    copy.side_ = side;
    return copy;
}

TransferError TransferError::withCause(FailureCause cause) const
{
    TransferError copy = *this;
    copy.cause_ = std::move(cause);
    return copy;
}

bool isUnanswered(const TransferError &error)
{
    // The category alone is not enough: a network error with a timedOut cause counts too. The
    // cause is tested for presence before it is read.
    return error.category() == TransferErrorCategory::timedOut ||
           (error.cause() && error.cause()->kind == FailureCause::Kind::timedOut);
}

// Looks at the token once and does not wait, so long work has to call it again between steps to
// notice a later stop.
void throwIfStopRequested(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw TransferError::cancelled();
}

} // namespace corvane
