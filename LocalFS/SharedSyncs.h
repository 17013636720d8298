#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// Syncs shared by the callers that need them at about the same time, one stream of syncs per key (what one
// sync covers: a folder, a file system). A caller waits for a sync of its key that began after it called, so
// whatever it wrote before calling is covered; callers that arrive while a sync runs share the next one,
// which the first of them to wake starts on its own thread with the sync it brought. A failed sync fails
// every caller it covered (a later sync may not report the same fault again). Entries for a key live only
// while someone waits for it. Any thread.
class SharedSyncs {
public:
    // Covers what the callers waiting for a key wrote before it began; given how many callers it covers (this
    // one included), so that a sync for one caller alone may cover only what that caller wrote.
    using SyncNow = std::function<void(std::uint64_t callers)>;

    // Blocks as described above; `syncNow` runs on this thread when this caller is the one to start the
    // sync. Throws what the sync that covered the call threw.
    void sync(const std::string &key, const SyncNow &syncNow);

    // How many callers wait for `key` now (the one whose sync runs included).
    int waiting(const std::string &key);

private:
    struct Failure {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::exception_ptr error;
    };
    struct Stream {
        std::uint64_t requested = 0; // tickets handed out
        std::uint64_t covered = 0;   // every ticket up to this one had its sync
        bool syncing = false;
        int waiting = 0;
        std::vector<Failure> failures; // only while someone waits for the key
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::string, Stream> streams_;
};

} // namespace corvane
