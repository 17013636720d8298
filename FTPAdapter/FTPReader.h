#pragma once

#include "FTPAdapter/FTPTransfer.h"
#include "TransferCore/ByteReader.h"

#include <mutex>

namespace corvane {

// Reads one file from an FTP server as a stream. The first read starts one download (RETR, after REST when
// the offset is above 0) on a thread of the session's, "app.corvane.ftp.read", whose libcurl data callback
// feeds the bounded pipe; reads take from the pipe, so at most about 4 MiB wait in memory however slow the
// caller is. Opening contacts nothing: a missing file or a refused sign-in shows at the first read. Asked to
// look at its file as it closes, a reader from the start of the file sends MDTM on the download's own
// connection right after the data (libcurl's post-transfer command), where a separate look would take three
// requests on the session's command connection: the look gives the size the server announced for the download
// (SIZE) and the time it answers after it.
class FTPReader : public ByteReader {
public:
    FTPReader(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset);
    // Closes the reader and waits for its download to end.
    ~FTPReader() override;

    // Blocks until bytes are queued or the download ended; returns as soon as any bytes are there, so it may
    // give fewer than `maxLength` before the end. Bytes received before a failure come before it. A stop
    // cancels the download: "the operation was cancelled" for this read and every later one.
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    // Stops the download without waiting for it; later reads give what was queued, then the end.
    void close() noexcept override;

    // True before the first read of a reader from offset 0 whose path can be sent in a command.
    bool lookAtClose() override;
    // The look taken with a download that ended whole; none otherwise (the caller then looks itself).
    std::optional<RemoteEntry> entryAfterClose() const override;

private:
    void runDownload();
    // Keeps what the look with the download found, when it found a time and a size.
    void keepLook(std::optional<Date> modifiedAt, std::optional<std::int64_t> size);

    FTPTransfer transfer_;
    bool started_ = false;    // the first read came (on the caller's thread)
    bool looksAtEnd_ = false; // set before the first read, read by the transfer thread it starts
    mutable std::mutex lookedAtGuard_;
    std::optional<RemoteEntry> lookedAt_;
};

} // namespace corvane
