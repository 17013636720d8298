/*
 * Builds the URLs that name files and folders on a server, and checks text by its characters
 * before it is used as a host. url() puts the origin, the encoded root and the encoded components
 * together in one pass over the path. The functions keep no state, so they can be called in any
 * order.
 */
#include "FTPAdapter/FTPURL.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace corvane {
namespace {

bool isAllowedInComponent(UChar32 scalar)
{
    // ASCII goes by an explicit list, since "%", "?", "#" and the space would change how the URL
    // is read; beyond ASCII the Unicode category decides.
    if (scalar < 0x80) {
        const auto c = static_cast<char>(scalar);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~!$&'()*+,:@").find(c) != std::string_view::npos;
    }
    constexpr std::uint32_t lettersMarksNumbers = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(scalar) & lettersMarksNumbers) != 0;
}

void appendEncodedByte(std::string &out, unsigned char byte)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    // The high four bits come first: 0x25, the percent sign, gives "2" and then "5", so "%25".
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

bool allAscii(std::string_view text, bool (*allowed)(char))
{
    return std::all_of(text.begin(), text.end(), allowed);
}

} // namespace

std::string_view FTPURL::scheme(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::ftp:
    case TransferProtocol::ftpsExplicit:
        return "ftp";
    case TransferProtocol::ftpsImplicit:
        return "ftps";
    case TransferProtocol::sftp:
        return "sftp";
    case TransferProtocol::scp:
        // Leaves the switch for the last return, which also answers for a value outside the
        // enumeration.
        break;
    }
    return "scp";
}

std::string FTPURL::origin(std::string_view host, std::int64_t port, TransferProtocol protocol)
{
    // Without brackets the colons of the address would run into the one before the port. Both
    // "::1" and "[::1]" come out as "[::1]:21".
    const bool isIPv6Literal = host.find(':') != std::string_view::npos && !host.starts_with('[');
    std::string result(scheme(protocol));
    result += "://";
    if (isIPv6Literal) {
        result += '[';
        result += host;
        result += ']';
    } else {
        result += host;
    }
    result += ':';
    result += std::to_string(port);
    return result;
}

std::string FTPURL::root(std::string_view host, std::int64_t port, TransferProtocol protocol)
{
    return origin(host, port, protocol) + "/";
}

std::string FTPURL::url(std::string_view host, std::int64_t port, TransferProtocol protocol,
                        std::string_view path, FTPURLKind kind)
{
    std::string result = origin(host, port, protocol) + "/%2F";
    bool anyComponent = false;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (component.empty())
            continue;
        if (anyComponent)
            result += '/';
        result += encodeComponent(component);
        anyComponent = true;
    }
    // A path without components, such as "" or "/", names the root, which is a folder whatever
    // `kind` says, so it ends as "/%2F/".
    if (!anyComponent || kind == FTPURLKind::folder)
        result += '/';
    return result;
}

std::string FTPURL::encodeComponent(std::string_view component)
{
    std::string out;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(component.data());
    const auto length = static_cast<std::int32_t>(component.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 scalar = 0;
        // Moves `at` past one whole character, or past the bytes of an ill-formed sequence, for
        // which `scalar` turns negative. It advances by at least one byte, so the loop ends.
        U8_NEXT(bytes, at, length, scalar);
        if (scalar >= 0 && isAllowedInComponent(scalar)) {
            out.append(
                component.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
            continue;
        }
        for (std::int32_t i = start; i < at; ++i)
            appendEncodedByte(out, bytes[i]);
    }
    return out;
}

bool FTPURL::isValidHost(std::string_view text)
{
    if (text.empty() || text.size() > 253)
        return false;
    const bool bracketed = text.starts_with('[');
    if (bracketed) {
        // Refuses an opening bracket without its partner, and "[]", which holds no address.
        if (!text.ends_with(']') || text.size() < 3)
            return false;
        text = text.substr(1, text.size() - 2);
    }
    if (text.find(':') != std::string_view::npos) {
        return allAscii(text, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                   c == '.';
        });
    }
    // Brackets belong to IPv6 literals alone, so "[example]" is refused. Bytes outside ASCII match
    // none of the ranges, so an international name has to come in its ASCII form.
    return !bracketed && allAscii(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

bool FTPURL::hasNoControlCharacters(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below
        // 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace corvane
