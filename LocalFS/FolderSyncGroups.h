#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// Syncs of folders shared by the callers that need them at about the same time: many files renamed into one
// folder by runs that finish together cost one fsync of the folder, not one each. A caller waits for a sync
// of its folder that began after it called, so whatever it renamed into the folder before calling is
// covered; callers that arrive while a sync runs share the next one, which the first of them to wake starts
// on its own thread. A failed sync fails every caller it covered (a later sync on a new descriptor may not
// report the same fault). Entries for a folder live only while someone waits for it. Any thread.
class FolderSyncGroups {
public:
    // Makes the entries of one folder durable; throws TransferError.
    using SyncFolder = std::function<void(const std::string &folder)>;

    explicit FolderSyncGroups(SyncFolder syncFolder = fsyncFolder);

    // The process's groups, over fsyncFolder.
    static FolderSyncGroups &shared();

    // Blocks as described above. Throws the TransferError of the sync that covered the call.
    void sync(const std::string &folder);

    // How many callers wait for `folder` now (the one whose sync runs included).
    int waiting(const std::string &folder);

    // open(2) of the folder and fsync(2). Throws TransferError (localFilesystem) "could not make the names
    // in <folder> durable: <system text>".
    static void fsyncFolder(const std::string &folder);

    // open(2) of the folder and `sync` on its descriptor (fsync(2), syncfs(2)). Throws TransferError
    // (localFilesystem) "could not make the <what> in <folder> durable: <system text>".
    static void syncThroughFolder(const std::string &folder, int (*sync)(int), std::string_view what);

private:
    struct Failure {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::exception_ptr error;
    };
    struct Folder {
        std::uint64_t requested = 0; // tickets handed out
        std::uint64_t covered = 0;   // every ticket up to this one had its sync
        bool syncing = false;
        int waiting = 0;
        std::vector<Failure> failures; // only while someone waits for the folder
    };

    const SyncFolder syncFolder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::string, Folder> folders_;
};

} // namespace corvane
