#pragma once

#include "TransferCore/FileService.h"
#include "TransferCore/ServiceNotReady.h"

#include <memory>
#include <stop_token>

namespace corvane {

// Hands a transfer the service of one side, and is told when a service stopped working.
class FileServiceProvider {
public:
    virtual ~FileServiceProvider() = default;

    // Blocks (a provider may connect). The service to use now. Throws TransferError when it cannot give one,
    // and ServiceNotReady rather than wait for a person (a question of the connect that makes the service).
    virtual std::shared_ptr<FileService> service(std::stop_token stop) = 0;

    // Tells the provider that `service`, which it handed out, stopped working, so that the next service()
    // does not hand it out again. Never fails.
    virtual void invalidate(const std::shared_ptr<FileService> &service) noexcept = 0;
};

// The provider around one fixed service: service() always gives it; invalidate does nothing.
class StaticFileServiceProvider final : public FileServiceProvider {
public:
    explicit StaticFileServiceProvider(std::shared_ptr<FileService> wrapped) : wrapped_(std::move(wrapped)) {}

    std::shared_ptr<FileService> service(std::stop_token) override { return wrapped_; }
    void invalidate(const std::shared_ptr<FileService> &) noexcept override {}

    const std::shared_ptr<FileService> &wrapped() const { return wrapped_; }

private:
    std::shared_ptr<FileService> wrapped_;
};

} // namespace corvane
