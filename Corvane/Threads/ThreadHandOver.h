#pragma once

// Hands a function to another thread through Qt so that ThreadSanitizer sees the hand-over:
// - startInPool(function) runs it once on the background pool (BackgroundPool.h);
// - postTo(context, function) runs it on `context`'s thread from its event loop (a queued call); it is
//   dropped, unrun, when `context` goes first. postToApplication(function) posts to the application object.
// All may be called from any thread.
//
// Qt hands a runnable to a pool thread it already has, and a queued call to the GUI thread, through locks
// and wait conditions inside Qt, which is not instrumented. The sanitizer then cannot see that what one
// thread put into the function happens before the other thread reads it, and reports the function's
// captures as races. Here the function is marked for the sanitizer at the address where it lands, once it
// is complete, and read there only after the mark has been taken. In other builds the marks are nothing.

#include "Corvane/Threads/BackgroundPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_HAND_OVER_MARKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_HAND_OVER_MARKS 1
#endif
#endif

#if defined(CORVANE_HAND_OVER_MARKS)
#include <sanitizer/tsan_interface.h>
#endif

namespace corvane {

namespace detail {

inline void markHandedOver([[maybe_unused]] void *where)
{
#if defined(CORVANE_HAND_OVER_MARKS)
    __tsan_release(where);
#endif
}

inline void takeHandOver([[maybe_unused]] void *where)
{
#if defined(CORVANE_HAND_OVER_MARKS)
    __tsan_acquire(where);
#endif
}

template <typename Function> class PoolTask final : public QRunnable {
public:
    explicit PoolTask(Function function) : function_(std::move(function)) { setAutoDelete(true); }

    void run() override
    {
        takeHandOver(this);
        function_();
    }

private:
    Function function_;
};

// A function that marks each place it is moved to, the last being where Qt keeps it until the call, and
// takes the mark before it is called or destroyed there.
template <typename Function> class HandedFunction {
public:
    explicit HandedFunction(Function function) : function_(std::move(function)) {}
    HandedFunction(HandedFunction &&other) noexcept : function_(std::move(other.function_))
    {
        markHandedOver(this);
    }
    HandedFunction(const HandedFunction &) = delete;
    HandedFunction &operator=(const HandedFunction &) = delete;
    HandedFunction &operator=(HandedFunction &&) = delete;
    ~HandedFunction() { takeHandOver(this); }

    // Marks again after the call: Qt may destroy the call on the thread that posted it, once both are done
    // with it (its reference count, inside Qt, orders the two).
    void operator()()
    {
        takeHandOver(this);
        function_();
        markHandedOver(this);
    }

private:
    Function function_;
};

} // namespace detail

template <typename Function> void startInPool(Function function)
{
    auto *task = new detail::PoolTask<Function>(std::move(function));
    detail::markHandedOver(task);
    backgroundPool().start(task);
}

template <typename Function> void postTo(QObject *context, Function function)
{
    QMetaObject::invokeMethod(context, detail::HandedFunction<Function>(std::move(function)),
                              Qt::QueuedConnection);
}

template <typename Function> void postToApplication(Function function)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(),
                              detail::HandedFunction<Function>(std::move(function)), Qt::QueuedConnection);
}

} // namespace corvane
