#pragma once

// The one error that leaves a file back-end. Every failure that crosses from a back-end into the core is
// turned into a TransferError first: the category decides whether the queue retries; what a person reads of
// it is FailureWords.h's, and a library's own message goes to the log. The database and keychain stores raise
// their own error types.

#include "TransferCore/EnumText.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

enum class TransferErrorCategory {
    network,
    authentication,
    trust,
    permissionDenied,
    notFound,
    quotaOrSpace,
    unsupportedOperation,
    protocolFailure,
    localFilesystem,
    cancelled,
    timedOut, // the server accepted the connection and then did not answer within a time-out
};

template <> struct EnumNames<TransferErrorCategory> {
    static constexpr std::string_view typeName = "TransferErrorCategory";
    static constexpr std::array<std::string_view, 11> names{
        "network",      "authentication",       "trust",           "permissionDenied", "notFound",
        "quotaOrSpace", "unsupportedOperation", "protocolFailure", "localFilesystem",  "cancelled",
        "timedOut"};
};

// Only network and protocol failures and servers that did not answer are worth retrying; the queue's retry
// policy retries exactly those.
constexpr bool isRetryable(TransferErrorCategory category)
{
    return category == TransferErrorCategory::network || category == TransferErrorCategory::protocolFailure ||
           category == TransferErrorCategory::timedOut;
}

// Which side of a transfer a failure concerns. Not stored.
enum class TransferSide { source, destination };

// What a back-end found out about a failure beyond its category, where what a person is told depends on it
// (FailureWords.h). Not stored.
struct FailureCause {
    enum class Kind {
        timedOut,                    // nothing came back within `seconds`
        certificateSelfSigned,       // the server's certificate is signed by itself
        certificateUntrusted,        // signed by an authority this computer does not trust
        certificateNamesAnotherHost, // issued for `names`, not for the host connected to
        certificateExpired,
        serverDiskFull,     // the server's disk (or the account's quota) has no room for the file
        connectionRefused,  // nothing accepts connections at `port` of `host`
        keyFileMissing,     // the private-key file `path` is not there
        keyFileUnreadable,  // it is there, and cannot be read
        keyFileUnusable,    // it holds no private key that can be used
        passphraseRejected, // the passphrase given did not unlock it
        keyRefused,         // the server did not accept it
    };
    Kind kind = Kind::timedOut;
    std::int64_t seconds = 0; // timedOut
    std::string names;        // certificateNamesAnotherHost: the names the certificate is for, if read
    std::string path;         // the key causes: the key file, as the profile names it
    std::string host;         // connectionRefused: the server's address, as the profile names it
    std::int64_t port = 0;    // connectionRefused

    // timedOut after `seconds`.
    static FailureCause timedOutAfter(std::int64_t seconds);
    // One of the certificate kinds; `names` for certificateNamesAnotherHost.
    static FailureCause certificate(Kind kind, std::string names = {});
    // connectionRefused at `port` of `host`.
    static FailureCause refused(std::string host, std::int64_t port);
    // One of the key kinds, for the key file `path`.
    static FailureCause keyFile(Kind kind, std::string path);

    friend bool operator==(const FailureCause &, const FailureCause &) = default;
};

class TransferError : public std::exception {
public:
    TransferError(TransferErrorCategory category, std::optional<std::string> protocolCode,
                  std::string message, std::optional<TransferSide> side = std::nullopt);

    // {unsupportedOperation, no protocol code, `message`, no side}: what a back-end answers for an operation
    // it lacks.
    static TransferError unsupported(std::string message);

    // {cancelled, no protocol code, "the operation was cancelled", no side}: what a blocking operation raises
    // when its stop token is triggered.
    static TransferError cancelled();

    // {timedOut, `protocolCode`, "the server <server> did not answer within <N> s", no side}: a server that
    // accepted the connection and then said nothing for the whole of `within` (whole seconds are written
    // without a fraction).
    static TransferError notAnswered(const std::string &server, std::chrono::milliseconds within,
                                     std::optional<std::string> protocolCode = std::nullopt);

    TransferErrorCategory category() const { return category_; }
    const std::optional<std::string> &protocolCode() const { return protocolCode_; }
    const std::string &message() const { return message_; }
    const std::optional<TransferSide> &side() const { return side_; }
    bool isRetryable() const { return corvane::isRetryable(category_); }

    // A copy of this error that names `side`.
    TransferError withSide(TransferSide side) const;
    // A copy of this error with the finer cause a back-end found.
    TransferError withCause(FailureCause cause) const;
    const std::optional<FailureCause> &cause() const { return cause_; }

    // The message.
    const char *what() const noexcept override { return message_.c_str(); }

private:
    TransferErrorCategory category_;
    std::optional<std::string> protocolCode_;
    std::string message_;
    std::optional<TransferSide> side_;
    std::optional<FailureCause> cause_;
};

// Whether `error` is a server that did not answer in time: the category timedOut, or a finer cause of that
// kind (a reply that did not come on a connection that stood).
bool isUnanswered(const TransferError &error);

// Throws TransferError::cancelled() when a stop was requested on `stop`.
void throwIfStopRequested(const std::stop_token &stop);

} // namespace corvane
