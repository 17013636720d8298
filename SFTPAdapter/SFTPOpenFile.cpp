#include "SFTPAdapter/SFTPOpenFile.h"

#include "SFTPAdapter/ConnectionStateErrors.h"

#include <utility>

namespace corvane {

SFTPOpenFile::SFTPOpenFile(std::shared_ptr<SFTPBridge> bridge, std::shared_ptr<SFTPFile> file)
    : bridge_(std::move(bridge)), file_(std::move(file))
{}

void SFTPOpenFile::requireOpen() const
{
    bridge_->requireOpen();
    if (file_->closed)
        throw connectionClosedError();
}

void SFTPOpenFile::close() noexcept
{
    if (std::exchange(closeRequested_, true))
        return;
    try {
        bridge_->perform([this](SFTPBridge &bridge) { bridge.closeFile(*file_); });
    } catch (...) {
    }
}

} // namespace corvane
