#pragma once

// A file's reading run ahead of its reader on a thread of its own: the thread calls the read function again
// and again and hands the chunks over (ChunkHandOver, up to a few MiB waiting), so that the server's side
// goes on while the caller writes the bytes where they go. The chunks come in order; a failure of the read
// function comes after the chunks before it.

#include "SFTPAdapter/ChunkHandOver.h"

#include <functional>
#include <stop_token>
#include <thread>

namespace corvane {

class ReadAhead {
public:
    // Runs `readOnce` on a new thread until it returns an empty chunk (the end) or throws. Its stop token is
    // requested by cancel(). At most `byteLimit` bytes wait for the caller.
    ReadAhead(std::size_t byteLimit, std::function<Bytes(std::stop_token)> readOnce);

    // finish().
    ~ReadAhead() { finish(); }

    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Blocks. The next bytes, at most `maxLength` (the rest of a larger chunk comes next); empty at the end
    // (and for a `maxLength` of 0).
    // Throws what the read function threw. A stop requested on `stop` while it waits also stops the read
    // under way (cancel) and throws TransferError::cancelled(); one that comes while the caller is elsewhere
    // stops nothing here (a paused transfer keeps its connection), and the caller's close ends the reading.
    Bytes take(std::size_t maxLength, const std::stop_token &stop);

    // Requests the read function's stop token. Does not block.
    void cancel() { cancel_.request_stop(); }

    // Stops the reading: the read under way, if any, is let run to its end (uncancelled), nothing more is
    // read, and the thread is joined. Blocks that long. Later calls do nothing.
    void finish() noexcept;

private:
    ChunkHandOver handOver_;
    std::stop_source cancel_;
    Bytes rest_;                // the part of a chunk larger than a caller asked for not yet taken
    std::size_t restStart_ = 0; // where that part starts in rest_
    std::thread thread_;        // last: started once the rest is in place
};

} // namespace corvane
