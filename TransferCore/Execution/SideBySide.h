#pragma once

// Work on several indices at once, for the steps of a run of several files that wait on a server: each
// file's requests go out on a thread of their own while the others' answers are on the way.

#include <cstddef>
#include <functional>

namespace corvane {

// Calls `each(index)` once for every index below `count`, on the calling thread and up to `threads - 1`
// helper threads, each taking every `threads`-th index; returns once every call has returned. With one
// thread (or one index) everything runs on the calling thread, in order. A helper that cannot be started
// has its share run on the calling thread afterwards. What a call throws is thrown here once all have
// returned (the first share's first). Blocks.
void runSideBySide(std::size_t count, std::size_t threads, const std::function<void(std::size_t)> &each);

} // namespace corvane
