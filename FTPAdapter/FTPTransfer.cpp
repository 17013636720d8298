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

void FTPTransfer::startOnce(std::string_view label, std::function<void()> body)
{
    std::lock_guard lock(started_);
    if (isRunning_)
        return;
    isRunning_ = true;
    thread_ = std::thread([this, label = std::string(label), body = std::move(body)] {
        setCurrentThreadName(label);
        try {
            body();
        } catch (const std::exception &error) {
            pipe.finish(ftpUnexpectedError(error));
        }
    });
}

void FTPTransfer::join()
{
    std::lock_guard lock(started_);
    if (thread_.joinable())
        thread_.join();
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
