#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace corvane {

// Why a profile file or another client's site list could not be read. Every import failure is one of these;
// no partial result ever accompanies it.
class ProfileImportError : public std::exception {
public:
    struct TooLarge {
        std::int64_t bytes; // the size of the refused data
        friend bool operator==(const TooLarge &, const TooLarge &) = default;
    };
    struct Unreadable {
        std::string reason; // why the data is no readable file of any accepted kind
        friend bool operator==(const Unreadable &, const Unreadable &) = default;
    };
    struct UnsupportedSchema {
        std::int64_t found;
        std::int64_t supported;
        friend bool operator==(const UnsupportedSchema &, const UnsupportedSchema &) = default;
    };
    struct InvalidPort {
        std::string profileName;
        std::int64_t port;
        friend bool operator==(const InvalidPort &, const InvalidPort &) = default;
    };
    // Text that is not JSON and none of the other clients' formats: the user is told which files are read.
    struct UnknownFormat {
        friend bool operator==(const UnknownFormat &, const UnknownFormat &) = default;
    };
    using Case = std::variant<TooLarge, Unreadable, UnsupportedSchema, InvalidPort, UnknownFormat>;

    explicit ProfileImportError(Case reason);

    const Case &reason() const { return reason_; }

    // The sentence the profiles screen shows for this failure.
    const std::string &userMessage() const { return message_; }
    const char *what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ProfileImportError &lhs, const ProfileImportError &rhs)
    {
        return lhs.reason_ == rhs.reason_;
    }

private:
    Case reason_;
    std::string message_;
};

} // namespace corvane
