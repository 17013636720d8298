#pragma once

#include "TransferCore/EnumText.h"

#include <cstdint>

namespace corvane {

// How a server is spoken to; stored by case name.
enum class TransferProtocol { sftp, ftp, ftpsExplicit, ftpsImplicit, scp };

template <> struct EnumNames<TransferProtocol> {
    static constexpr std::string_view typeName = "TransferProtocol";
    static constexpr std::array<std::string_view, 5> names{"sftp", "ftp", "ftpsExplicit", "ftpsImplicit",
                                                           "scp"};
};

constexpr std::int64_t defaultPort(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::ftp:
    case TransferProtocol::ftpsExplicit:
        return 21;
    case TransferProtocol::ftpsImplicit:
        return 990;
    case TransferProtocol::sftp:
    case TransferProtocol::scp:
        break;
    }
    return 22;
}

// The protocols whose servers have host keys, jump hosts, shells and terminals.
constexpr bool usesSSH(TransferProtocol protocol)
{
    return protocol == TransferProtocol::sftp || protocol == TransferProtocol::scp;
}

constexpr bool isEncrypted(TransferProtocol protocol)
{
    return protocol != TransferProtocol::ftp;
}

} // namespace corvane
