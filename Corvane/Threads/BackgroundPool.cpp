#include "Corvane/Threads/BackgroundPool.h"

#include <QThreadPool>

namespace corvane {
namespace {

constexpr int leastThreads = 16;

} // namespace

QThreadPool &backgroundPool()
{
    // Asked each time: the application object takes Qt's global pool with it, and the next one starts at
    // Qt's default again.
    QThreadPool &pool = *QThreadPool::globalInstance();
    if (pool.maxThreadCount() < leastThreads)
        pool.setMaxThreadCount(leastThreads);
    return pool;
}

} // namespace corvane
