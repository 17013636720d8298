/*
 * Chooses the sentence a person reads for a TransferError and logs the text it replaces.
 * failureWords() tries its sources from the most precise to the broadest: the cause, the error's
 * own message, the protocol code, then the category. logFailure() uses the same keepsOwnMessage()
 * test, so a message kept for the screen is not logged and a replaced one is. shownFailure() does
 * both steps; failureWords() alone logs nothing.
 */
#include "TransferCore/FailureWords.h"

#include "TransferCore/SystemLog.h"

#include <fmt/format.h>

namespace corvane {
namespace {

// A whole sentence, placed last in the two certificate messages that this setting can resolve.
constexpr std::string_view certificateSetting =
    "To trust it, choose that certificate, or the authority that issued it, in the server's \"Certificate "
    "authority\" setting.";

// The words of the key kinds.
std::string keyWords(const FailureCause &cause)
{
    using Kind = FailureCause::Kind;
    switch (cause.kind) {
    case Kind::keyFileMissing:
        return fmt::format("the key file {} is not there. Choose the key in the server's settings, then try "
                           "again.",
                           cause.path);
    case Kind::keyFileUnreadable:
        return fmt::format("the key file {} could not be read. Check that this account may read it, then try "
                           "again.",
                           cause.path);
    case Kind::keyFileUnusable:
        return fmt::format(
            "the file {} holds no private key that can be used here. Choose another key in the "
            "server's settings.",
            cause.path);
    case Kind::passphraseRejected:
        return fmt::format("the passphrase did not unlock the key {}. Check the passphrase, then try again.",
                           cause.path);
    case Kind::keyRefused:
        return fmt::format(
            "the server did not accept the key {}. Check that its public key is in this user's "
            "~/.ssh/authorized_keys on the server, or choose another key in the server's "
            "settings.",
            cause.path);
    default:
        return {};
    }
}

// failureWords() returns this text as it is, with no fallback to the code or the category, so a
// kind without a case here would show the person an empty message. A new FailureCause::Kind needs
// its own case, and one worded in keyWords() needs a case in both switches.
std::string causeWords(const FailureCause &cause)
{
    using Kind = FailureCause::Kind;
    switch (cause.kind) {
    case Kind::timedOut:
        return fmt::format("the server did not answer within {} s. Check that it is running and that its "
                           "address and port are right, then try again.",
                           cause.seconds);
    case Kind::certificateSelfSigned:
        return fmt::format("the server's certificate is self-signed, so nothing vouches that it is the "
                           "server's. {}",
                           certificateSetting);
    case Kind::certificateUntrusted:
        return fmt::format("the server's certificate was issued by an authority this computer does not "
                           "trust. {}",
                           certificateSetting);
    case Kind::certificateNamesAnotherHost:
        // The names go in brackets only when they are known: "alpha" gives "names another host
        // (alpha).", and empty names give "names another host." without empty brackets.
        return fmt::format("the server's certificate names another host{}. Use the name it names as the "
                           "server's address, or ask the server's administrator for a certificate for this "
                           "one.",
                           cause.names.empty() ? std::string() : " (" + cause.names + ")");
    case Kind::serverDiskFull:
        return "the disk on the server is full (or your quota is used up). Make room there, then retry.";
    case Kind::certificateExpired:
        return "the server's certificate has expired. Ask the server's administrator to renew it; until then "
               "the connection cannot be trusted.";
    case Kind::connectionRefused:
        return fmt::format("nothing is listening on port {} of {}. Check the address and port, and that the "
                           "server is running.",
                           cause.port, cause.host);
    case Kind::keyFileMissing:
    case Kind::keyFileUnreadable:
    case Kind::keyFileUnusable:
    case Kind::passphraseRejected:
    case Kind::keyRefused:
        return keyWords(cause);
    }
    return {};
}

// Causes the protocol code alone tells apart from the rest of their category.
std::optional<std::string> codeWords(const std::string &code)
{
    // Codes are compared whole, prefix included, so "curl:6" and "curl:64" stay apart and the
    // order of these tests does not matter.
    if (code == "NSCocoaErrorDomain.516" || code == "sftp:11")
        return "a file or folder of that name already exists. Choose another name.";
    if (code == "curl:6")
        return "the server's address could not be found. Check the address in the server's settings.";
    if (code == "curl:7" || code == "libssh2:-1")
        return "the server could not be reached: nothing accepts connections at that address and port. "
               "Check them in the server's settings, and that the server is running.";
    if (code == "curl:64")
        return "the server does not offer encrypted connections (TLS). Choose plain FTP in the server's "
               "settings only if the network is trusted.";
    return std::nullopt;
}

// The last resort, for an error without a cause whose code has no words in codeWords(), or which
// has neither a code nor a message.
std::string categoryWords(TransferErrorCategory category)
{
    using enum TransferErrorCategory;
    switch (category) {
    case network:
        return "the connection to the server failed or was lost. Check that the server is running and the "
               "network is up, then try again.";
    case timedOut:
        return "the server did not answer in time. Check that it is running and that its address and port "
               "are right, then try again.";
    case authentication:
        return "the server did not accept the user name and password or key. Check them in the server's "
               "settings, then try again.";
    case trust:
        return "the server's identity could not be confirmed, so no secure connection was made. Check the "
               "server's \"Certificate authority\" setting, or its host key.";
    case permissionDenied:
        return "permission was denied. Check that this account may read or change it.";
    case notFound:
        return "it is not there (any more). Refresh the folder to see what is there now.";
    case quotaOrSpace:
        return "there is not enough free space (or the quota is used up). Make room, then try again.";
    case unsupportedOperation:
        return "this is not something that place can do.";
    // The promise about the log, here and for localFilesystem, depends on the error also going
    // through logFailure(). An error that gets these words does not keep its own message, so
    // logFailure() does write it.
    case protocolFailure:
        return "the server's answer could not be used. Try again; the log has the details.";
    case localFilesystem:
        return "this computer's disk reported an error. Check the disk, then try again; the log has the "
               "details.";
    case cancelled:
        return "it was cancelled.";
    }
    return {};
}

} // namespace

// All three parts must hold. An error with a cause or a code gets words from here even if its
// message reads well, and an empty message without a code has to fall through to the category, or
// the person would see nothing.
bool keepsOwnMessage(const TransferError &error)
{
    return !error.cause() && !error.protocolCode() && !error.message().empty();
}

std::string failureWords(const TransferError &error)
{
    if (error.cause())
        return causeWords(*error.cause());
    if (keepsOwnMessage(error))
        return error.message();
    // A code without words of its own is no dead end: with category network, "curl:6" gives the
    // address sentence, while an unlisted code gives the network one.
    if (error.protocolCode())
        if (std::optional<std::string> words = codeWords(*error.protocolCode()))
            return *words;
    return categoryWords(error.category());
}

void logFailure(std::string_view subject, const TransferError &error)
{
    if (keepsOwnMessage(error))
        return;
    // For subject "alpha", message "File exists" and code "sftp:11", the line starts "alpha: File
    // exists (" and ends ", sftp:11)". An error with a cause but no code is logged too, with "no
    // code" in that place.
    SystemLog::write(SystemLog::Level::error, "failure",
                     fmt::format("{}: {} ({}, {})", subject, error.message(), toString(error.category()),
                                 error.protocolCode().value_or("no code")));
}

} // namespace corvane

namespace corvane {

std::string shownFailure(std::string_view subject, const TransferError &error)
{
    // Both calls get the same error, so what is logged and what is shown rest on the same
    // keepsOwnMessage() answer.
    logFailure(subject, error);
    return std::string(subject) + ": " + failureWords(error);
}

} // namespace corvane
