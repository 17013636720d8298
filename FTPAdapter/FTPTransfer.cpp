/*
 * Runs the body of one file transfer at most once, on a kept or a new thread, and lets other
 * threads stop it or wait for its end. startOnce() pairs the run with a promise that join() waits
 * on. stop() does not take the lock that join() holds while it waits, so it can still end the run
 * then.
 */
#include "FTPAdapter/FTPTransfer.h"

#include "FTPAdapter/FTPErrors.h"
#include "FTPAdapter/FTPSession.h"
#include "TransferCore/ThreadName.h"

#include <exception>

namespace corvane {

FTPTransfer::FTPTransfer(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset)
    : path(std::move(path)), offset(offset), session_(std::move(session))
{}

FTPTransfer::~FTPTransfer()
{
    join();
}

void FTPTransfer::startOnce(std::string_view label, Runner runner, std::function<void()> body)
{
    std::lock_guard lock(started_);
    if (isRunning_)
        return;
    isRunning_ = true;
    // The promise goes with the run: the transfer may be gone as soon as the run has said it ended.
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    auto run = [this, body = std::move(body), ended] {
        try {
            body();
        } catch (const std::exception &error) {
            // The other side may be waiting on the pipe, so the failure has to reach it there.
            pipe.finish(ftpUnexpectedError(error));
        }
        // Must stay the last step: once join() returns, the destructor may free the pipe and the
        // flag the body used.
        ended->set_value();
    };
    try {
        if (runner == Runner::sessionThread)
            session_->runTransfer(std::string(label), std::move(run));
        else
            thread_ = std::thread([label = std::string(label), run = std::move(run)] {
                setCurrentThreadName(label);
                run();
            });
    } catch (...) {
        // No run will end, so join() must find nothing to wait for.
        ended_ = {};
        throw;
    }
}

void FTPTransfer::join()
{
    std::lock_guard lock(started_);
    // A thread the session keeps cannot be joined here, so the future marks the end of the run; an
    // own thread is joined as well.
    if (ended_.valid())
        ended_.wait();
    if (thread_.joinable())
        thread_.join();
}

void FTPTransfer::stop(std::optional<TransferError> error)
{
    // The flag goes up before the pipe ends, so a transfer woken by the pipe already finds itself
    // cancelled.
    cancel.raise();
    stopSource_.request_stop();
    pipe.finish(std::move(error));
}

FTPConnectionPool::Lease FTPTransfer::prepareHandle(FTPConnectionPool::Use use) const
{
    FTPConnectionPool::Lease handle = session_->lendTransferHandle(use, cancel);
    session_->prepare(handle.get(), session_->urlOf(path, FTPURLKind::file), cancel);
    return handle;
}

} // namespace corvane
