#pragma once

#include <cerrno>

namespace corvane {

// Calls a POSIX function again for as long as it fails with EINTR (a signal arrived before it did anything),
// and returns its first other result. errno is left as the call set it.
template <typename Call> auto retryInterrupted(Call &&call)
{
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

} // namespace corvane
