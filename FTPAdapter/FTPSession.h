#pragma once

// The file service of one FTP or FTPS server (protocols ftp, ftpsExplicit, ftpsImplicit), over libcurl's
// easy interface. Every operation is one or more libcurl requests:
// - Home folder, listings and commands run one at a time on the session's serial queue "app.corvane.ftp",
//   all on one easy handle that is reset, not recreated, between requests, so that libcurl keeps the
//   signed-in control connection for the next one.
// - Each reader runs its one download on a thread an earlier one left (runTransfer), each writer its upload
// on
//   a thread of its own, with a handle it borrows from the session's pool for that transfer
//   (FTPConnectionPool), so that the transfers one after another on a handle share its signed-in connection.
// Security rules that every request follows (prepare): the host must be a host name or an IP literal; the
// user name and password may hold no control characters (they would end the command line); paths reach the
// server as written ("/../" is never resolved by libcurl); with FTPS, TLS covers the control and the data
// connections, TLS 1.2 or newer, with certificate and host-name verification always on. libcurl's verbose
// output is never turned on: it would write the password to the log.
//
// A server that answers MLSD with "unknown command" (500, 502) is listed with LIST at once from then on,
// which saves a request per listing.
//
// A lookup (stat) asks the server for the entry's date and size first (MDTM and SIZE on the command
// connection), which answer for a plain file to the second; a folder, a link, something unreadable or nothing
// is looked up in its folder's listing, kept a short while for the next lookups there (FolderListingMemo.h).
//
// The session's first command request that succeeds also asks for the server's features (FTPFeatures.h):
// until then `timestamps` is unknown. Afterwards dates are set with MFMT where the server offers it, else
// with the two-argument MDTM where it lists MDTM. Whether a server takes that form shows only by trying: the
// first date set with it is read back (MDTM), and a refusal or a different date makes `timestamps`
// unsupported for the rest of the session. Until that first try ends, `timestamps` counts as supported, so
// that the first upload's date is tried at all.
//
// Every wait on the server is bounded (FTPTimeouts.h): the connection with its greeting, TLS and sign-in by
// the connect time-out, each later reply by the response time-out. A home folder or listing request to a
// server that never answered fails with timedOut, "the server <host> did not answer within <N> s".
//
// Creating a session contacts nothing; the first request signs in. A session is shared
// (std::shared_ptr, made by create) and has no close: it ends with its last holder, which cleans up the
// handle and closes its connections.

#include "CurlClient/CurlLibrary.h"
#include "FTPAdapter/FTPConnectionPool.h"
#include "FTPAdapter/FTPCredentials.h"
#include "FTPAdapter/FTPFeatures.h"
#include "FTPAdapter/FTPTimeouts.h"
#include "FTPAdapter/FTPURL.h"
#include "FTPAdapter/FolderListingMemo.h"
#include "FTPAdapter/ListingParser.h"
#include "TransferCore/CancelFlag.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Queue/QueueTasks.h"
#include "TransferCore/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class FTPSession : public FileService, public std::enable_shared_from_this<FTPSession> {
public:
    static constexpr std::size_t listingLimit = 64 * 1024 * 1024;

    // Stores them; opens nothing and checks nothing.
    static std::shared_ptr<FTPSession> create(Endpoint endpoint, FTPCredentials credentials,
                                              FTPTimeouts timeouts = {});

    const Endpoint &endpoint() const { return endpoint_; }
    const std::string &queueLabel() const { return queue_.label(); }

    // FileService. Every blocking operation honours its stop token: a request not yet started fails at once
    // with cancelled, a running one is aborted by libcurl's progress check.
    Capabilities capabilities() const override;
    std::string homeDirectory(std::stop_token stop) override;
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override;
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override;
    RemoteEntry stat(const std::string &path, std::stop_token stop) override;
    void makeDirectory(const std::string &path, std::stop_token stop) override;
    void remove(const std::string &path, std::stop_token stop) override;
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override;
    // With the server's date command (setDate); the contract's refusal where it has none, or before the
    // features are known.
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override;
    // Contact nothing: the transfer starts on the first read, write or finish.
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;

    // The set-up shared by every request, on any handle (the queue's, or a reader's or writer's own): URL,
    // sign-in, time-outs, cancellation through `flag`, passive mode, TLS. Throws TransferError before
    // anything is sent when a rule above is broken or an option is refused. Any thread.
    void prepare(CURL *handle, const std::string &url, const CancelFlag &flag) const;

    // The size the server reports for the file at `path` (SIZE), none when it reports none; a failed request
    // is the error of `operation` on `path`. Runs on the queue like a listing; blocks.
    std::optional<std::int64_t> fileSize(const std::string &path, std::string_view operation,
                                         std::stop_token stop);

    // A handle for one streamed transfer, with the connection an earlier transfer left signed in where there
    // is one (FTPConnectionPool::lend); `cancel` ends a wait for one. Any thread.
    FTPConnectionPool::Lease lendTransferHandle(FTPConnectionPool::Use use, const CancelFlag &cancel)
    {
        return transfers_.lend(use, cancel);
    }

    // Runs one transfer on a thread named `label`: an idle one an earlier transfer left
    // (it waits a short while for the next, QueueTasks), else a new one, so that a folder of small files
    // starts no thread per file. Throws std::system_error when no thread is idle and none can be started.
    // Any thread.
    void runTransfer(const std::string &label, std::function<void()> work);

    // The folder URL of the parent of `path`, where command requests about `path` run.
    std::string parentFolderURL(const std::string &path) const;

    // On a handle that prepare set up with parentFolderURL(path): sends `lines` after the one CWD there and
    // transfers nothing; a refusal is the error of `operation` on `path`. Blocks.
    static void performCommands(const CurlRequestHandle &handle, const std::vector<std::string> &lines,
                                std::string_view operation, const std::string &path);

    // Whether the server sets dates (MFMT, or the two-argument MDTM not yet refused), as far as known. Any
    // thread; does not block.
    bool setsModificationTimes() const;

    // Sets the date of `path` to `date`, to the second: hands the server's date command to `send`, which
    // sends it (on any connection) and throws the server's refusal. The first two-argument MDTM is then read
    // back (on the session's queue, so `send` must not run there); a refusal of it, or a date read back that
    // differs, makes the session set no more dates and throws. Blocks; any thread but the session's queue.
    using SendCommand = std::function<void(const std::string &command)>;
    void setDate(Date date, const std::string &path, const SendCommand &send, std::stop_token stop);

    // Over FTPS: false once an upload waited in vain for the server's new TLS session ticket
    // (UploadTicketWait.h), after which every upload signs in on a connection of its own. Any thread.
    bool expectsUploadTickets() const { return !lacksUploadTickets_; }
    void noteUploadTicketMissing() { lacksUploadTickets_ = true; }

    // The URL of `path` on this server.
    std::string urlOf(std::string_view path, FTPURLKind kind) const;

