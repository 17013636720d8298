#include "FTPAdapter/FTPReader.h"

#include "FTPAdapter/FTPErrors.h"

namespace corvane {
namespace {

// libcurl's write callback: one block of the file into the pipe. Answers 0, which makes libcurl abandon the
// download, when the pipe was finished (closed or cancelled) before room came free.
std::size_t receive(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *pipe = static_cast<BoundedPipe *>(user);
    const std::size_t n = size * count;
    if (pipe == nullptr || data == nullptr)
        return 0;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(data), n);
    try {
        return pipe->put(bytes) == BoundedPipe::PutResult::accepted ? n : 0;
    } catch (const std::exception &error) {
        pipe->finish(ftpUnexpectedError(error)); // no exception may cross libcurl
        return 0;
    }
}

} // namespace

FTPReader::FTPReader(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset)
    : transfer_(std::move(session), std::move(path), offset)
{}

FTPReader::~FTPReader()
{
    close();
}

Bytes FTPReader::read(std::size_t maxLength, std::stop_token stop)
{
    if (maxLength == 0)
        return {};
    // A closed or stopped reader starts no download: it would fail as cancelled, and that failure would
    // reach the reads a close promises the plain end of the data.
    if (!transfer_.cancel.isRaised())
        transfer_.startOnce("app.corvane.ftp.read", [this] { runDownload(); });
    std::stop_callback cancelOnStop(stop, [this] { transfer_.stop(TransferError::cancelled()); });
    Bytes bytes = transfer_.pipe.get(maxLength);
    if (bytes.empty()) {
        if (auto failure = transfer_.pipe.failure())
            throw *failure;
    }
    return bytes;
}

void FTPReader::close() noexcept
{
    transfer_.stop(std::nullopt);
}

void FTPReader::runDownload()
{
    try {
        const auto handle = transfer_.prepareHandle(FTPConnectionPool::Use::download);
        if (transfer_.offset > 0)
            setCurlOffset(handle.get(), CURLOPT_RESUME_FROM_LARGE, transfer_.offset);
        setCurlNumber(handle.get(), CURLOPT_BUFFERSIZE, transferBufferSize);
        setCurlWriteCallback(handle.get(), receive);
        setCurlPointer(handle.get(), CURLOPT_WRITEDATA, &transfer_.pipe);
        ftpPerform(handle.handle(), "download", transfer_.path);
        transfer_.pipe.finish();
    } catch (const TransferError &error) {
        transfer_.pipe.finish(error);
    }
}

} // namespace corvane
