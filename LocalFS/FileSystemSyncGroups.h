#pragma once

#include "LocalFS/SharedSyncs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// Makes the data of finished local files durable in groups (SharedSyncs, one stream per file system): files
// finished at about the same time share one syncfs(2) of their file system instead of an fsync(2) each, which
// on a journalling file system would each commit the journal and flush the device. A caller waits for a sync
// that began after it called, so the bytes it wrote before calling are covered; a file alone gets the fsync
// of its own descriptor. A failed sync fails every caller it covered. After the shared sync each caller also
// asks its own descriptor for write-back errors of its file (sync_file_range, which writes nothing more by
// then): syncfs reports on the descriptor it runs on only the faults that arose after that descriptor was
// opened, which may be after another covered file's write-back failed. Any thread.
class FileSystemSyncGroups {
public:
    // Makes durable the data written through `descriptor` before the call and, when `files` is more than one,
    // that of every file on its file system. Throws TransferError.
    using SyncFiles = std::function<void(int descriptor, std::uint64_t files)>;
    // Throws TransferError when a write-back of the file behind `descriptor` failed since it was opened.
    using CheckWriteBack = std::function<void(int descriptor)>;

    explicit FileSystemSyncGroups(SyncFiles syncFiles = syncFilesSystemWide,
                                  CheckWriteBack checkWriteBack = checkFileWriteBack);

    // The process's groups, over syncFilesSystemWide and checkFileWriteBack.
    static FileSystemSyncGroups &shared();

    // Whether one sync of the file system holding `descriptor` makes a file's data durable as its fsync
    // would: the file system commits its journal and flushes the device in syncfs (ext4, XFS, Btrfs) and the
    // kernel returns write-back errors from syncfs (Linux 5.8 on). Elsewhere the caller fsyncs the file
    // itself. Does not block on the disk.
    static bool syncsWholeFileSystem(int descriptor);

    // Blocks as described above. Throws the TransferError of the sync that covered the call, else that of the
    // file's own check; one whose file system cannot be found (fstat) throws at once.
    void sync(int descriptor);

    // How many callers wait for the file system holding `descriptor` now (the one whose sync runs included).
    int waiting(int descriptor);

    // fsync(2) of `descriptor` when `files` is one, else syncfs(2). Throws TransferError (localFilesystem)
    // with the system's text.
    static void syncFilesSystemWide(int descriptor, std::uint64_t files);

    // sync_file_range(2) waiting for the file's write-back, which reports its errors since the descriptor
    // was opened. Throws TransferError (localFilesystem) with the system's text.
    static void checkFileWriteBack(int descriptor);

private:
    const SyncFiles syncFiles_;
    const CheckWriteBack checkWriteBack_;
    SharedSyncs syncs_;
};

} // namespace corvane
