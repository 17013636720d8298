#include "SFTPAdapter/SSHSignIn.h"

#include "SFTPAdapter/KeyboardInteractiveSignIn.h"
#include "SFTPAdapter/SSHAgentSignIn.h"
#include "SFTPAdapter/SSHErrors.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace corvane {
namespace {

std::optional<std::string> homeFolder(const std::string &user)
{
    if (user.empty()) {
        if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
            return std::string(home);
    }
    const passwd *entry = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr)
        return std::nullopt;
    return std::string(entry->pw_dir);
}

unsigned int byteCount(const std::string &text)
{
    return static_cast<unsigned int>(text.size());
}

void signInWithPassword(LIBSSH2_SESSION *session, const std::string &username, const std::string &password)
{
    if (libssh2_userauth_password_ex(session, username.data(), byteCount(username), password.data(),
                                     byteCount(password), nullptr) != 0)
        throw signInError(session, "sign in");
}

void signInWithKey(LIBSSH2_SESSION *session, const std::string &username, const credential::PrivateKey &key)
{
    const std::string privateKey = expandTilde(key.path);
    const std::string publicKey = privateKey + ".pub";
    std::error_code ignored;
    const bool hasPublicKey = std::filesystem::exists(publicKey, ignored);
    if (libssh2_userauth_publickey_fromfile_ex(session, username.data(), byteCount(username),
                                               hasPublicKey ? publicKey.c_str() : nullptr, privateKey.c_str(),
                                               key.passphrase ? key.passphrase->c_str() : nullptr) != 0)
        throw signInError(session, "sign in with a key");
}

} // namespace

std::string expandTilde(const std::string &path)
{
    if (path.empty() || path.front() != '~')
        return path;
    const std::size_t slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::optional<std::string> home = homeFolder(user);
    if (!home)
        return path;
    return *home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

TransferError signInError(LIBSSH2_SESSION *session, std::string_view operation)
{
    TransferError mapped = sessionError(session, operation);
    if (mapped.category() == TransferErrorCategory::network)
        return mapped;
    return TransferError(TransferErrorCategory::authentication, mapped.protocolCode(), mapped.message());
}

void signIn(LIBSSH2_SESSION *session, const std::string &username, const Credential &credential)
{
    struct Method {
        LIBSSH2_SESSION *session;
        const std::string &username;

        void operator()(const credential::Password &password) const
        {
            signInWithPassword(session, username, password.password);
        }
        void operator()(const credential::PrivateKey &key) const { signInWithKey(session, username, key); }
        void operator()(const credential::KeyboardInteractive &interactive) const
        {
            if (!interactive.responder)
                throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                                    "keyboard-interactive sign-in was not set up");
            signInInteractively(session, username, interactive.responder);
        }
        void operator()(const credential::Agent &) const { signInWithAgent(session, username); }
    };
    std::visit(Method{session, username}, credential);
}

} // namespace corvane
