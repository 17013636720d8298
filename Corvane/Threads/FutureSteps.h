#pragma once

// Steps that follow one another through QFutures on the GUI thread, without waiting on anything.
//
// A future carries one continuation: a second `then` on the same future silently replaces the first. Hand
// a future to one of these steps only, and give a result that several steps need through a promise of its
// own (startedPromise) that the one step fills.

#include "Corvane/Threads/Background.h"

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

// Runs `next` on `context`'s thread with what `future` came to once it has finished: its result, the
// TransferError it failed with (any other exception as protocolFailure with its text), or, when it was
// cancelled or gave no result, TransferError::cancelled(). Never once `context` has gone.
template <typename T, typename Next> void whenResult(const QFuture<T> &future, QObject *context, Next next)
{
    auto shared = std::make_shared<Next>(std::move(next));
    QFuture<T>(future)
        .then(context,
              [shared](const QFuture<T> &finished) {
                  try {
                      QFuture<T>(finished).waitForFinished(); // rethrows what the future failed with
                      if (finished.resultCount() == 0)
                          throw TransferError::cancelled();
                      (*shared)(Outcome<T>::success(finished.result()));
                  } catch (const TransferError &error) {
                      (*shared)(Outcome<T>::failure(error));
                  } catch (const std::exception &error) {
                      (*shared)(Outcome<T>::failure(
                          TransferError(TransferErrorCategory::protocolFailure, std::nullopt, error.what())));
                  }
              })
        .onCanceled(context, [shared] { (*shared)(Outcome<T>::failure(TransferError::cancelled())); });
}

} // namespace corvane
