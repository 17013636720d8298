/*
 * Carries out file-service calls as libcurl requests to one FTP server. Commands, listings and
 * lookups go through perform, which runs a body on the serial queue with the one reused handle and
 * a fresh cancel flag, and waits for it. The body calls prepareCommand first, then sets its own
 * options, then sends the request. What one request learns steers later ones: the feature reply
 * decides how dates are set, an unknown MLSD sends listings straight to LIST, and kept listings
 * answer lookups in the same folder. Streamed transfers use the same prepare, but on other handles
 * and threads.
 */
#include "FTPAdapter/FTPSession.h"

#include "FTPAdapter/FTPErrors.h"
#include "FTPAdapter/FTPProgressCallback.h"
#include "FTPAdapter/FTPReader.h"
#include "FTPAdapter/FTPWriter.h"
#include "FTPAdapter/ListingCollector.h"
#include "FTPAdapter/ListingParser.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <stop_token>
#include <utility>

namespace corvane {
namespace {

using Category = TransferErrorCategory;

// The parent folder and the name of `path`: a trailing "/" ignored, an empty parent read as "/".
std::pair<std::string, std::string> parentAndName(std::string_view path)
{
    // The size check leaves "/" itself whole. One slash at most is dropped.
    if (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    // A bare name such as "a.txt" counts as lying in the root: "/" and "a.txt".
    if (slash == std::string_view::npos)
        return {"/", std::string(path)};
    std::string parent(path.substr(0, slash));
    // "/a/b/" gives "/a" and "b". For "/a" nothing stands before the slash, so the parent becomes
    // "/".
    return {parent.empty() ? "/" : parent, std::string(path.substr(slash + 1))};
}

// Clears a request's options from the reused handle when the request ends: its progress data is the
// request's cancel flag, which goes with it, and cleaning up the handle at the session's end reports
// progress while it signs off.
struct ClearedAtEnd {
    CURL *handle;
    // The reset drops options but not libcurl's live connections, so the sign-in serves the next
    // request.
    ~ClearedAtEnd() { curl_easy_reset(handle); }
};

} // namespace

// Uses new because std::make_shared cannot reach the private constructor. The shared_ptr is needed
// from the start: openReader and openWriter call shared_from_this.
std::shared_ptr<FTPSession> FTPSession::create(Endpoint endpoint, FTPCredentials credentials,
                                               FTPTimeouts timeouts)
{
    return std::shared_ptr<FTPSession>(new FTPSession(std::move(endpoint), std::move(credentials), timeouts));
}

FTPSession::FTPSession(Endpoint endpoint, FTPCredentials credentials, FTPTimeouts timeouts)
    : endpoint_(std::move(endpoint)), credentials_(std::move(credentials)), timeouts_(timeouts),
      queue_("app.corvane.ftp")
{}

std::string FTPSession::urlOf(std::string_view path, FTPURLKind kind) const
{
    return FTPURL::url(endpoint_.host, endpoint_.port, endpoint_.transferProtocol, path, kind);
}

// Checks and options come before any network traffic, so a throw here means nothing was sent.
// Callers add their own options afterwards, since some of them replace what is set here.
void FTPSession::prepare(CURL *handle, const std::string &url, const CancelFlag &flag) const
{
    // A request may have waited behind others; if it was cancelled meanwhile, it ends here without
    // contacting the server.
    if (flag.isRaised())
        throw TransferError::cancelled();
    if (!FTPURL::isValidHost(endpoint_.host))
        throw TransferError(Category::protocolFailure, std::nullopt,
                            "the server address is not a host name or an IP address, so it was not used");
    ftpCheckOption(setCurlText(handle, CURLOPT_URL, url), "the address", Category::protocolFailure);
    // libcurl would otherwise squash "/../" and "/./" in the URL, so that a path named one folder and the
    // request reached another.
    ftpCheckOption(setCurlNumber(handle, CURLOPT_PATH_AS_IS, 1), "the address", Category::protocolFailure);
    // The error text leaves out both values, so the password cannot end up in a message.
    if (!FTPURL::hasNoControlCharacters(credentials_.username) ||
        !FTPURL::hasNoControlCharacters(credentials_.password))
        throw TransferError(
            Category::authentication, std::nullopt,
            "the user name or password contains a line break or another control character, so "
            "it was not sent");

    setCurlText(handle, CURLOPT_USERNAME, credentials_.username);
    setCurlText(handle, CURLOPT_PASSWORD, credentials_.password);
    // libcurl takes this option and the response time-out in whole seconds, so both durations must
    // count seconds.
    setCurlNumber(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts_.connect.count()));
    // Together with the limit below: a transfer that stays under 1 byte per second for 60 seconds
    // fails. A slow but moving transfer goes on, a stalled one does not hold its thread for ever.
    setCurlNumber(handle, CURLOPT_LOW_SPEED_TIME, 60);
    setCurlNumber(handle, CURLOPT_LOW_SPEED_LIMIT, 1);
    setCurlNumber(handle, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(timeouts_.response.count()));
    // Requests run on several threads, and libcurl's signal-based time-outs do not suit a
    // multi-threaded program.
    setCurlNumber(handle, CURLOPT_NOSIGNAL, 1);
    // Data connections go to the control connection's address, not the one in the PASV reply,
    // which is often an unreachable private address when the server is behind NAT.
    setCurlNumber(handle, CURLOPT_FTP_SKIP_PASV_IP, 1);
    // Without a write callback libcurl prints received data to standard output. A listing or
    // download installs its own callback after prepare.
    setCurlDiscardOutput(handle);

