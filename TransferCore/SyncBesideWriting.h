#pragma once

#include <functional>

namespace corvane {

// What a ByteWriter also offers when it can make its bytes durable on another thread while it goes on
// writing. The caller asks the writer it holds for this with dynamic_cast; a writer without it is synced in
// line with ByteWriter::sync.
class SyncBesideWriting {
public:
    virtual ~SyncBesideWriting() = default;

    // A sync that may run on another thread while this writer goes on writing: the call it returns blocks
    // until at least the bytes written before syncBeside was called are durable, and throws TransferError.
    // Empty when there is nothing to sync (the writer is closed). The call must have returned before the
    // writer is finished or closed. Does not block.
    virtual std::function<void()> syncBeside() = 0;
};

} // namespace corvane
