#pragma once

#include <sys/types.h>

namespace corvane {

// The process's file-mode creation mask, read from /proc/self/status. Setting the mask to read it back would
// race with every other thread creating files, so it is never done. Falls back to 022 where the kernel does
// not report it (Linux before 4.7). Does not block; callable from any thread.
mode_t processUmask();

} // namespace corvane