    // libcurl calls the progress callback only once CURLOPT_NOPROGRESS is 0. If one of the three
    // settings failed, the request could not be cancelled, so the first failure is kept and
    // thrown.
    CURLcode hook = setCurlProgressCallback(handle, ftpProgressCallback);
    const CURLcode data = setCurlPointer(handle, CURLOPT_XFERINFODATA, progressData(flag));
    const CURLcode progress = setCurlNumber(handle, CURLOPT_NOPROGRESS, 0);
    for (const CURLcode next : {data, progress})
        hook = hook != CURLE_OK ? hook : next;
    ftpCheckOption(hook, "cancellation", Category::protocolFailure);

    // Tries EPSV first; libcurl falls back to PASV when the server refuses it.
    setCurlNumber(handle, CURLOPT_FTP_USE_EPSV, 1);
    // One CWD with the whole folder path instead of one for each component: /a/b/c costs one round
    // trip, not three.
    setCurlNumber(handle, CURLOPT_FTP_FILEMETHOD, CURLFTPMETHOD_SINGLECWD);

    if (endpoint_.transferProtocol == TransferProtocol::ftp)
        return;
    // CURLUSESSL_ALL fails the request when the server offers no TLS, rather than going on in
    // clear text. The protective options here are checked one by one, so that a libcurl build
    // refusing one stops the request too.
    ftpCheckOption(setCurlNumber(handle, CURLOPT_USE_SSL, CURLUSESSL_ALL), "TLS", Category::trust);
    // libcurl's first offer is "AUTH SSL", the form from before the standard, which some servers refuse or
    // read differently: the standard "AUTH TLS" goes first.
    ftpCheckOption(setCurlNumber(handle, CURLOPT_FTPSSLAUTH, CURLFTPAUTH_TLS), "TLS", Category::trust);
    ftpCheckOption(setCurlNumber(handle, CURLOPT_SSL_VERIFYPEER, 1), "certificate verification",
                   Category::trust);
    // The peer check covers the certificate's chain, this one its name: 2 demands that the name
    // match the host. Neither replaces the other.
    ftpCheckOption(setCurlNumber(handle, CURLOPT_SSL_VERIFYHOST, 2), "host name verification",
                   Category::trust);
    // This is the lowest version allowed, so TLS 1.3 can still be agreed on.
    ftpCheckOption(setCurlNumber(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2), "TLS 1.2",
                   Category::trust);
    // The certificate's names, for a refusal that says which host it is for.
    setCurlNumber(handle, CURLOPT_CERTINFO, 1);
    // Without a bundle path libcurl's default certificate authorities stay in force.
    if (credentials_.caBundlePath)
        ftpCheckOption(setCurlText(handle, CURLOPT_CAINFO, *credentials_.caBundlePath), "the CA bundle",
                       Category::trust);
}

// Blocks in get, so it must not be called on the queue itself: the serial queue would wait for
// itself. Because the caller waits, the bodies may capture its arguments by reference.
template <typename Body> auto FTPSession::perform(Body body, std::stop_token stop)
{
    const auto flag = std::make_shared<CancelFlag>();
    // A token that is already stopped runs this callback at once, so the flag is up before the
    // task is queued and prepare throws cancelled.
    std::stop_callback raiseOnStop(stop, [flag] { flag->raise(); });
    return queue_
        .submit([this, flag, body = std::move(body)] {
            // An earlier request may have thrown between asking and learning. Left true, the mark
            // would make learnFeatures read that request's reply.
            isAskingFeatures_ = false;
            const CurlRequestHandle &handle = commandHandle();
            // Declared outside the try block, so the handle is reset only after the catch below
            // has used it to describe the failure.
            const ClearedAtEnd cleared{handle.get()};
            try {
                // A void result cannot be held in a variable, hence two branches. In both,
                // learnFeatures runs only when the body did not throw.
                if constexpr (std::is_void_v<decltype(body(handle, *flag))>) {
                    body(handle, *flag);
                    learnFeatures();
                } else {
                    auto result = body(handle, *flag);
                    learnFeatures();
                    return result;
                }
            } catch (const TransferError &error) {
                throw serverReachError(error, handle.get(), endpoint_, timeouts_);
            }
        })
        .get();
}

void FTPSession::prepareCommand(CURL *handle, const std::string &url, const CancelFlag &flag)
{
    prepare(handle, url, flag);
    // Once the features are known, FEAT is not sent again in this session.
    if (dateSetting_ != DateSetting::unknown)
        return;
    // Starts empty, so that lines from an attempt that failed do not mix with the new reply.
    featureReply_ = FeatureReply();
    // The leading "*" in the list lets libcurl carry on when FEAT is refused. QUOTE is used here
    // and POSTQUOTE in performCommands, so neither list displaces the other. If an option is
    // refused, nothing is learnt and the next request asks again.
    isAskingFeatures_ = setCurlList(handle, CURLOPT_QUOTE, askFeatures_) == CURLE_OK &&
                        setCurlHeaderCallback(handle, FeatureReply::receive) == CURLE_OK &&
                        setCurlPointer(handle, CURLOPT_HEADERDATA, &featureReply_) == CURLE_OK;
}

void FTPSession::learnFeatures()
{
    if (!isAskingFeatures_)
        return;
    // The request succeeded, so FEAT was answered: with the list, or with a refusal.
    const bool listed = featureReply_.isComplete();
    // MFMT wins when both are listed; MDTM alone gives mdtmToTry; a refused FEAT gives none. No
    // outcome is unknown, which is what ends the asking.
    dateSetting_ = listed && featureReply_.offers("MFMT")   ? DateSetting::mfmt
                   : listed && featureReply_.offers("MDTM") ? DateSetting::mdtmToTry
                                                            : DateSetting::none;
}

const CurlRequestHandle &FTPSession::commandHandle()
{
    // The reference returned is to the member itself, so it holds only until the next request on
    // the queue resets the handle.
    if (commands_) {
        curl_easy_reset(commands_.get());
        return commands_;
    }
    commands_ = CurlRequestHandle::make();
    // The member stays empty after a failure, so the next request tries to make a handle again.
    if (!commands_)
        throw ftpCouldNotStart();
    return commands_;
}

Capabilities FTPSession::capabilities() const
{
    Capabilities capabilities;
    for (Capability c :
         {Capability::list, Capability::read, Capability::write, Capability::mkdir, Capability::rename,
          Capability::remove, Capability::stat, Capability::resumeDownload})
        capabilities.values[c] = Support::supported;
    // The session does not find these out, so they stay unknown for its whole life.
    for (Capability c : {Capability::permissions, Capability::resumeUpload, Capability::atomicReplace,
                         Capability::serverChecksum})
        capabilities.values[c] = Support::unknown;
    // This answer changes: unknown before the first successful command request, then supported or
    // not, and it can still fall to unsupported when the first MDTM try fails. Callers should ask
    // again rather than keep it.
    capabilities.values[Capability::timestamps] = dateSetting_ == DateSetting::unknown ? Support::unknown
                                                  : setsModificationTimes()            ? Support::supported
                                                                                       : Support::unsupported;
    return capabilities;
}

std::string FTPSession::homeDirectory(std::stop_token stop)
{
    return perform(
        [this](const CurlRequestHandle &handle, const CancelFlag &flag) {
            prepareCommand(handle.get(),
                           FTPURL::root(endpoint_.host, endpoint_.port, endpoint_.transferProtocol), flag);
            // Signs in without transferring a listing; the sign-in alone tells the entry path.
            setCurlNumber(handle.get(), CURLOPT_NOBODY, 1);
            ftpPerform(handle, "find the home folder", "/");
            const auto entryPath = curlInfoText(handle.get(), CURLINFO_FTP_ENTRY_PATH);
            // An entry path that is missing or does not begin with "/" cannot serve as a base for
            // absolute paths, so the root stands in.
            return entryPath && entryPath->starts_with('/') ? *entryPath : std::string("/");
        },
        std::move(stop));
}

std::optional<std::int64_t> FTPSession::fileSize(const std::string &path, std::string_view operation,
                                                 std::stop_token stop)
{
    return perform(
        [&](const CurlRequestHandle &handle, const CancelFlag &flag) -> std::optional<std::int64_t> {
            prepareCommand(handle.get(), urlOf(path, FTPURLKind::file), flag);
            // With no body, libcurl asks for the size of the file but does not download it.
            setCurlNumber(handle.get(), CURLOPT_NOBODY, 1);
            ftpPerform(handle, operation, path);
            const auto size = curlInfoOffset(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
            // libcurl reports an unknown size as -1, which becomes none. 0 is a real answer: an
            // empty file.
            return size && *size >= 0 ? size : std::nullopt;
        },
        std::move(stop));
}

FTPListing FTPSession::fetchListing(const std::string &path, ListCommand command, std::stop_token stop)
{
    return perform(
        [this, &path, command](const CurlRequestHandle &handle, const CancelFlag &flag) {
            prepareCommand(handle.get(), urlOf(path, FTPURLKind::folder), flag);
            // Replaces the LIST that libcurl would send for a folder URL. The parser chosen below
            // must match the command.
            if (command == ListCommand::mlsd)
                setCurlText(handle.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
            ListingCollector collector(listingLimit, handle.get());
            setCurlWriteCallback(handle.get(), ListingCollector::receive);
            setCurlPointer(handle.get(), CURLOPT_WRITEDATA, &collector);
            // Performed directly rather than through ftpPerform, so that the limit can be checked
            // before the result. Otherwise a listing that went over it could be reported as an
            // ordinary transfer failure.
            const CURLcode result = handle.perform();
            if (collector.exceeded())
                throw TransferError::unsupported("the listing of " + path + " is larger than " +
                                                 std::to_string(listingLimit / (1024 * 1024)) +
                                                 " MB and was not read");
            if (result != CURLE_OK)
                throw ftpFailedRequest(handle.get(), result, "list", path);
            return command == ListCommand::mlsd ? ListingParser::parseMLSD(collector.data)
                                                : ListingParser::parseLIST(collector.data);
        },
        std::move(stop));
}

ListingResult FTPSession::listDirectoryLenient(const std::string &path, std::stop_token stop)
{
    // Taken before the request, because the listing may show the folder as it was at any moment
    // from here on. When the request throws, nothing is kept.
    const auto started = FolderListingMemo::Clock::now();
    ListingResult listing = fetchAnyListing(path, std::move(stop));
    listings_.keep(path, listing, started);
    return listing;
}

ListingResult FTPSession::fetchAnyListing(const std::string &path, std::stop_token stop)
{
    try {
        if (!lacksMlsd_) {
            FTPListing listing = fetchListing(path, ListCommand::mlsd, stop);
            // An MLSD answer with neither entries nor unreadable lines falls through to LIST, so
            // an empty folder costs two requests.
            if (!listing.entries.empty() || listing.unreadable > 0)
                return listing;
        }
    } catch (const TransferError &error) {
        // A server without MLSD refuses it; a cancelled request, a refused sign-in, an untrusted
        // certificate or a server that did not answer in time would fail LIST the same way (the last only
        // after as long a wait again).
        const auto category = error.category();
        if (category == Category::cancelled || category == Category::trust ||
            category == Category::authentication || isUnanswered(error))
            throw;
        // 500 and 502: the server does not know the command, so every later listing goes to LIST at once.
        const std::string code = error.protocolCode().value_or("");
        // The slash ends the match, so only the full codes 500 and 502 count. After another
        // refusal, such as 550, LIST is used this once and MLSD is tried again next time.
        if (code.starts_with("ftp:500/") || code.starts_with("ftp:502/"))
            lacksMlsd_ = true;
    }
    // Outside the try block, so a failure of LIST reaches the caller as it is.
    return fetchListing(path, ListCommand::list, std::move(stop));
}

std::vector<RemoteEntry> FTPSession::listDirectory(const std::string &path, std::stop_token stop)
{
    // One unreadable entry fails the whole call here, while listDirectoryLenient returns the rest
    // with the count.
    ListingResult listing = listDirectoryLenient(path, std::move(stop));
    if (listing.unreadable != 0)
        throw TransferError::unsupported(std::to_string(listing.unreadable) + " entries in " + path +
                                         " could not be read safely (a name that is not valid UTF-8, or a "
                                         "listing format this client does not know), so the listing would be "
                                         "incomplete");
    // A member of a local object is not moved implicitly, so without std::move the whole vector
    // would be copied.
    return std::move(listing.entries);
}

std::optional<RemoteEntry> FTPSession::statPlainFile(const std::string &path, std::stop_token stop)
{
    try {
        return perform(
            [&](const CurlRequestHandle &handle, const CancelFlag &flag) -> std::optional<RemoteEntry> {
                prepareCommand(handle.get(), urlOf(path, FTPURLKind::file), flag);
                setCurlNumber(handle.get(), CURLOPT_NOBODY, 1);
                // Makes libcurl ask for the modification time (MDTM) besides the size.
                setCurlNumber(handle.get(), CURLOPT_FILETIME, 1);
                ftpPerform(handle, "look up", path);
                const auto size = curlInfoOffset(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
                const auto seconds = curlInfoOffset(handle.get(), CURLINFO_FILETIME_T);
                // Both values are needed, and -1 stands for unknown in each. A date before 1970 is
                // negative too and gives none.
                if (!size || *size < 0 || !seconds || *seconds < 0)
                    return std::nullopt;
                RemoteEntry entry;
                entry.name = parentAndName(path).second;
                entry.size = size;
                // Counted from 1970 in UTC: an MDTM answer of 19700102000000 arrives as 86400.
                entry.modifiedAt = Date(std::chrono::seconds(*seconds));
                entry.modifiedPrecision = DatePrecision::second;
                return entry;
            },
            std::move(stop));
    } catch (const TransferError &error) {
        const auto category = error.category();
        // These failures say nothing about the file, and a listing would most likely meet them
        // too. Other refusals give none, which sends stat on to the folder's listing.
        if (category == Category::cancelled || category == Category::trust ||
            category == Category::authentication || category == Category::network)
            throw;
        return std::nullopt;
    }
}

RemoteEntry FTPSession::stat(const std::string &path, std::stop_token stop)
{
    if (auto file = statPlainFile(path, stop))
        return *std::move(file);
    const auto [parent, name] = parentAndName(path);
    std::optional<RemoteEntry> found;
    std::int64_t unreadable = 0;
    // An answer without an entry still counts: the kept listing covers this name and does not have
    // it, so no new request is made.
    if (auto known = listings_.find(parent, name, FolderListingMemo::Clock::now())) {
        found = std::move(known->entry);
        unreadable = known->unreadable;
    } else {
        ListingResult listing = listDirectoryLenient(parent, std::move(stop));
        // The init-capture gives the structured binding a plain name, since some compilers do not
        // accept capturing a binding directly.
        const auto entry =
            std::find_if(listing.entries.begin(), listing.entries.end(),
                         [&wanted = name](const RemoteEntry &each) { return each.name == wanted; });
        if (entry != listing.entries.end())
            found = std::move(*entry);
        unreadable = listing.unreadable;
    }
    if (found)
        return *std::move(found);
    // The name may be among the unreadable entries, so "not there" cannot be claimed. remove
    // relies on notFound meaning that the entry is really absent.
    if (unreadable > 0)
        throw TransferError::unsupported(path + " is not in the readable part of the listing, and " +
                                         std::to_string(unreadable) + " entries could not be read");
    throw TransferError(Category::notFound, std::nullopt, path + " is not there");
}

void FTPSession::runCommands(const std::vector<std::string> &lines, const std::string &operation,
                             const std::string &path, std::stop_token stop)
{
    // A line break in a name would end the command and start another. Every line is checked before
    // the first is sent, so a rename with a bad target does not get as far as RNFR.
    for (const auto &line : lines) {
        if (firstControlCharacter(line))
            throw TransferError::unsupported(
                "that name contains a control character and cannot be sent to an FTP server");
    }
    try {
        perform(
            [&](const CurlRequestHandle &handle, const CancelFlag &flag) {
                prepareCommand(handle.get(), parentFolderURL(path), flag);
                performCommands(handle, lines, operation, path);
            },
            std::move(stop));
    } catch (...) {
        // After a failure, a lost connection for instance, it is unclear whether the server
        // carried the command out, so the folder's kept listing is dropped.
        listings_.forget(parentAndName(path).first);
        throw;
    }
}

void FTPSession::runTransfer(const std::string &label, std::function<void()> work)
{
    // The stop source goes unused: a transfer is stopped through its own cancel flag.
    transferThreads_.start(label, std::stop_source(), [work = std::move(work)](std::stop_token) { work(); });
}

std::string FTPSession::parentFolderURL(const std::string &path) const
{
    return urlOf(parentAndName(path).first, FTPURLKind::folder);
}

void FTPSession::performCommands(const CurlRequestHandle &handle, const std::vector<std::string> &lines,
                                 std::string_view operation, const std::string &path)
{
    setCurlNumber(handle.get(), CURLOPT_NOBODY, 1);
    // libcurl keeps only a pointer to the list, so it must live until the request has run.
    const CurlStringList commands(lines);
    // Sent in order after the CWD. A refused line fails the request and the rest are not sent: no
    // RNTO follows a refused RNFR.
    setCurlList(handle.get(), CURLOPT_POSTQUOTE, commands);
    ftpPerform(handle, operation, path);
}

void FTPSession::markChanged(const std::string &path)
{
    const auto [parent, name] = parentAndName(path);
    listings_.markChanged(parent, name);
}

void FTPSession::makeDirectory(const std::string &path, std::stop_token stop)
{
    // Marked before the command goes out, so that a lookup made meanwhile is not answered from the
    // old listing.
    markChanged(path);
    runCommands({"MKD " + path}, "create folder", path, std::move(stop));
}

void FTPSession::remove(const std::string &path, std::stop_token stop)
{
    markChanged(path);
    std::optional<TransferError> deleFailure;
    try {
        runCommands({"DELE " + path}, "delete", path, stop);
        return;
    } catch (const TransferError &error) {
        const auto category = error.category();
        // Only these three can mean that the path is a folder. A cancelled request or a lost
        // connection, for example, is thrown at once, without trying RMD.
        if (category != Category::notFound && category != Category::unsupportedOperation &&
            category != Category::protocolFailure)
            throw;
        deleFailure = error;
    }
    // DELE does not remove folders, and servers answer it for a folder as for a missing file.
    try {
        runCommands({"RMD " + path}, "delete", path, stop);
        return;
    } catch (const TransferError &rmdFailure) {
        const auto category = rmdFailure.category();
        if (category != Category::protocolFailure && category != Category::notFound)
            throw;
        try {
            // Only whether this throws matters. The failed commands made the session forget the
            // folder's kept listing, so the lookup asks the server afresh.
            stat(path, stop);
        } catch (const TransferError &statFailure) {
            // Nothing is there, so the refusal of DELE is the fitting error.
            if (statFailure.category() == Category::notFound)
                throw *deleFailure;
            // The lookup settled nothing. A bare throw would pass on its error instead of the
            // refusal of RMD.
            throw rmdFailure;
        }
        // Both commands were refused and the entry exists, for example a folder that still holds
        // files.
        throw TransferError(
            Category::permissionDenied, deleFailure->protocolCode(),
            "delete failed for " + path +
                ": it is there, and the server refused to delete it (not allowed, or a folder "
                "that is not empty)");
    }
}

void FTPSession::rename(const std::string &from, const std::string &to, std::stop_token stop)
{
    // The two paths may lie in different folders, and both kept listings go out of date.
    markChanged(from);
    markChanged(to);
    // RNTO must follow RNFR on the same connection, which sending both in one request ensures.
    runCommands({"RNFR " + from, "RNTO " + to}, "rename", from, std::move(stop));
}

bool FTPSession::setsModificationTimes() const
{
    // Read once, so that all three comparisons judge the same value while another thread may
    // change it. Unknown counts as no here.
    const DateSetting setting = dateSetting_;
    return setting == DateSetting::mfmt || setting == DateSetting::mdtmToTry || setting == DateSetting::mdtm;
}

std::optional<std::string> FTPSession::dateCommand(Date date, const std::string &path) const
{
    switch (dateSetting_.load()) {
    case DateSetting::mfmt:
        return mfmtCommand(date, path);
    // Both states send the same command; they differ in whether setDate reads the date back.
    case DateSetting::mdtmToTry:
    case DateSetting::mdtm:
        return mdtmSetCommand(date, path);
    case DateSetting::unknown:
    case DateSetting::none:
        break;
    }
    return std::nullopt;
}

void FTPSession::setDate(Date date, const std::string &path, const SendCommand &send, std::stop_token stop)
{
    const std::optional<std::string> command = dateCommand(date, path);
    if (!command)
        return FileService::setModificationTime(date, path, std::move(stop));
    // The state is read a second time here and another thread may have settled it since. In that
    // case this date is not treated as a try.
    const bool isTry = dateSetting_ == DateSetting::mdtmToTry && command->starts_with("MDTM ");
    // Changes the state only from mdtmToTry, so with two tries at once the first verdict stands:
    // after mdtm, a late none has no effect. The exchange overwrites expected when it fails, hence
    // a fresh one for each call.
    auto settled = [this, isTry](DateSetting learnt) {
        auto expected = DateSetting::mdtmToTry;
        if (isTry)
            dateSetting_.compare_exchange_strong(expected, learnt);
    };
    markChanged(path);
    try {
        send(*command);
    } catch (const TransferError &error) {
        // A cancelled request or a lost connection tells nothing about the command, so the state
        // stays mdtmToTry and the next date tries again.
        if (error.category() != Category::cancelled && error.category() != Category::network)
            settled(DateSetting::none);
        throw;
    }
    // With MFMT, or once a date was seen to be kept, the extra request to read it back is saved.
    if (!isTry)
        return;
    // The server reports whole seconds: 12:00:05.7 has to be compared as 12:00:05, or a date that
    // was kept would look different.
    const auto wanted = std::chrono::floor<std::chrono::seconds>(date);
    // When this throws, a lost connection for instance, nothing is settled and the next date is
    // again a try.
    const std::optional<RemoteEntry> kept = statPlainFile(path, std::move(stop));
    if (kept && kept->modifiedAt == Date(wanted))
        return settled(DateSetting::mdtm);
    // Settled before the throw, so that later calls get the contract's refusal without sending
    // anything.
    settled(DateSetting::none);
    throw TransferError::unsupported("set the date failed for " + path +
                                     ": the server answered the two-argument MDTM but did not keep the date, "
                                     "so no more dates are set on it");
}

void FTPSession::setModificationTime(Date date, const std::string &path, std::stop_token stop)
{
    // setDate stays on the caller's thread and only runCommands enters the queue, which leaves the
    // queue free for the read-back.
    setDate(
        date, path, [&](const std::string &command) { runCommands({command}, "set the date", path, stop); },
        stop);
}

std::unique_ptr<ByteReader> FTPSession::openReader(const std::string &path, std::int64_t offset,
                                                   std::stop_token)
{
    // The reader holds the session, so the session outlives the transfer even when the caller lets
    // go of it first. The token goes unused because opening does not block.
    return std::make_unique<FTPReader>(shared_from_this(), path, offset);
}

std::unique_ptr<ByteWriter> FTPSession::openWriter(const std::string &path, std::int64_t offset,
                                                   std::stop_token)
{
    return std::make_unique<FTPWriter>(shared_from_this(), path, offset);
}

} // namespace corvane
