#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A failure reported by the secret service: its code and its own message (which may be empty).
class SecretServiceFailure : public std::runtime_error {
public:
    SecretServiceFailure(std::int32_t code, const std::string &message)
        : std::runtime_error(message), code_(code)
    {}
    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

// The narrow seam under the credential store: the four item operations it needs from a secret service, on
// items identified by the two attributes service and account. The real client talks to the Secret Service
// over D-Bus (LibsecretClient); tests put a fake in its place to inject failures a real service does not
// give on demand. Every call blocks until the service answers and throws SecretServiceFailure when it fails.
class SecretServiceClient {
public:
    virtual ~SecretServiceClient() = default;

    // The stored bytes of the item, or none when there is no such item.
    virtual std::optional<std::string> lookup(std::string_view service, std::string_view account) = 0;
    // Replaces the secret of every matching item; returns how many there were.
    virtual int update(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Creates the item (a concurrent writer's item of the same attributes is replaced, not duplicated).
    virtual void add(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Deletes every matching item; none is not a failure.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

} // namespace corvane
