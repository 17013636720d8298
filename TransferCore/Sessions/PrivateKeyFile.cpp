#include "TransferCore/Sessions/PrivateKeyFile.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr std::string_view opensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view opensshMagic{"openssh-key-v1\0", 15};

// Enough of a key file to hold its header: an OpenSSH key's cipher name sits in its first 64 bytes.
constexpr std::size_t headerBytes = 1024;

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

// The first bytes of the base64 body that follows an OpenSSH key's first line, decoded.
std::string opensshHead(std::string_view text)
{
    std::string encoded;
    for (const char c : text.substr(opensshBegin.size())) {
        if (c == '-' || encoded.size() == 88)
            break;
        if (c != '\n' && c != '\r' && c != ' ')
            encoded += c;
    }
    encoded.resize(encoded.size() / 4 * 4);
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
                                       reinterpret_cast<const unsigned char *>(encoded.data()),
                                       static_cast<int>(encoded.size()));
    decoded.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return decoded;
}

// The cipher an OpenSSH key names after its magic: a 32-bit big-endian length, then the name.
std::optional<std::string> opensshCipher(std::string_view text)
{
    const std::string head = opensshHead(text);
    if (!std::string_view(head).starts_with(opensshMagic) || head.size() < opensshMagic.size() + 4)
        return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t at = opensshMagic.size(); at < opensshMagic.size() + 4; ++at)
        length = length << 8 | static_cast<unsigned char>(head[at]);
    const std::size_t start = opensshMagic.size() + 4;
    if (length > head.size() - start)
        return std::nullopt;
    return head.substr(start, length);
}

} // namespace

KeyLock keyLockOf(std::string_view text)
{
    const std::size_t begin = text.find("-----BEGIN ");
    if (begin == std::string_view::npos)
        return KeyLock::open;
    text.remove_prefix(begin);
    if (text.starts_with(opensshBegin)) {
        const std::optional<std::string> cipher = opensshCipher(text);
        return cipher && *cipher != "none" ? KeyLock::passphrase : KeyLock::open;
    }
    if (text.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        return KeyLock::passphrase;
    // A traditional PEM key says so in its headers, before the first blank line.
    const std::string_view headers = text.substr(0, text.find("\n\n"));
    return headers.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos ? KeyLock::passphrase
                                                                            : KeyLock::open;
}

KeyLock readKeyLock(const std::string &path)
{
    std::ifstream file(expandTilde(path), std::ios::binary);
    if (!file) {
        const int error = errno;
        throw keyError(error == ENOENT || error == ENOTDIR ? FailureCause::Kind::keyFileMissing
                                                           : FailureCause::Kind::keyFileUnreadable,
                       path, std::string("read the key file: ") + std::strerror(error));
    }
    std::array<char, headerBytes> head{};
    file.read(head.data(), head.size());
    if (file.bad())
        throw keyError(FailureCause::Kind::keyFileUnreadable, path,
                       std::string("read the key file: ") + std::strerror(errno));
    return keyLockOf(std::string_view(head.data(), static_cast<std::size_t>(file.gcount())));
}

TransferError keyError(FailureCause::Kind kind, const std::string &path, std::string detail)
{
    return TransferError(TransferErrorCategory::authentication, std::nullopt, std::move(detail))
        .withCause(FailureCause::keyFile(kind, path));
}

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

} // namespace corvane
