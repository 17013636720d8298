#pragma once

// Which queue items may run together, several in one run of the executor (TransferExecutor::executeSeveral):
// small plain files on their first attempt whose listing saw no file at the target, so that a run shares its
// store writes and folder syncs among them without a conflict question likely in its midst. A run of several
// starts on such an item as any run does, and takes the job's next such items along (never past one that
// may not join), up to a bound. Jobs that write to this machine run files together (a local copy, a
// download): there the files' syncs and records are what a run of several shares. So do uploads over SFTP,
// whose run takes its files' steps on the server side by side on the connection's channels (one file after
// another, each would wait for its own round trips: uploads of 2,000 small files took as long or longer
// that way than in runs of one file each). An upload over FTP or SCP runs each file alone: its connection
// carries one request at a time.

#include "TransferCore/Queue/QueueEntry.h"
#include "TransferCore/TransferJob.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// At most this many bytes, as the listing gave the size: a file's data then takes a fraction of a
// millisecond, no more than its own records and syncs, so running it with others saves most of its time,
// while a run of the most files there can be still ends within a few megabytes.
inline constexpr std::int64_t severalFilesSizeLimit = 64 * 1024;
// At most this many files in one run: a pause or cancel stops the run between files anyway, and a failure
// holds up no more than this many files' outcomes (which all come when the run ends). A run's syncs cost
// about the same for 32 files as for 64 (one of the file system, one of each folder): 10,000 local files
// took 1.1 to 1.2 s in runs of 64 against 1.5 to 1.7 s in runs of 32; runs of 128 gained nothing more.
inline constexpr std::size_t severalFilesCountLimit = 64;

// Whether the job's files may run together: it writes to this machine, or uploads over SFTP. Pure.
bool mayRunFilesTogether(const TransferJob &job);

// Whether the entry's item may run with others: a copy, queued for its first attempt (`ranBefore` false,
// nothing verified), listed as a file of at most severalFilesSizeLimit bytes with no file at its target.
// Pure.
bool mayRunWithOthers(const QueueEntry &entry, bool ranBefore);

// The items of one run: its first, then the others in order. Pure.
std::vector<Uuid> itemsOfRun(const Uuid &first, std::span<const Uuid> followers);

} // namespace corvane
