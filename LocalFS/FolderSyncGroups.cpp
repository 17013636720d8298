/*
 * Batches folder syncs by ticket number: a call to sync takes its folder's next ticket and waits
 * until covered reaches it. A caller that finds no sync running starts one for the tickets handed
 * out so far, with the mutex released, and then wakes the others. One condition variable serves
 * every folder, so a woken caller checks its own folder's state again.
 */
#include "LocalFS/FolderSyncGroups.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

FolderSyncGroups::FolderSyncGroups(SyncFolder syncFolder) : syncFolder_(std::move(syncFolder)) {}

FolderSyncGroups &FolderSyncGroups::shared()
{
    static FolderSyncGroups groups;
    return groups;
}

void FolderSyncGroups::sync(const std::string &folder)
{
    std::unique_lock lock(mutex_);
    // A node's address stays while the map grows; the entry is erased only by its last waiter.
    Folder &state = folders_[folder];
    ++state.waiting;
    const std::uint64_t ticket = ++state.requested;
    while (state.covered < ticket) {
        if (state.syncing) {
            changed_.wait(lock);
            continue;
        }
        state.syncing = true;
        // The range is fixed before unlocking, since a caller that arrives during the sync may
        // need a later one. With covered at 1 and three tickets handed out, this run covers 2 to
        // 3; ticket 4, taken meanwhile, waits for the next run.
        const std::uint64_t first = state.covered + 1;
        const std::uint64_t last = state.requested;
        lock.unlock();
        // The exception is held back until the state is updated and the waiters are woken; if it
        // escaped here, syncing would stay true and they would wait forever.
        std::exception_ptr failure;
        try {
            syncFolder_(folder);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        state.syncing = false;
        // A failed run counts as covering too: its callers leave the loop and find the error by
        // their ticket in failures.
        state.covered = last;
        if (failure)
            state.failures.push_back({first, last, failure});
        changed_.notify_all();
    }
    std::exception_ptr failure;
    for (const Failure &each : state.failures)
        if (each.first <= ticket && ticket <= each.last)
            failure = each.error;
    // Erasing the entry destroys state, so failure had to be copied out before.
    if (--state.waiting == 0)
        folders_.erase(folder);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

int FolderSyncGroups::waiting(const std::string &folder)
{
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? 0 : found->second.waiting;
}

void FolderSyncGroups::fsyncFolder(const std::string &folder)
{
    syncThroughFolder(folder, ::fsync, "names");
}

void FolderSyncGroups::syncThroughFolder(const std::string &folder, int (*sync)(int), std::string_view what)
{
    const FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // When the open failed, || skips the sync, so both failures share one message.
    if (!descriptor.isOpen() || retryInterrupted([&] { return sync(descriptor.get()); }) != 0)
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "could not make the " + std::string(what) + " in " + folder +
                                " durable: " + LocalErrorMapping::systemText(errno));
}

} // namespace corvane
