#pragma once

// Steps that follow one another through QFutures on the GUI thread, without waiting on anything.

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>

namespace corvane {

// A promise already started, shared by the steps that end it. One that is dropped unfinished cancels its
// future.
template <typename T = void> std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// Runs `next` on `context`'s thread once `future` has finished, also when it was cancelled; never once
// `context` has gone.
template <typename Next> void whenFinished(const QFuture<void> &future, QObject *context, Next next)
{
    QFuture<void>(future).then(context, next).onCanceled(context, next);
}

} // namespace corvane
