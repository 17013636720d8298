#pragma once

// The next run each running transfer hands its slot to, chosen ahead by the queue's owner. When a run has
// written its bytes, its own thread takes the run offered after it and starts it, so a freed slot goes on
// without waiting for the owner's thread; the owner is told afterwards and makes every state change itself.
// The owner takes back an offer the same way (take); whoever takes it first has it, so an offer the owner
// took back never runs. Every member is guarded by one mutex and returns without blocking on anything else;
// callable from any thread.

#include "TransferCore/Location.h"
#include "TransferCore/Uuid.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace corvane {

class SlotHandOns {
public:
    // A run ready to start: the item, where the scheduler counts it, the path it writes to, and the work.
    struct Next {
        Uuid itemID;
        Location side;
        std::optional<std::string> targetPath;
        std::stop_source stop;
        std::function<void(std::stop_token)> work;
    };

    // Offers `next` to follow `runningID`, in place of any earlier offer (which is dropped).
    void offer(const Uuid &runningID, Next next);

    // Takes the run offered after `runningID`: none when there is none, or it was taken already.
    std::optional<Next> take(const Uuid &runningID);

private:
    std::mutex mutex_;
    std::unordered_map<Uuid, Next> offered_;
};

} // namespace corvane
