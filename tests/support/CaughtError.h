#pragma once

#include <optional>

namespace corvane::test {

// The error of type `Error` that `call` throws, or none when it returns (any other exception passes on).
template <class Error, class Call> std::optional<Error> caught(Call &&call)
{
    try {
        call();
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace corvane::test
