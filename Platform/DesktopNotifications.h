#pragma once

// The desktop notifications the application posts. This one posts nothing: the desktop's notification
// service takes its place without changing the callers.

#include <cstdint>

namespace corvane {

class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // "Transfer finished", with the rows transferred, failed and waiting for a decision at that moment.
    virtual void postTransferFinished(std::int64_t transferred, std::int64_t failed,
                                      std::int64_t needDecision)
    {
        static_cast<void>(transferred);
        static_cast<void>(failed);
        static_cast<void>(needDecision);
    }
};

} // namespace corvane
