/*
 * Uploads one file over FTP while the caller supplies its bytes piece by piece. write() puts them
 * into a bounded pipe and finish() marks their end; the first call of either starts a thread whose
 * libcurl request pulls the bytes out again through supply(). That thread leaves its outcome in
 * result_, which finish() reads only after joining it. A date or mode has to be given before
 * finish(), because the thread sends it as a command once the data has gone through.
 */
#include "FTPAdapter/FTPWriter.h"

#include "FTPAdapter/FTPErrors.h"
#include "FTPAdapter/FTPSession.h"
#include "TransferCore/CopiedFileMode.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/UnicodeText.h"

#include <cstdio>
#include <string>

namespace corvane {
namespace {

// What servers commonly give an uploaded file (0666 less the usual umask 022), which the server is left to
// give where the source's mode would not change it.
constexpr std::uint16_t serversNewFileMode = 0644;

// Gives a name and a text to the error write() throws when the pipe takes no more bytes although
// no failure was recorded; the number in the error carries no meaning.
class UploadStoppedCategory : public std::error_category {
public:
    const char *name() const noexcept override { return "app.corvane.ftp"; }
    std::string message(int) const override { return "the upload stopped before all the bytes were written"; }
};

} // namespace

// Runs on the upload thread, called by libcurl whenever it wants more data. The number of bytes
// returned may be less than it asked for, and 0 means the end of the file.
std::size_t FTPWriter::supply(char *buffer, std::size_t size, std::size_t count, void *user)
{
    auto *writer = static_cast<FTPWriter *>(user);
    if (writer == nullptr || buffer == nullptr)
        return 0;
    BoundedPipe &pipe = writer->transfer_.pipe;
    const std::size_t taken = pipe.get(reinterpret_cast<std::uint8_t *>(buffer), size * count);
    if (taken > 0)
        return taken;
    // A failed pipe also yields no bytes. Returning 0 for it would end the upload normally and
    // leave a cut-off file that counts as complete.
    if (pipe.failure())
        return CURL_READFUNC_ABORT;
    // All bytes are handed over, but libcurl ends the data connection only after the 0 below, so
    // the wait for the ticket has to happen here.
    if (writer->ticketWait_)
        writer->ticketWait_->awaitTicket(writer->uploadHandle_);
    return 0;
}

const std::error_category &uploadStoppedCategory()
{
    static const UploadStoppedCategory category;
    return category;
}

FTPWriter::FTPWriter(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset)
    : transfer_(std::move(session), std::move(path), offset)
{}

FTPWriter::~FTPWriter()
{
    // Ends the pipe first, since joining an upload that still waits for bytes would block forever.
    close();
    // The upload thread writes result_, which is destroyed before transfer_ would join it.
    transfer_.join();
}

void FTPWriter::write(std::span<const std::uint8_t> bytes, std::stop_token stop)
{
    startUpload();
    // A stop requested earlier runs the callback at once, before put(). The callback is gone when
    // write() returns, so a later stop of this token does not touch the upload.
    std::stop_callback cancelOnStop(stop, [this] { transfer_.stop(TransferError::cancelled()); });
    if (transfer_.pipe.put(bytes) == BoundedPipe::PutResult::accepted)
        return;
    if (auto failure = transfer_.pipe.failure())
        throw *failure;
    throw std::system_error(1, uploadStoppedCategory());
}

void FTPWriter::finish(std::stop_token)
{
    // Starts the upload even when write() was never called, so that an empty file is sent too.
    startUpload();
    didFinish_ = true;
    transfer_.pipe.finish();
    // The join must come before result_ is read, because the upload thread writes it without a
    // lock.
    transfer_.join();
    if (result_)
        throw *result_;
}

void FTPWriter::close() noexcept
{
    // After finish() the bytes are complete and the end stays a clean one; before it, a clean end
    // would pass a partial file off as whole, so the upload is cancelled. Does not wait for the
    // thread.
    if (didFinish_)
        transfer_.pipe.finish();
    else
        transfer_.stop(TransferError::cancelled());
}

bool FTPWriter::setModificationTimeAtFinish(Date date)
{
    // A control character such as a line break in the path would split the FTP command that
    // carries it. False tells the caller that no date will be set.
    if (!transfer_.session().setsModificationTimes() || firstControlCharacter(transfer_.path))
        return false;
    date_ = date;
    return true;
}

void FTPWriter::limitFinishedMode(std::uint16_t mode)
{
    const std::uint16_t copied = copiedFileMode(serversNewFileMode, mode);
    if (copied == serversNewFileMode)
        return;
    // The largest 16-bit value is 177777 in octal, six digits and the closing zero, so eight bytes
    // suffice. Mode 0600 gives "600", and 0044 keeps its leading zero as "044".
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(copied));
    std::string command = "SITE CHMOD " + std::string(octal) + " " + transfer_.path;
    if (!firstControlCharacter(command))
        modeCommand_ = std::move(command);
}

