#pragma once

// The items whose copy replaces a file it expects to find: a guarded replace (the send-back of a file edited
// elsewhere, a synchronisation line) whose target is gone when its run starts must not write the file anew,
// since that would bring back what someone removed. Kept by whoever queues the items, read by the executors
// that run them. Thread-safe.

#include "TransferCore/Uuid.h"

#include <mutex>
#include <unordered_set>

namespace corvane {

class ExpectedTargets {
public:
    void expect(const Uuid &itemID);
    void forget(const Uuid &itemID);
    bool expectsFile(const Uuid &itemID) const;

private:
    mutable std::mutex lock_;
    std::unordered_set<Uuid> items_;
};

} // namespace corvane
