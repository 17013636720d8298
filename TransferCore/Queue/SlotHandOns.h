#pragma once

// The next run of each job, chosen ahead by the queue's owner. When one of the job's runs has written its
// bytes, its own thread takes the job's offered run and starts it, so a freed slot goes on without waiting
// for the owner's thread; the owner is told afterwards and makes every state change itself. A job has one
// offer at a time, whichever of its runs frees a slot first takes it, and the owner offers the next item only
// once it has heard that the last one started: so the job's items start in their order, whichever run ends
// first. The owner takes back an offer the same way (take); whoever takes it first has it, so an offer the
// owner took back never runs. Every member is guarded by one mutex and returns without blocking on anything
// else; callable from any thread.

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

    // Offers `next` to the slot the job's next run frees, in place of any earlier offer (which is dropped).
    void offer(const Uuid &jobID, Next next);

    // Takes the job's offered run: none when there is none, or it was taken already.
    std::optional<Next> take(const Uuid &jobID);

private:
    std::mutex mutex_;
    std::unordered_map<Uuid, Next> offered_;
};

} // namespace corvane
