#include "FTPAdapter/FTPTransfer.h"

#include "FTPAdapter/FTPErrors.h"
#include "FTPAdapter/FTPSession.h"

#include <exception>

namespace corvane {

FTPTransfer::FTPTransfer(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset)
    : path(std::move(path)), offset(offset), session_(std::move(session))
{}

FTPTransfer::~FTPTransfer()
{
    join();
}

void FTPTransfer::startOnce(std::string_view label, std::function<void()> body)
{
    std::lock_guard lock(started_);
    if (isRunning_)
        return;
    isRunning_ = true;
    // The promise goes with the run: the transfer may be gone as soon as the run has said it ended.
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    try {
        session_->runTransfer(std::string(label), [this, body = std::move(body), ended] {
            try {
                body();
            } catch (const std::exception &error) {
                pipe.finish(ftpUnexpectedError(error));
            }
            ended->set_value();
        });
    } catch (...) {
        ended_ = {};
        throw;
    }
}

void FTPTransfer::join()
{
    std::lock_guard lock(started_);
    if (ended_.valid())
        ended_.wait();
}

void FTPTransfer::stop(std::optional<TransferError> error)
{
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
