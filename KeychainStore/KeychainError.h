#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {

// A failure of the secret service other than a missing or unreadable secret. `status` is the service's code
// for it, `operation` names what failed ("reading a saved secret", "saving a secret", "updating a saved
// secret", "removing a saved secret"). `what()` is "<operation> failed: <the service's message>", or
// "<operation> failed: OSStatus <status>" when the service gave no message.
class KeychainError : public std::runtime_error {
public:
    KeychainError(std::int32_t status, std::string operation, std::string serviceMessage = {});

    std::int32_t status() const { return status_; }
    const std::string &operation() const { return operation_; }
    std::string description() const { return what(); }

private:
    std::int32_t status_;
    std::string operation_;
};

} // namespace corvane
