#pragma once

#include "FTPAdapter/FTPTransfer.h"
#include "FTPAdapter/UploadTicketWait.h"
#include "TransferCore/ByteWriter.h"

#include <atomic>
#include <system_error>

namespace corvane {

// Writes one file to an FTP server as a stream. The first write (or finish) starts one upload on a thread of
// its own, "app.corvane.ftp.write", whose libcurl read callback takes from the bounded pipe; writes
// wait while about 4 MiB are queued. Offset 0 stores a new file (STOR). A positive offset continues a file by
// appending to it (APPE), which only makes sense when the server's file holds exactly `offset` bytes:
// APPE itself takes no position. So before appending, the writer asks the server for the file's size
// (SIZE, on the session's command connection) and refuses to append when the answer is missing or
// different, rather than leave a file with a gap or a repeated stretch. The upload's own connection carries
// nothing before the upload: with libcurl, a size request before an upload on one connection let a server
// (pyftpdlib over TLS) lose the upload's last bytes and still answer 226.
// Where the server sets dates (MFMT, or the two-argument MDTM; FTPSession::setDate), a date asked for before
// finish is set right after the upload, on the same connection; a refusal of it is logged, and the upload
// still counts as done. So is the mode of a copy whose
// source is executable or kept from others (limitFinishedMode), with SITE CHMOD, which not every server
// takes. Over FTPS the upload's connection is kept for the next transfer once the server's new TLS session
// ticket came in (UploadTicketWait.h); otherwise it is closed after the upload, and the session's later
// uploads each sign in on a connection of their own. Opening contacts nothing; failures show at the first
// write, or at finish.
class FTPWriter : public ByteWriter {
public:
    FTPWriter(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset);
    // Closes the writer (cancelling an unfinished upload) and waits for its upload to end.
    ~FTPWriter() override;

    // Blocks while the pipe is full. Fails with the upload's error once it failed, with "the operation was
    // cancelled" once stopped, and with uploadStoppedCategory() code 1 after an upload that ended without
    // failure.
    void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override;

    bool canSync() const override { return false; }

    // True, and the upload sets `date` when it ends, where the server sets dates as far as known; false
    // otherwise.
    bool setModificationTimeAtFinish(Date date) override;
    void sync(std::stop_token) override {}

    // Before the first write, with the source's mode: the upload ends with "SITE CHMOD" to 0644 made a copy
    // of it (copiedFileMode) where that is not 0644, so a script stays executable and a private file private.
    // Other files keep the mode the server gives them.
    void limitFinishedMode(std::uint16_t mode) override;

    // Ends the data and blocks until the server answered; throws the upload's error. Not cancellable: the
    // server's answer is always awaited. One call per writer.
    void finish(std::stop_token stop) override;

    // Before finish: cancels the upload without waiting (what the server stored stays). After: nothing.
    void close() noexcept override;

private:
    // libcurl's read callback (`user`: the writer): the next queued bytes of the file. At the end of the data
    // it answers 0, which completes the upload (after the wait for a ticket), or, when the pipe carries a
    // failure (the writer was closed or stopped), aborts it.
    static std::size_t supply(char *buffer, std::size_t size, std::size_t count, void *user);

    void startUpload(); // the first time only; any thread
    void runUpload();
    // Over FTPS: waits for the ticket at the data's end where the session's uploads get one, else lets the
    // connection go after the upload. Then keeps it only when the ticket came.
    void watchForTicket(FTPConnectionPool::Lease &handle);
    void keepOnlyWithTicket(FTPConnectionPool::Lease &handle);
    void checkServerSize() const;
    // After a successful upload, on its handle: sends `command`; throws the server's refusal.
    void sendAfterUpload(const CurlRequestHandle &handle, const std::string &command,
                         const char *operation) const;
    // The date and the mode asked for, where they were; a refusal is logged.
    void setDateAfterUpload(const CurlRequestHandle &handle) const noexcept;
    void setModeAfterUpload(const CurlRequestHandle &handle) const noexcept;

    FTPTransfer transfer_;
    std::atomic<bool> didFinish_{false};
    // Set before finish, read by the upload thread once the pipe's end (which finish makes) let the upload
    // end: the pipe's lock orders the two.
    std::optional<Date> date_;
    std::optional<std::string> modeCommand_; // set before the first write starts the upload thread
    std::optional<TransferError> result_;    // written by the upload thread before it ends, read after join
    // Touched only by the upload thread.
    CURL *uploadHandle_ = nullptr;
    std::optional<UploadTicketWait> ticketWait_;
};

// The domain of the error a write gets after the upload ended without failure ("app.corvane.ftp"); its
// code 1 reads "the upload stopped before all the bytes were written".
const std::error_category &uploadStoppedCategory();

} // namespace corvane
