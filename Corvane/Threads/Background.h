#pragma once

// The one way the application runs blocking work (a file service, a store, the disk) without holding up the
// GUI thread, and gets its result back there as a value.
//
// Contract:
// - runInBackground(receiver, work, deliver) returns at once. `work(std::stop_token)` runs on the background
//   pool (BackgroundPool.h); its value, or the error it threw, becomes an Outcome. Exceptions never cross
//   threads: a TransferError is kept as it is, any other exception becomes a TransferError of category
//   protocolFailure carrying its what() text.
// - `deliver(Outcome)` then runs on the GUI thread (the application object's thread) from the event loop,
//   never inside runInBackground and never in a nested event loop.
// - Nothing is delivered once `receiver` has been destroyed, nor once the task's stop was requested. A
//   receiver that is destroyed requests the stop of its tasks that are still running, so work that honours
//   its stop token ends early.
// - Every task has its own std::stop_source; BackgroundTask::requestStop() marks it. Stopping only marks: a
//   call already under way ends when the back-end notices its token.
// - Results that a newer request has made stale are recognised with a Generation (below): take a ticket when
//   the work starts, and apply the outcome only while the ticket is still current.
// - Long work that shows what it has so far (a tree walk, folder after folder of sizes) uses
//   runInBackgroundWithParts: its work is also handed a `post(Part)` function, and each posted part reaches
//   `deliverPart` on the GUI thread, in the order posted and before the outcome, under the same rules. Post
//   in batches: every part is one queued call on the GUI thread.
//
// Call runInBackground, requestStop and Generation on the GUI thread only.

#include "Corvane/Threads/ThreadHandOver.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/TransferError.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

// The value a background call gave, or the error it failed with. Outcome<void> carries no value.
template <typename T> class Outcome {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Outcome success(Value value) { return Outcome(std::move(value)); }
    static Outcome failure(TransferError error) { return Outcome(std::move(error)); }

    bool succeeded() const { return std::holds_alternative<Value>(result_); }
    // Only when succeeded().
    const Value &value() const { return std::get<Value>(result_); }
    Value &value() { return std::get<Value>(result_); }
    // Only when !succeeded().
    const TransferError &error() const { return std::get<TransferError>(result_); }

private:
    explicit Outcome(Value value) : result_(std::move(value)) {}
    explicit Outcome(TransferError error) : result_(std::move(error)) {}

    std::variant<Value, TransferError> result_;
};

// The handle of one background task. Copies share the task. A default-made handle names no task.
class BackgroundTask {
public:
    BackgroundTask() = default;

    // Marks the task stopped: its token reports the stop and its outcome will not be delivered.
    void requestStop() const
    {
        if (stop_)
            stop_->request_stop();
    }
    bool stopRequested() const { return stop_ && stop_->stop_requested(); }
    bool isValid() const { return stop_ != nullptr; }

private:
    template <typename Work, typename Deliver>
    friend BackgroundTask runInBackground(QObject *receiver, Work work, Deliver deliver);
    template <typename Part, typename Work, typename DeliverPart, typename Deliver>
    friend BackgroundTask runInBackgroundWithParts(QObject *receiver, Work work, DeliverPart deliverPart,
                                                   Deliver deliver);

    std::shared_ptr<std::stop_source> stop_;
};

// Numbers requests so that only the result of the latest one is applied. Not a clock: it only grows.
class Generation {
public:
    // A new ticket, which makes every earlier one stale.
    std::int64_t advance() { return ++current_; }
    bool isCurrent(std::int64_t ticket) const { return ticket == current_; }
    std::int64_t value() const { return current_; }

private:
    std::int64_t current_ = 0;
};

namespace detail {

template <typename T, typename Work> Outcome<T> runCaught(Work &work, std::stop_token stop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            work(std::move(stop));
            return Outcome<T>::success({});
        } else {
            return Outcome<T>::success(work(std::move(stop)));
        }
    } catch (const TransferError &error) {
        return Outcome<T>::failure(error);
    } catch (const std::exception &error) {
        return Outcome<T>::failure(
            TransferError(TransferErrorCategory::protocolFailure, std::nullopt, error.what()));
    } catch (...) {
        // Nothing of it reaches the value but these words: the log keeps what little is known.
        logCurrentFailure("Background", "work ended with an exception of an unknown type");
        return Outcome<T>::failure(
            TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "an unknown error occurred"));
    }
}

} // namespace detail

