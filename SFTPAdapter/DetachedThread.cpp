/*
 * Starts a function on a detached POSIX thread, using pthreads directly so that the stack size can
 * be chosen. The label and the body travel in one heap object, which the starter owns until the
 * thread exists and runThread() owns from then on.
 */
#include "SFTPAdapter/DetachedThread.h"
#include "TransferCore/IgnoredFailure.h"

#include "TransferCore/ThreadName.h"

#include <memory>
#include <system_error>

#include <pthread.h>

namespace corvane {
namespace {

struct ThreadStart {
    std::string label;
    std::function<void()> body;
};

void *runThread(void *argument)
{
    // Owned here for the whole run, so the label is still there for the log when the body throws.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart *>(argument));
    if (!start->label.empty())
        setCurrentThreadName(start->label);
    try {
        start->body();
    } catch (...) {
        // A detached body has nobody to report to; its owner learns of failures through its own channel.
        logCurrentFailure("DetachedThread", start->label.empty() ? "a detached thread failed" : start->label);
    }
    return nullptr;
}

} // namespace

void startDetachedThread(const std::string &label, std::size_t stackBytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t *)> attributesGuard(&attributes,
                                                                               pthread_attr_destroy);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackBytes != 0) {
        if (int error = pthread_attr_setstacksize(&attributes, stackBytes); error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{label, std::move(body)});
    pthread_t thread;
    if (int error = pthread_create(&thread, &attributes, runThread, start.get()); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    // Given up only after success: a failed pthread_create() throws above and the start object is
    // freed here. By now the new thread may already have deleted it, so nothing may read through
    // the pointer.
    start.release();
}

} // namespace corvane
