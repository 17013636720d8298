#pragma once

#include "LocalFS/SharedSyncs.h"

#include <functional>
#include <string>

namespace corvane {

// Syncs of folders shared by the callers that need them at about the same time (SharedSyncs, one stream per
// folder): many files renamed into one folder by runs that finish together cost one fsync of the folder, not
// one each. A caller waits for a sync of its folder that began after it called, so whatever it renamed into
// the folder before calling is covered; a failed sync fails every caller it covered (a later sync on a new
// descriptor may not report the same fault). Any thread.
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

private:
    const SyncFolder syncFolder_;
    SharedSyncs syncs_;
};

} // namespace corvane
