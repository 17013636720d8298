#include "TransferCore/Execution/SideBySide.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Queue/QueueTasks.h"

#include <algorithm>
#include <future>
#include <vector>

namespace corvane {
namespace {

// The helpers of every run, kept idle for a while between steps: a run of small files takes several steps a
// second, and a thread started (and its stack unmapped again) for each was a large part of their cost. Never
// destroyed, so that leaving the process waits for no step.
QueueTasks &helpers()
{
    static QueueTasks *const tasks = new QueueTasks;
    return *tasks;
}

} // namespace

void runSideBySide(std::size_t count, std::size_t threads, const std::function<void(std::size_t)> &each)
{
    const std::size_t shares = std::max<std::size_t>(1, std::min(count, threads));
    const auto share = [&](std::size_t first) {
        for (std::size_t index = first; index < count; index += shares)
            each(index);
    };
    std::vector<std::future<void>> helped;
    std::vector<std::size_t> unhelped; // shares no helper took: run here after the first
    helped.reserve(shares);
    unhelped.reserve(shares);
    for (std::size_t first = 1; first < shares; ++first) {
        try {
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> result = done->get_future();
            helpers().start("app.corvane.transfer.step", std::stop_source(),
                            [done, &share, first](std::stop_token) {
                                try {
                                    share(first);
                                    done->set_value();
                                } catch (...) {
                                    done->set_exception(std::current_exception());
                                }
                            });
            helped.push_back(std::move(result));
        } catch (...) {
            logCurrentFailure("TransferExecutor",
                              "no helper could take a share, so it runs on the caller's thread");
            unhelped.push_back(first); // no thread to be had (or no memory for its task): run here instead
        }
    }
    std::exception_ptr failure;
    const auto runHere = [&](std::size_t first) {
        try {
            share(first);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    runHere(0);
    for (const std::size_t first : unhelped)
        runHere(first);
    for (std::future<void> &result : helped) {
        try {
            result.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace corvane
