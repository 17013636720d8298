#pragma once

class QThreadPool;

namespace corvane {

// The pool that background work runs on: Qt's global pool, sized for calls that wait. Its work is blocking
// calls (a server's answer, a slow disk), not computation, so its size follows how many calls may wait at
// once rather than the number of processors: with Qt's default of one thread a processor, two calls held up
// by a slow server would stop every other background call (listings, the stores, the disk) on a two-core
// machine. Safe from any thread.
QThreadPool &backgroundPool();

} // namespace corvane
