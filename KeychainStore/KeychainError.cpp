/*
 * Composes the text of a KeychainError from the operation and either the service's message or,
 * without one, the status.
 */
#include "KeychainStore/KeychainError.h"

namespace corvane {

namespace {

std::string describe(std::int32_t status, const std::string &operation, const std::string &serviceMessage)
{
    const std::string message =
        serviceMessage.empty() ? "OSStatus " + std::to_string(status) : serviceMessage;
    return operation + " failed: " + message;
}

} // namespace

// The base class is initialised first, so describe reads operation before it is moved away.
KeychainError::KeychainError(std::int32_t status, std::string operation, std::string serviceMessage)
    : std::runtime_error(describe(status, operation, serviceMessage)), status_(status),
      operation_(std::move(operation))
{}

} // namespace corvane
