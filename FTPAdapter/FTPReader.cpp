#include "FTPAdapter/FTPReader.h"

#include "FTPAdapter/FTPErrors.h"
#include "FTPAdapter/ListingDates.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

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

// libcurl's header callback: every reply line of the server, of which the last one is kept.
std::size_t keepLastReply(char *data, std::size_t size, std::size_t count, void *user)
{
    const std::size_t n = size * count;
    if (data != nullptr && user != nullptr)
        static_cast<std::string *>(user)->assign(data, n);
    return n;
}

// The time in an MDTM answer ("213 YYYYMMDDHHMMSS", perhaps a fraction, the line end); none for any other
// line.
std::optional<Date> mdtmAnswer(std::string_view line)
{
    if (!line.starts_with("213 "))
        return std::nullopt;
    line.remove_prefix(4);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return factTime(line);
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
    started_ = true;
    if (!transfer_.cancel.isRaised())
        transfer_.startOnce("app.corvane.ftp.read", FTPTransfer::Runner::sessionThread,
                            [this] { runDownload(); });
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

bool FTPReader::lookAtClose()
{
    if (started_ || transfer_.offset != 0 || firstControlCharacter(transfer_.path))
        return false;
    looksAtEnd_ = true;
    return true;
}

std::optional<RemoteEntry> FTPReader::entryAfterClose() const
{
    std::lock_guard lock(lookedAtGuard_);
    return lookedAt_;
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
        // "*": a refused MDTM leaves the download whole; the look is then none.
        const CurlStringList look({"*MDTM " + transfer_.path});
        std::string lastReply;
        if (looksAtEnd_) {
            setCurlList(handle.get(), CURLOPT_POSTQUOTE, look);
            setCurlHeaderCallback(handle.get(), keepLastReply);
            setCurlPointer(handle.get(), CURLOPT_HEADERDATA, &lastReply);
        }
        ftpPerform(handle.handle(), "download", transfer_.path);
        if (looksAtEnd_)
            keepLook(mdtmAnswer(lastReply), curlInfoOffset(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T));
        transfer_.pipe.finish();
    } catch (const TransferError &error) {
        transfer_.pipe.finish(error);
    }
}

void FTPReader::keepLook(std::optional<Date> modifiedAt, std::optional<std::int64_t> size)
{
    if (!modifiedAt || !size || *size < 0)
        return;
    RemoteEntry entry;
    entry.name = std::string(PathText::lastComponent(transfer_.path));
    entry.size = size;
    entry.modifiedAt = modifiedAt;
    entry.modifiedPrecision = DatePrecision::second;
    std::lock_guard lock(lookedAtGuard_);
    lookedAt_ = std::move(entry);
}

} // namespace corvane
