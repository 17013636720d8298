#pragma once

#include "FTPAdapter/FTPTransfer.h"
#include "TransferCore/ByteReader.h"

namespace corvane {

// Reads one file from an FTP server as a stream. The first read starts one download (RETR, after REST when
// the offset is above 0) on a thread of its own, "app.corvane.ftp.read", whose libcurl data callback feeds
// the bounded pipe; reads take from the pipe, so at most about 4 MiB wait in memory however slow the caller
// is. Opening contacts nothing: a missing file or a refused sign-in shows at the first read.
class FTPReader : public ByteReader {
public:
    FTPReader(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset);
    // Closes the reader and waits for its thread to end.
    ~FTPReader() override;

    // Blocks until bytes are queued or the download ended; returns as soon as any bytes are there, so it may
    // give fewer than `maxLength` before the end. Bytes received before a failure come before it. A stop
    // cancels the download: "the operation was cancelled" for this read and every later one.
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    // Stops the download without waiting for it; later reads give what was queued, then the end.
    void close() noexcept override;

private:
    void runDownload();

    FTPTransfer transfer_;
};

} // namespace corvane