private:
    FTPSession(Endpoint endpoint, FTPCredentials credentials, FTPTimeouts timeouts);

    enum class ListCommand { mlsd, list };

    // Runs `body(handle, flag)` on the queue with the reset reusable handle (a CurlRequestHandle) and a new
    // cancel flag that `stop` raises; blocks until it has run and returns its result or rethrows its error.
    template <typename Body> auto perform(Body body, std::stop_token stop);
    const CurlRequestHandle &commandHandle(); // only on the queue
    // prepare for a request on the queue, which also asks for the server's features while they are unknown.
    void prepareCommand(CURL *handle, const std::string &url, const CancelFlag &flag);
    // On the queue, after a request that prepareCommand set up has succeeded.
    void learnFeatures();

    FTPListing fetchListing(const std::string &path, ListCommand command, std::stop_token stop);
    // MLSD where the server may have it, else LIST (listDirectoryLenient without keeping the listing).
    ListingResult fetchAnyListing(const std::string &path, std::stop_token stop);
    // The entry at `path` when the server tells its size and date (MDTM, SIZE): a plain file. None when it
    // does not (a folder, a link to one, something unreadable, nothing, or a server without the commands);
    // a cancelled request, a refused sign-in, a lost connection or an untrusted certificate throw.
    std::optional<RemoteEntry> statPlainFile(const std::string &path, std::stop_token stop);
    // Before a change to `path`: its folder's kept listing no longer answers for it.
    void markChanged(const std::string &path);
    // Sends `lines` after one CWD to the folder of `path`; `operation` and `path` name a failure.
    void runCommands(const std::vector<std::string> &lines, const std::string &operation,
                     const std::string &path, std::stop_token stop);

    const Endpoint endpoint_;
    const FTPCredentials credentials_;
    const FTPTimeouts timeouts_;
    // How the server sets dates, as far as known.
    enum class DateSetting {
        unknown,   // the features are not known yet
        mfmt,      // FEAT lists MFMT
        mdtmToTry, // FEAT lists MDTM, not MFMT: the two-argument form is tried with the first date set
        mdtm,      // the two-argument form set a date that the server reported back
        none,      // neither, or the two-argument form was refused or not kept
    };
    // The command for `date` on `path`, none where the server sets no dates.
    std::optional<std::string> dateCommand(Date date, const std::string &path) const;
    std::atomic<DateSetting> dateSetting_{DateSetting::unknown};
    std::atomic<bool> lacksMlsd_{false}; // the server answered MLSD with "unknown command"
    std::atomic<bool> lacksUploadTickets_{false};
    const CurlStringList askFeatures_{{"*FEAT"}};
    FeatureReply featureReply_; // touched only on queue_, like the two below
    bool isAskingFeatures_ = false;
    FolderListingMemo listings_;
    FTPConnectionPool transfers_;
    QueueTasks transferThreads_; // every transfer has ended before the session goes: each holds it
    CurlRequestHandle commands_; // touched only on queue_
    SerialQueue queue_;          // declared last: it stops before the handle goes
};

} // namespace corvane