namespace detail {

// Starts `call(stop, job)` on the thread pool, where `job` is the shared task record holding `deliver` and
// the receiver; see runInBackground and runInBackgroundWithParts.
template <typename T, typename Job, typename Call>
void startJob(QObject *receiver, std::shared_ptr<Job> job, Call call, std::shared_ptr<std::stop_source> stop)
{
    job->receiver = receiver;
    job->stopOnDestruction =
        QObject::connect(receiver, &QObject::destroyed, [stop] { stop->request_stop(); });
    startInPool([job, stop, call = std::move(call)]() mutable {
        auto outcome = std::make_shared<Outcome<T>>(call(*job, stop));
        // The job moves to the GUI thread with the outcome, so that what `deliver` holds is released there.
        // The call takes them out of itself: Qt keeps a queued call until invokeMethod returns here, so a
        // call that ran at once would otherwise be destroyed, and the job released, on this thread.
        postToApplication([job = std::move(job), stop, outcome = std::move(outcome)]() mutable {
            const auto delivering = std::move(job);
            const auto result = std::move(outcome);
            QObject::disconnect(delivering->stopOnDestruction);
            if (delivering->receiver.isNull() || stop->stop_requested())
                return;
            delivering->deliver(std::move(*result));
        });
    });
}

} // namespace detail

// Runs `work` (callable as T(std::stop_token)) on the global thread pool and `deliver` (callable with
// Outcome<T>) on the GUI thread afterwards, as the contract above says. `receiver` must live on the GUI
// thread.
template <typename Work, typename Deliver>
BackgroundTask runInBackground(QObject *receiver, Work work, Deliver deliver)
{
    using T = std::invoke_result_t<Work &, std::stop_token>;
    struct Job {
        Work work;
        Deliver deliver;
        QPointer<QObject> receiver; // read on the GUI thread only
        QMetaObject::Connection stopOnDestruction;
    };
    BackgroundTask task;
    task.stop_ = std::make_shared<std::stop_source>();
    detail::startJob<T>(
        receiver, std::make_shared<Job>(Job{std::move(work), std::move(deliver), {}, {}}),
        [](Job &job, const std::shared_ptr<std::stop_source> &stop) {
            return detail::runCaught<T>(job.work, stop->get_token());
        },
        task.stop_);
    return task;
}

// As runInBackground, with `work` callable as T(std::stop_token, const std::function<void(Part)> &post):
// each part it posts is handed to `deliverPart` (callable with Part) on the GUI thread, in order, before
// `deliver` gets the outcome. Parts posted after the stop was requested, or once the receiver is gone, are
// dropped.
template <typename Part, typename Work, typename DeliverPart, typename Deliver>
BackgroundTask runInBackgroundWithParts(QObject *receiver, Work work, DeliverPart deliverPart,
                                        Deliver deliver)
{
    using Post = std::function<void(Part)>;
    using T = std::invoke_result_t<Work &, std::stop_token, const Post &>;
    struct Job {
        Work work;
        Deliver deliver;
        DeliverPart deliverPart;
        QPointer<QObject> receiver; // read on the GUI thread only
        QMetaObject::Connection stopOnDestruction;
    };
    BackgroundTask task;
    task.stop_ = std::make_shared<std::stop_source>();
    auto job =
        std::make_shared<Job>(Job{std::move(work), std::move(deliver), std::move(deliverPart), {}, {}});
    detail::startJob<T>(
        receiver, job,
        [weakJob = std::weak_ptr<Job>(job)](Job &running, const std::shared_ptr<std::stop_source> &stop) {
            const Post post = [&running, weakJob, stop](Part part) {
                auto shared = std::make_shared<Part>(std::move(part));
                // The posted call holds the job only weakly: the job is released on the GUI thread with the
                // outcome, and a part that arrives after it has nothing to go to.
                // As with the outcome, the call takes its part out of itself, so the part goes on the GUI
                // thread.
                postToApplication([weakJob, stop, shared = std::move(shared)]() mutable {
                    const auto part = std::move(shared);
                    const auto job = weakJob.lock();
                    if (!job || job->receiver.isNull() || stop->stop_requested())
                        return;
                    job->deliverPart(std::move(*part));
                });
            };
            auto call = [&](std::stop_token token) { return running.work(std::move(token), post); };
            return detail::runCaught<T>(call, stop->get_token());
        },
        task.stop_);
    return task;
}

} // namespace corvane