void FTPWriter::sendAfterUpload(const CurlRequestHandle &handle, const std::string &command,
                                const char *operation) const
{
    // Clears the upload's options, which would otherwise apply to this request too, but leaves the
    // open connection alone. The reset also drops the URL and the session's settings, hence the
    // new prepare().
    curl_easy_reset(handle.get());
    FTPSession &session = transfer_.session();
    session.prepare(handle.get(), session.parentFolderURL(transfer_.path), transfer_.cancel);
    session.performCommands(handle, {command}, operation, transfer_.path);
}

// Does not throw: the file is already on the server, so a failure here is logged and leaves
// result_ empty.
void FTPWriter::setDateAfterUpload(const CurlRequestHandle &handle) const noexcept
{
    if (!date_)
        return;
    try {
        transfer_.session().setDate(
            *date_, transfer_.path,
            [&](const std::string &command) { sendAfterUpload(handle, command, "set the date"); },
            transfer_.stopped());
    } catch (...) {
        logCurrentFailure("FTPWriter", "the date of " + transfer_.path + " on " +
                                           transfer_.session().endpoint().host +
                                           " could not be set; the upload counts, with the server's date");
    }
}

void FTPWriter::setModeAfterUpload(const CurlRequestHandle &handle) const noexcept
{
    if (!modeCommand_)
        return;
    try {
        sendAfterUpload(handle, *modeCommand_, "set the mode");
    } catch (...) {
        logCurrentFailure("FTPWriter", "the mode of " + transfer_.path + " on " +
                                           transfer_.session().endpoint().host + " could not be set");
    }
}

void FTPWriter::watchForTicket(FTPConnectionPool::Lease &handle)
{
    FTPSession &session = transfer_.session();
    if (session.endpoint().transferProtocol == TransferProtocol::ftp)
        return;
    // An empty ticketWait_ means there is nothing to wait for, and supply(), keepOnlyWithTicket()
    // and runUpload() all go by that; so a wait that could not be set up is discarded.
    if (!session.expectsUploadTickets() || (ticketWait_.emplace().watch(handle.get()) != CURLE_OK)) {
        ticketWait_.reset();
        handle.closeAfterUse(); // the next data connection would have no ticket to resume
    }
}

// Called after a successful upload. The session is told of the missing ticket, and this connection
// is not kept for the next transfer.
void FTPWriter::keepOnlyWithTicket(FTPConnectionPool::Lease &handle)
{
    if (!ticketWait_ || ticketWait_->outcome() != UploadTicketWait::Outcome::missing)
        return;
    transfer_.session().noteUploadTicketMissing();
    handle.closeAfterUse();
}

void FTPWriter::startUpload()
{
    transfer_.startOnce("app.corvane.ftp.write", FTPTransfer::Runner::ownThread, [this] { runUpload(); });
}

// Appending is right only if the server's file ends exactly where this upload begins. With an
// offset of 4096 and 4000 bytes on the server, the new data would land 96 bytes too early.
void FTPWriter::checkServerSize() const
{
    const auto size = transfer_.session().fileSize(transfer_.path, "upload", transfer_.stopped());
    const std::string start = "upload failed for " + transfer_.path + ": ";
    if (!size)
        throw TransferError::unsupported(
            start + "the server did not tell the size of its file, so nothing was appended");
    if (*size != transfer_.offset)
        throw TransferError::unsupported(start + "the server's file holds " + std::to_string(*size) +
                                         " bytes, not the " + std::to_string(transfer_.offset) +
                                         " this upload continues after, so nothing was appended");
}

void FTPWriter::runUpload()
{
    try {
        if (transfer_.offset > 0)
            checkServerSize();
        auto handle = transfer_.prepareHandle(FTPConnectionPool::Use::upload);
        uploadHandle_ = handle.get();
        watchForTicket(handle);
        // Makes libcurl send APPE instead of STOR, which would replace the bytes already there.
        if (transfer_.offset > 0)
            setCurlNumber(handle.get(), CURLOPT_APPEND, 1);
        setCurlGracefulClose(handle.get());
        setCurlNumber(handle.get(), CURLOPT_UPLOAD, 1);
        setCurlNumber(handle.get(), CURLOPT_UPLOAD_BUFFERSIZE, transferBufferSize);
        setCurlReadCallback(handle.get(), supply);
        setCurlPointer(handle.get(), CURLOPT_READDATA, this);
        try {
            ftpPerform(handle.handle(), "upload", transfer_.path);
        } catch (...) {
            if (ticketWait_)
                handle.closeAfterUse(); // the failed upload may have spent the ticket
            throw;
        }
        keepOnlyWithTicket(handle);
        // The request can succeed although the pipe was stopped late, after libcurl took the last
        // byte. That still counts as a failure, and neither date nor mode is sent.
        result_ = transfer_.pipe.failure();
        if (!result_) {
            setDateAfterUpload(handle.handle());
            setModeAfterUpload(handle.handle());
        }
    } catch (const TransferError &error) {
        result_ = error;
    } catch (const std::exception &error) {
        // Caught here rather than left to startOnce(), which would tell only the pipe, while
        // finish() looks at result_.
        result_ = ftpUnexpectedError(error);
    }
    // Reached on success and failure alike, so a write() waiting for room in the pipe is released
    // and can throw the failure.
    transfer_.pipe.finish(result_);
}

} // namespace corvane
